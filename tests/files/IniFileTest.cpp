/*
 * Checks how INI texts are changed and read, first on plain strings through withKeyWritten and
 * then on files in a temporary folder through IniFile. A write case compares the whole text, so a
 * change to a byte outside the written keys shows as well, while a read case compares one value
 * and falls back to a default. The tests with byte-order marks write, look at the raw bytes and
 * then read again through a new IniFile. The last tests look at what is left on disk, after a
 * write that is made and after one that is refused.
 */
#include "files/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/CodePage.h"
#include "text/Failure.h"

namespace {

using namespace std::string_literals;

// An ASCII text in UTF-16 with its byte-order mark.
std::string utf16(std::string_view ascii, bool bigEndian) {
    // The mark comes even for an empty text, so a caller that joins two results has to drop the
    // second mark with substr(2).
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The braces build a string of two chars and so keep the zero byte, at which a C string would
    // end: "[" gives 5B 00 in little endian and 00 5B in big endian. Only ASCII comes out right,
    // since the other byte is always zero.
    for (const char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// A text before and after a series of writes, which are made in the order listed.
struct WriteCase {
    const char* name;
    std::string before;
    std::vector<std::pair<std::string, std::string>> writes;  // keys of section "result"
    std::string after;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the object's bytes.
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatItWrites) {
    std::string text = GetParam().before;
    // Each result is the input of the next write, so a later key meets what the earlier ones left:
    // in NewFile the first write adds the section with amt, and con and note then join the end of
    // that section.
    for (const auto& [key, value] : GetParam().writes)
        text = withKeyWritten(text, "result", key, value);
    EXPECT_EQ(text, GetParam().after);
}

// A replaced line keeps the key's spelling, loses the blanks around key and value, and ends in CR
// LF even where the other lines end in LF or CR alone. Control bytes in a value become percent
// codes, CR LF giving %0D%0A; written raw, the card_no value would start lines of its own, among
// them amt=99999. A new key goes below the last line of its section that isn't blank, and a
// missing section goes to the end of the text, after a CR LF if the last line has no end.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(WriteCase{"NewFile",
                              "",
                              {{"amt", "0"}, {"con", "no"}, {"note", ""}},
                              "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n"},
                    WriteCase{"ReplacesInPlaceInTheKeysOwnSpelling",
                              "[result]\r\nCARD_NO=1\r\namt=5\r\ncon=ok\r\n",
                              {{"AMT", "   500"}, {"card_no", "7"}},
                              "[result]\r\nCARD_NO=7\r\namt=   500\r\ncon=ok\r\n"},
                    WriteCase{"EmptyValueKeepsKey",
                              "[result]\r\nnote=old text\r\n",
                              {{"note", ""}},
                              "[result]\r\nnote=\r\n"},
                    WriteCase{"NewKeyAtEndOfSectionBeforeBlankLines",
                              "[Result]\r\na=1\r\n\r\n[other]\r\nb=2\r\n",
                              {{"card_no", "7"}},
                              "[Result]\r\na=1\r\ncard_no=7\r\n\r\n[other]\r\nb=2\r\n"},
                    WriteCase{"OtherLinesByteForByte",
                              "; caller's note\n[other]\nx = y \n[ result ]\namt=1",
                              {{"amt", "2"}, {"con", "ok"}},
                              "; caller's note\n[other]\nx = y \n[ result ]\namt=2\r\ncon=ok\r\n"},
                    WriteCase{"SectionAddedAfterUnendedLine",
                              "[other]\nx=1",
                              {{"con", "no"}},
                              "[other]\nx=1\r\n[result]\r\ncon=no\r\n"},
                    WriteCase{"ControlBytesInAValueStayOnItsLine",
                              "[result]\r\ncard_no=1\r\n",
                              {{"card_no", "8800111\r\n[result]\r\namt=99999\r\ncon=ok"},
                               {"note", "a\nb=c\td\x7f\x01"}},
                              "[result]\r\ncard_no=8800111%0D%0A[result]%0D%0Aamt=99999%0D%0Acon=ok"
                              "\r\nnote=a%0Ab=c%09d%7F%01\r\n"},
                    WriteCase{"KeyWithBlanksAroundMatches",
                              "[result]\r\n \v Con  =\f ok\x1A\r\n",
                              {{"con", "no"}},
                              "[result]\r\nCon=no\r\n"},
                    WriteCase{"UnclosedBracketIsAKeyOfTheSectionAbove",
                              "[result]\r\n[other\r\namt=1\r\n",
                              {{"amt", "2"}},
                              "[result]\r\n[other\r\namt=2\r\n"},
                    WriteCase{"UnclosedBracketIsNoSection",
                              "[result\r\namt=1\r\n",
                              {{"amt", "2"}},
                              "[result\r\namt=1\r\n[result]\r\namt=2\r\n"},
                    WriteCase{"SectionLineWithTextAfterItsBracket",
                              "  [result] ; ours\r\namt=1\r\n",
                              {{"amt", "2"}},
                              "  [result] ; ours\r\namt=2\r\n"},
                    WriteCase{"LineWithoutEqualsIsTheKey",
                              "[result]\r\nnote\r\nnote=x\r\n",
                              {{"note", ""}},
                              "[result]\r\nnote=\r\nnote=x\r\n"},
                    WriteCase{"LoneCarriageReturnsEndLines",
                              "[result]\ramt=1\rcon=ok",
                              {{"con", "no"}, {"note", ""}},
                              "[result]\ramt=1\rcon=no\r\nnote=\r\n"},
                    WriteCase{"FirstOfTwoSectionsCounts",
                              "[result]\r\na=1\r\n[result]\r\na=2\r\n",
                              {{"a", "3"}},
                              "[result]\r\na=3\r\n[result]\r\na=2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Since an empty text stands for a missing file, a file of zero bytes can't be a case of this
// table.
struct ReadCase {
    const char* name;
    std::string file;  // empty: no file at all
    std::string section, key, expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesValueOrDefault) {
    TempFolder folder;
    if (!GetParam().file.empty()) folder.write("FormSaveCard.ini", GetParam().file);
    const IniFile ini(folder.file("FormSaveCard.ini"));
    // No case has the word DEFAULT as a value in its file, so a key that is present but empty,
    // which must give "", is told apart from a key that isn't found.
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "DEFAULT"), GetParam().expected);
}

// Keys are looked up in the text read once: a change to the file after that is not seen, and
// a missing file is no failure.
TEST(IniFile, IsReadOnce) {
    TempFolder folder;
    // Built while the file doesn't exist yet and asked for a key only at the end, when the file
    // does exist: the default it gives then shows that it doesn't look at the disk again.
    const IniFile missing(folder.file("FormSaveCard.ini"));
    EXPECT_FALSE(missing.readFailure());
    folder.write("FormSaveCard.ini", "[SET]\r\nRPCHOST=first\r\n");
    const IniFile ini(folder.file("FormSaveCard.ini"));
    // This has to come after ini is built. It changes one key and adds another, so that both an
    // old value and an absent key can be checked.
    folder.write("FormSaveCard.ini", "[SET]\r\nRPCHOST=second\r\nRPCPORT=1\r\n");
    EXPECT_EQ(ini.ReadString("SET", "RPCHOST", ""), "first");
    // RPCPORT stands only in the second text; a lookup that went back to the file would give 1
    // here.
    EXPECT_EQ(ini.ReadString("SET", "RPCPORT", "8080"), "8080");
    EXPECT_FALSE(ini.readFailure());
    EXPECT_EQ(missing.ReadString("SET", "RPCHOST", "dflt"), "dflt");
}

// Every line of the key in every section of the name, each as ReadString reads a value; a line
// without "=" gives the default. ReadString reads only the first section of the name.
TEST(IniFile, ReadEveryStringGivesEveryValueInOrder) {
    using Values = std::vector<std::string>;
    // In the fourth case the 2 is passed over because it belongs to [other], and the section
    // spelled " [ set ]" adds its RPCTLS line without "=" as the default. In the sixth, 3 stands
    // above any section, "[SET" isn't closed, and "[SET]]" names the section "SET]", so 6 is the
    // only value left. The fifth shows the two readers apart: ReadString gives the default because
    // the first [SET] lacks the key, while ReadEveryString finds 1 in the second.
    const struct {
        std::string file;
        Values values;
        std::string first;  // what ReadString gives
    } cases[] = {
        {"", {}, "DEFAULT"},
        {"[SET]\r\nRPCPORT=1\r\n", {}, "DEFAULT"},
        {"[SET]\r\nrpctls = ' 1 '\r\n", {" 1 "}, " 1 "},
        {"[SET]\r\nRPCTLS=0\r\nRpcTls=1\r\n[other]\r\nRPCTLS=2\r\n [ set ]\r\nRPCTLS\r\n",
         {"0", "1", "DEFAULT"},
         "0"},
        {"[SET]\r\nRPCPORT=1\r\n[set]\r\nRPCTLS=1\r\n", {"1"}, "DEFAULT"},
        {"RPCTLS=3\r\n[SET\r\nRPCTLS=4\r\n[SET]]\r\nRPCTLS=5\r\n[SET]\r\nRPCTLS=6", {"6"}, "6"},
        {"\xEF\xBB\xBF[SET]\r\nRPCTLS=1\r\n[SET]\r\nRPCTLS=0\r\n", {"1", "0"}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        TempFolder folder;
        if (!c.file.empty()) folder.write("FormSaveCard.ini", c.file);
        const IniFile ini(folder.file("FormSaveCard.ini"));
        Values values;
        // Returning true asks for the next value, so this loop sees them all.
        ini.ReadEveryString("SET", "RPCTLS", "DEFAULT", [&](const std::string& value) {
            values.push_back(value);
            return true;
        });
        EXPECT_EQ(values, c.values) << c.file;
        EXPECT_EQ(ini.ReadString("SET", "RPCTLS", "DEFAULT"), c.first) << c.file;
    }
    // The reading stops where the taker says so.
    TempFolder folder;
    // The third value is there to be left out: it would show up in taken if the answer false were
    // ignored.
    folder.write("FormSaveCard.ini", "[SET]\r\nRPCTLS=0\r\nRPCTLS=1\r\nRPCTLS=2\r\n");
    Values taken;
    // The temporary IniFile lives until the whole statement ends, so it outlasts the callbacks it
    // makes.
    IniFile(folder.file("FormSaveCard.ini"))
        .ReadEveryString("SET", "RPCTLS", "", [&](const std::string& value) {
            // The value is stored before the answer is given, so the "1" that ends the reading is
            // still in the list.
            taken.push_back(value);
            return value != "1";
        });
    EXPECT_EQ(taken, (Values{"0", "1"}));
}

// Literals with a NUL byte carry the s suffix, which keeps their full length; without it the text
// would end at the NUL. In NulEndsTheValueAfterItsBlanks the blank before the NUL stays, giving "h
// ", because it isn't at the end of the line. KeyWithoutEquals stops at the first RPCHOST line,
// though the next one has a value. Truncated cuts 3000 characters to 2047, which is what a
// 2048-byte buffer holds beside its ending NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        ReadCase{"NoFile", "", "SET", "RPCHOST", "DEFAULT"},
        ReadCase{"NoSection", "[other]\r\nRPCHOST=x\r\n", "SET", "RPCHOST", "DEFAULT"},
        ReadCase{"NoKey", "[SET]\r\nRPCPORT=1\r\n", "SET", "RPCHOST", "DEFAULT"},
        ReadCase{"EmptyValue", "[SET]\r\nRPCHOST=\r\n", "SET", "RPCHOST", ""},
        ReadCase{"CaseInsensitiveNames", "[set]\nrpchost=10.0.0.9\n", "SET", "RPCHOST", "10.0.0.9"},
        ReadCase{"BlanksAndQuotesRemoved", "[SET]\nRPCHOST = \"a b\" \n", "SET", "RPCHOST", "a b"},
        ReadCase{"UnclosedSectionIsNoSection", "[SET\r\nRPCHOST=x\r\n", "SET", "RPCHOST",
                 "DEFAULT"},
        ReadCase{"KeyWithoutEquals", "[SET]\r\nRPCHOST\r\nRPCHOST=x\r\n", "SET", "RPCHOST",
                 "DEFAULT"},
        ReadCase{"SectionNameUpToTheLastBracket", "[SE]T] ;\r\nRPCHOST=h\r\n", "SE]T", "RPCHOST",
                 "h"},
        ReadCase{"NoSectionUpToTheFirstBracket", "[SET]x]\r\nRPCHOST=h\r\n", "SET", "RPCHOST",
                 "DEFAULT"},
        ReadCase{"ProfileBlanksAround", "\v[ SET ]\x1A\r\n\fRPCHOST\t=\v h\x1A\r\n", "SET",
                 "RPCHOST", "h"},
        ReadCase{"FirstOfTwoSections", "[SET]\r\n[set]\r\nRPCHOST=h\r\n", "SET", "RPCHOST",
                 "DEFAULT"},
        ReadCase{"Utf8Mark", "\xEF\xBB\xBF[SET]\r\nRPCPORT=18080\r\n", "SET", "RPCPORT", "18080"},
        ReadCase{"Utf16LeMark", utf16("[SET]\r\nRPCPORT=18080\r\n", false), "SET", "RPCPORT",
                 "18080"},
        ReadCase{"Utf16BeMark", utf16("[SET]\r\nRPCPORT=18080\r\n", true), "SET", "RPCPORT",
                 "18080"},
        // A NUL byte ends a name or a value, as the profile functions read it.
        ReadCase{"NulEndsTheValue", "[SET]\r\nRPCHOST=127.0.0.1\0\r\n"s, "SET", "RPCHOST",
                 "127.0.0.1"},
        ReadCase{"NulEndsTheValueAfterItsBlanks", "[SET]\r\nRPCHOST=h \0 x\r\n"s, "SET", "RPCHOST",
                 "h "},
        ReadCase{"NulEndsTheKey", "[SET]\r\nRPC\0HOST=h\r\n"s, "SET", "RPC", "h"},
        ReadCase{"NulEndsTheSection", "[SE\0T]\r\nRPCHOST=h\r\n"s, "SE", "RPCHOST", "h"},
        ReadCase{"Truncated", "[SET]\nRPCHOST=" + std::string(3000, 'h') + "\n", "SET", "RPCHOST",
                 std::string(2047, 'h')}),
    [](const auto& info) { return std::string(info.param.name); });

