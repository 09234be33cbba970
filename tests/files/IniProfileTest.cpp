// The INI layer against the profile functions themselves (Wine's, when the Windows build's tests
// run under Wine): whatever the calling program reads through GetPrivateProfileStringA from a
// file the layer read or wrote must be what the layer read, or what the profile functions would
// have written. The system code page is Big5 (950) in these tests.
#include <windows.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "files/IniFile.h"

namespace {

using namespace std::string_literals;

// Handed to both readers as the default. No case has it as a value, so a key that isn't found
// differs from an empty value.
constexpr const char* kDefault = "(default)";

// The path has to include its folder: the profile functions look for a bare file name in the
// Windows folder.
std::string profileRead(const std::string& path, const std::string& section,
                        const std::string& key) {
    // Room for 2047 characters and the ending NUL. The result is built from the buffer as a C
    // string, so it ends at the first NUL.
    char buffer[2048] = {};
    ::GetPrivateProfileStringA(section.c_str(), key.c_str(), kDefault, buffer, sizeof buffer,
                               path.c_str());
    return buffer;
}

// Only puts the mark in front; the text has to be UTF-8 already.
std::string utf8Mark(std::string_view text) {
    return "\xEF\xBB\xBF" + std::string(text);
}

// A text of ASCII and UTF-16 code units ("\x03\x67" stays as two bytes) with its mark.
std::string utf16(std::string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // A NUL in the text is widened like any other character, to 00 00, which is how
    // Utf16LeNulAfterTheValue gets a NUL into a UTF-16 file.
    for (const char c : text) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// The result begins with a mark each time, so a piece that is joined behind another one needs
// substr(2).
std::string utf16Le(std::string_view text) {
    return utf16(text, false);
}

std::string utf16Be(std::string_view text) {
    return utf16(text, true);
}

// 會員 in Big5, in UTF-8 and in UTF-16LE.
const std::string kMemberBig5 = "\xB7\x7C\xAD\xFB";
const std::string kMemberUtf8 = "\xE6\x9C\x83\xE5\x93\xA1";
// Six bytes: the mark FF FE, then U+6703 and U+54E1, low byte first. The case that uses it cuts
// the mark off, as the text in front brings its own.
const std::string kMemberUtf16Le("\xFF\xFE\x03\x67\xE1\x54", 6);
// A card number that begins with it: the cases' keys only point at their values.
const std::string kMemberCard = kMemberBig5 + "1";

// There is no expected value here: the profile functions supply it when the test runs.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
};

// Keeps failure messages to the case's name; the files hold marks and NUL bytes that would print
// badly.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// The cases with a NUL use s literals, since a plain literal would lose everything from the NUL
// on. In SecondByteIsNoBracket the bytes B7 5D form one Big5 character, so the "]" in it closes
// nothing and the section's name runs on through the X. UnclosedSectionIsAKey asks for the key
// "[SET", a line without "=" inside the closed section above it.
std::vector<ReadCase> readCases() {
    return {
        {"Plain", "[SET]\r\nRPCHOST=10.0.0.1\r\nRPCPORT=18080\r\n", "SET", "RPCPORT"},
        {"Utf8Mark", utf8Mark("[SET]\r\nRPCPORT=18080\r\n"), "SET", "RPCPORT"},
        {"Utf16LeMark", utf16Le("[SET]\r\nRPCPORT=18080\r\n"), "SET", "RPCPORT"},
        {"Utf16BeMark", utf16Be("[SET]\r\nRPCPORT=18080\r\n"), "SET", "RPCPORT"},
        {"Utf8MarkBig5Value", utf8Mark("[SET]\r\nRPCHOST=" + kMemberUtf8 + "\r\n"), "SET",
         "RPCHOST"},
        {"Utf16LeMarkBig5Value",
         utf16Le("[SET]\r\nRPCHOST=") + kMemberUtf16Le.substr(2) + utf16Le("\r\n").substr(2), "SET",
         "RPCHOST"},
        {"KeySpelling", "[set]\r\nRpcPort=1\r\n", "SET", "RPCPORT"},
        {"UnclosedSection", "[SET\r\nRPCPORT=1\r\n", "SET", "RPCPORT"},
        {"UnclosedSectionIsAKey", "[SET]\r\n[SET\r\n", "SET", "[SET"},
        {"BlanksInTheBrackets", "[ SET ]\r\nRPCPORT=1\r\n", "SET", "RPCPORT"},
        {"TextAfterTheBracket", "  [SET] ; x\r\nRPCPORT=1\r\n", "SET", "RPCPORT"},
        {"NameUpToTheFirstBracket", "[SET]x]\r\nRPCPORT=1\r\n", "SET", "RPCPORT"},
        {"SecondByteIsNoBracket", "[" + kMemberBig5.substr(0, 1) + "]X]\r\nK=1\r\n", "\xB7]X", "K"},
        {"ProfileBlanks", "\v[SET]\x1A\r\n\fRPCPORT\t=\v 2\x1A\r\n", "SET", "RPCPORT"},
        {"KeyWithoutEquals", "[SET]\r\nRPCPORT\r\nRPCPORT=1\r\n", "SET", "RPCPORT"},
        {"Quotes", "[SET]\r\nRPCHOST=\" a \"\r\n", "SET", "RPCHOST"},
        {"LoneCarriageReturns", "[SET]\rRPCHOST=h\rRPCPORT=2\n", "SET", "RPCPORT"},
        {"FirstOfTwoSections", "[SET]\r\nA=1\r\n[set]\r\nRPCPORT=2\r\n", "SET", "RPCPORT"},
        // A NUL byte ends a name or a value where it stands.
        {"NulAfterTheValue", "[SET]\r\nRPCHOST=127.0.0.1\0\r\nRPCPORT=2\r\n"s, "SET", "RPCHOST"},
        {"NulInTheValue", "[SET]\r\nRPCHOST=10.0\0.0.1\r\n"s, "SET", "RPCHOST"},
        {"BlankBeforeTheNul", "[SET]\r\nRPCHOST=h \0 x\r\n"s, "SET", "RPCHOST"},
        {"NulInAQuotedValue", "[SET]\r\nRPCHOST=\"h\"\0\"\r\n"s, "SET", "RPCHOST"},
        {"NulAloneAsTheValue", "[SET]\r\nRPCHOST=\0\r\n"s, "SET", "RPCHOST"},
        {"NulInTheKey", "[SET]\r\nRPC\0HOST=h\r\n"s, "SET", "RPC"},
        {"NulInTheKeyIsNoMatch", "[SET]\r\nRPC\0HOST=h\r\n"s, "SET", "RPCHOST"},
        {"NulBeforeTheEquals", "[SET]\r\nRPCHOST\0=h\r\n"s, "SET", "RPCHOST"},
        {"NulInTheSection", "[SE\0T]\r\nRPCHOST=h\r\n"s, "SE", "RPCHOST"},
        {"NulAfterTheSection", "[SET]\0\r\nRPCHOST=h\r\n"s, "SET", "RPCHOST"},
        {"NulOnALineOfItsOwn", "[SET]\r\n\0\r\nRPCHOST=h\r\n"s, "SET", "RPCHOST"},
        {"Utf16LeNulAfterTheValue", utf16Le("[SET]\r\nRPCHOST=h\0\r\n"s), "SET", "RPCHOST"},
    };
}

class IniProfileRead : public testing::TestWithParam<ReadCase> {};

// Both readers get the same file, which is enough because neither changes it.
TEST_P(IniProfileRead, ReadsWhatTheProfileFunctionsRead) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    folder.write("FormSaveCard.ini", c.file);
    const std::string path = folder.file("FormSaveCard.ini");
    const std::string ours = IniFile(path).ReadString(c.section, c.key, kDefault);
    // The comparison covers the full length of our value, so a NUL left inside it would fail
    // against the profile value, which ends before one.
    EXPECT_EQ(ours, profileRead(path, c.section, c.key)) << c.name;
}