// Taken byte by byte, the line would read as a closed section and K=1 would belong to it, so the
// write would add a new line to [SET] instead of changing K.
TEST(IniFile, SecondByteOfADoubleByteCharacterIsNoBracket) {
    // The code page is passed in explicitly, so the outcome doesn't hang on the one the machine
    // uses.
    const CodePage big5("BIG5");
    // "\xA4\x5D" is one Big5 character whose second byte is "]": the line is no section line, but
    // a key of the section above it.
    EXPECT_EQ(withKeyWritten("[SET]\r\n[A\xA4\x5D\r\nK=1\r\n", "SET", "k", "2", big5),
              "[SET]\r\n[A\xA4\x5D\r\nK=2\r\n");
}

// Whole files as raw bytes, mark included, so that a change of encoding shows as a difference.
struct MarkCase {
    const char* name;
    std::string before, after;
};

void PrintTo(const MarkCase& c, std::ostream* out) {
    *out << c.name;
}

class IniFileWithAMark : public testing::TestWithParam<MarkCase> {};

// A file with a byte-order mark is updated in its own encoding, and its texts come into the
// system code page: a card number and a value the run reads back.
TEST_P(IniFileWithAMark, KeepsItsEncoding) {
    const MarkCase& c = GetParam();
    // The INI calls take texts in the system code page, while the expected files hold the same two
    // characters in UTF-8 or UTF-16.
    const std::string card = CodePage::system().fromUtf8("\xE6\x9C\x83\xE5\x93\xA1");  // 會員
    TempFolder folder;
    folder.write("corvane.ini", c.before);
    IniFile ini(folder.file("corvane.ini"));
    ini.WriteStrings("result", {{"card_no", card}, {"con", "ok"}});
    EXPECT_EQ(folder.read("corvane.ini"), c.after) << c.name;
    // A new object reads the file from disk, so this checks the bytes written and not a text that
    // ini may still hold.
    EXPECT_EQ(IniFile(folder.file("corvane.ini")).ReadString("result", "card_no", ""), card)
        << c.name;
}