// The last argument turns the case's name into part of the test's name, so the names must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IniProfileRead, testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The probes may go beyond the keys written, to show that a key left alone still reads the same in
// both files.
struct WriteCase {
    const char* name;
    std::string file;
    IniKeys keys;                     // written to section "result"
    std::vector<std::string> probes;  // keys of section "result" read back
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

// The shared closing keys include a padded amount and an empty note, two values that blank
// handling could change. They leave out pin_code, but all still asks for it. In TwoSections con=no
// stands only in the second section, so con has to be added to the first one, where a read looks.
std::vector<WriteCase> writeCases() {
    const IniKeys closing = {{"card_no", "8800"}, {"amt", "   500"}, {"con", "ok"}, {"note", ""}};
    const std::vector<std::string> all = {"card_no", "pin_code", "amt", "con", "note"};
    return {
        {"Utf8Mark", utf8Mark("[result]\r\ncard_no=OLD\r\namt=1\r\ncon=no\r\n"), closing, all},
        {"Utf16LeMark", utf16Le("[result]\r\ncard_no=OLD\r\namt=1\r\ncon=no\r\n"), closing, all},
        {"Utf16BeMark", utf16Be("[result]\r\ncard_no=OLD\r\namt=1\r\ncon=no\r\n"), closing, all},
        {"Utf16LeUsecard",
         utf16Le("[result]\r\npin_code=1\r\nnote=x\r\n"),
         {{"card_no", kMemberBig5}, {"pin_code", ""}, {"amt", "0"}, {"con", "no"}},
         all},
        {"Utf8Big5Card",
         utf8Mark("[result]\r\ncard_no=" + kMemberUtf8 + "\r\n"),
         {{"card_no", kMemberCard}},
         all},
        {"KeySpelling", "[RESULT]\r\nCARD_NO=5\r\nAmt = 1 \r\n", closing, all},
        {"UnclosedSection", "[result\r\ncard_no=OLD\r\n", closing, all},
        {"UnclosedSectionInside", "[result]\r\n[other\r\ncon=no\r\n", closing, all},
        {"KeyWithoutEquals", "[result]\r\nnote\r\ncon\r\n", closing, all},
        {"LoneCarriageReturns", "[result]\ramt=1\rcon=no", closing, all},
        {"TwoSections", "[result]\r\namt=1\r\n[Result]\r\ncon=no\r\n", closing, all},
    };
}

class IniProfileWrite : public testing::TestWithParam<WriteCase> {};

// Our write and the profile functions' writes of the same keys read back the same, and the file
// keeps its encoding.
TEST_P(IniProfileWrite, WritesWhatTheProfileFunctionsWrite) {
    const WriteCase& c = GetParam();
    TempFolder folder;
    // Both files start from the same bytes; after that each is written by one side only.
    folder.write("corvane.ini", c.file);
    folder.write("reference.ini", c.file);
    const std::string ours = folder.file("corvane.ini");
    const std::string reference = folder.file("reference.ini");
    // Our layer takes all the keys in one call, while the profile functions below need a call for
    // each.
    IniFile(ours).WriteStrings("result", c.keys);
    // The std::string copies give the call texts that end in a NUL, and they live until it
    // returns.
    for (const auto& [key, value] : c.keys) {
        ::WritePrivateProfileStringA("result", std::string(key).c_str(), std::string(value).c_str(),
                                     reference.c_str());
    }
    ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, reference.c_str());  // flush
    for (const auto& key : c.probes) {
        // Both files are read through the profile functions, so the two may differ in layout as
        // long as the calling program gets the same values.
        EXPECT_EQ(profileRead(ours, "result", key), profileRead(reference, "result", key))
            << c.name << " " << key;
    }
    // This reads the files directly and not through the profile functions, so it has to come after
    // the flush.
    const std::string written = folder.read("corvane.ini");
    const std::string expected = folder.read("reference.ini");
    // Two bytes tell the encodings apart: FF FE or FE FF for UTF-16, EF BB for the UTF-8 mark, and
    // the text itself in a file without a mark.
    EXPECT_EQ(written.substr(0, 2), expected.substr(0, 2)) << c.name << ": encoding";
}

INSTANTIATE_TEST_SUITE_P(Cases, IniProfileWrite, testing::ValuesIn(writeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