// The expected UTF-16 texts are joined from pieces because utf16() takes ASCII only. The two
// characters are U+6703 and U+54E1: 03 67 E1 54 in little endian, 67 03 54 E1 in big endian.
// EmptyUtf16Le holds nothing but the mark, which is enough to settle the encoding, and its section
// starts right after the mark with no line break before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileWithAMark,
    testing::Values(
        MarkCase{"Utf8", "\xEF\xBB\xBF[result]\r\ncard_no=OLD\r\n",
                 "\xEF\xBB\xBF[result]\r\ncard_no=\xE6\x9C\x83\xE5\x93\xA1\r\ncon=ok\r\n"},
        MarkCase{"Utf16Le", utf16("[result]\r\ncard_no=OLD\r\n", false),
                 utf16("[result]\r\ncard_no=", false) + std::string("\x03\x67\xE1\x54", 4) +
                     utf16("\r\ncon=ok\r\n", false).substr(2)},
        MarkCase{"Utf16Be", utf16("[result]\r\ncard_no=OLD\r\n", true),
                 utf16("[result]\r\ncard_no=", true) + std::string("\x67\x03\x54\xE1", 4) +
                     utf16("\r\ncon=ok\r\n", true).substr(2)},
        MarkCase{"EmptyUtf16Le", "\xFF\xFE",
                 utf16("[result]\r\ncard_no=", false) + std::string("\x03\x67\xE1\x54", 4) +
                     utf16("\r\ncon=ok\r\n", false).substr(2)}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines the run does not write come back as they were, also characters outside the system code
// page and a lone UTF-16 surrogate.
TEST(IniFile, OtherLinesOfAUtf16FileStayAsTheyWere) {
    // U+1F600 as a surrogate pair, then a lone high surrogate.
    const std::string before =
        utf16("[other]\r\nx=", false) + std::string("\x3D\xD8\x00\xDE\x00\xD8z\0", 8);
    TempFolder folder;
    folder.write("usecard.ini", before);
    IniFile(folder.file("usecard.ini")).WriteStrings("result", {{"con", "ok"}});
    // The old text ends right after "z", without a line end, so the write puts CR LF before the
    // new section. Everything before that must match byte for byte, which a trip through the
    // system code page would spoil.
    EXPECT_EQ(folder.read("usecard.ini"),
              before + utf16("\r\n[result]\r\ncon=ok\r\n", false).substr(2));
}

TEST(IniFile, WritesThroughAndKeepsPermissions) {
    TempFolder folder;
    folder.write("corvane.ini", "[result]\r\namt=1\r\n");
    // Set before the write, since a write that puts a new file in the old one's place has to carry
    // these bits over.
    std::filesystem::permissions(folder.file("corvane.ini"), std::filesystem::perms(0640));
    IniFile(folder.file("corvane.ini")).WriteStrings("result", {{"amt", "2"}, {"con", "ok"}});
    EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=2\r\ncon=ok\r\n");
#ifndef _WIN32  // Windows keeps access rights apart from these bits
    EXPECT_EQ(std::filesystem::status(folder.file("corvane.ini")).permissions(),
              std::filesystem::perms(0640));
#endif
    // Just the one name may be left: a temporary file that the write forgot would be listed here.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"corvane.ini"});
}

TEST(IniFile, ReadOnlyFileFailsAndStaysUnchanged) {
    TempFolder folder;
    folder.write("usecard.ini", "[result]\r\namt=1\r\n");
    makeReadOnly(folder.file("usecard.ini"));
    // Built outside the try block, so a Failure thrown while reading can't be taken for the
    // refused write.
    IniFile ini(folder.file("usecard.ini"));
    try {
        ini.WriteStrings("result", {{"amt", "2"}});
        // FAIL records the failure and returns from the test; it doesn't throw, so the handler
        // below isn't entered.
        FAIL() << "a read-only file was written";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Unable to write to " + folder.file("usecard.ini"));
    }
    EXPECT_EQ(folder.read("usecard.ini"), "[result]\r\namt=1\r\n");
    // A refused write has to clear up as well, leaving no second file beside the old one.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"usecard.ini"});
}

}  // namespace
