// A failure's report: the PIN masked in it before any cut, its text and the title it goes under.
#include "run/Report.h"

#include <gtest/gtest.h>

#include "text/Failure.h"

namespace {

TEST(Report, ThePinIsMaskedInReports) {
    const struct {
        std::string text, pin, masked;
    } cases[] = {
        {"pin_code=4321&&x", "4321", "pin_code=***&&x"},
        {"443210 and 4321", "4321", "4***0 and ***"},
        {"4321", "4321", "***"},
        // A PIN under four bytes only where it stands alone.
        {"pin 7, 17 tries, 7", "7", "pin ***, 17 tries, ***"},
        {"line 12: 12x 12", "12", "line ***: 12x ***"},
        {"nothing to hide", "", "nothing to hide"},
        {"aaaa", "aa", "aaaa"},
        {"x aa aaa", "aa", "x *** aaa"},
        // Percent-encoded, byte by byte or some of it, in either case of the digits.
        {"pin_code=%34%33%32%31&x", "4321", "pin_code=***&x"},
        {"pin_code=4%33%321", "4321", "pin_code=***"},
        {"p=%4a%4B", "JK", "p=***"},
        {"p=%4J", "J", "p=%4J"},
        // Broken by a line end, of any of the three kinds.
        {"pin 43\r\n21.", "4321", "pin ***."},
        {"pin 4\n3\r21.", "4321", "pin ***."},
        {"pin 43\n\n21.", "4321", "pin 43\n\n21."},
        // The parser's dump of bytes: the whole PIN, or two bytes or more of its start where the
        // dump ends.
        {"Bytes: 0x34 0x33 0x32 0x31", "4321", "Bytes: ***"},
        {"Bytes: 0xFF 0x34 0x33 0x32\n", "4321", "Bytes: 0xFF ***\n"},
        {"Bytes: 0xFF 0xFE 0x34 0x33", "4321", "Bytes: 0xFF 0xFE ***"},
        {"Bytes: 0xFF 0xFE 0xFD 0x34", "4321", "Bytes: 0xFF 0xFE 0xFD 0x34"},
        {"Bytes: 0x34 0x33 0x30 0x30", "4321", "Bytes: 0x34 0x33 0x30 0x30"},
        {"Bytes: 0xFF 0x34 0x33 0x32", "432", "Bytes: 0xFF ***"},
        {"Bytes: 0xFF 0xFE 0x34 0x33", "432", "Bytes: 0xFF 0xFE 0x34 0x33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " with the PIN " << c.pin);
        EXPECT_EQ(withPinMasked(c.text, c.pin), c.masked) << c.text;
    }
}

// Controls beyond ASCII, as each code page has them: in UTF-8 the C1 controls, U+2028 and
// U+2029 and bytes 0x80 to 0x9F of no sequence; under any other code page the UTF-8 forms too
// (the parser's texts are UTF-8) and the bytes that stand for a control alone; a double-byte
// character stays whole.
TEST(Report, ControlCharactersAreEncodedAsTheCodePageHasThem) {
    const struct {
        const char* name;
        std::string charset, text, encoded;
    } cases[] = {
        {"ASCII", "UTF-8", "a\x1B[2J\x07\x7F%\"", "a%1B[2J%07%7F%\""},
        {"C1 in UTF-8", "UTF-8",
         "a\xC2\x85"
         "b\xC2\x9B"
         "c\xC2\x80\xC2\x9F",
         "a%C2%85b%C2%9Bc%C2%80%C2%9F"},
        {"separators", "UTF-8",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a%E2%80%A8b%E2%80%A9c"},
        {"letters stay", "UTF-8",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA6\xE2\x82\xAC\xD0\x9B\xF0\x9F\x98\x80",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA6\xE2\x82\xAC\xD0\x9B\xF0\x9F\x98\x80"},
        {"stray bytes", "UTF-8",
         "a\x9B"
         "b\x85\xFF\xC2",
         "a%9Bb%85\xFF\xC2"},
        {"overlong", "UTF-8", "\xC1\x85\xE0\x82\x85", "\xC1%85\xE0%82%85"},
        {"Windows-1252's letters", "CP1252", "\x85\x9B\x80\x92", "\x85\x9B\x80\x92"},
        {"Windows-1252's gaps", "CP1252",
         "a\x81"
         "b\x8D"
         "c\x9D",
         "a%81b%8Dc%9D"},
        {"UTF-8 forms under Windows-1252", "CP1252", "\xC2\x85\xE2\x80\xA8\xC3\xA9",
         "%C2%85%E2%80%A8\xC3\xA9"},
        {"ISO 8859-1's C1", "ISO-8859-1",
         "a\x85"
         "b\x9B\xE9",
         "a%85b%9B\xE9"},
        // Big5: A4 A4 and C2 85 (the second byte a C1 byte's value), then a lead byte alone.
        {"Big5's characters", "BIG5", "\xA4\xA4\xC2\x85\xA4\x1B", "\xA4\xA4\xC2\x85\xA4%1B"},
        {"a byte of no character under Big5", "BIG5",
         "a\x80"
         "b",
         "a%80b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncodeControlCharacters(c.text, {}, CodePage(c.charset)), c.encoded)
            << c.name;
    }
    EXPECT_EQ(percentEncodeControlCharacters("a%\"\n\xC2\x85", "%\"", CodePage("UTF-8")),
              "a%25%22%0A%C2%85");
}

// A quote is cut only once the PIN is masked in all of the text, so no cut leaves its start; one
// the system cut already has a PIN's start at its end masked too.
TEST(Report, AQuoteIsCutOnceThePinIsMasked) {
    const std::string kReply = "Error 178: card_id=8800123 pin_code=x4321 refused";
    const std::string kHead = "Start tag expected\r\nLine: 1\r\n";
    const struct {
        std::string text, pin;
        Quotes quotes;
        std::string shown;
    } cases[] = {
        {kReply, "4321", {{.size = kReply.size(), .limit = 40}}, kReply.substr(0, 37) + "***"},
        {"Error 1789: card_id=8800123 pin_code=x4321 refused",
         "4321",
         {{.size = 50, .limit = 40}},
         "Error 1789: card_id=8800123 pin_code=x**"},
        // After a head, with text after it; a PIN across a quote's edge counts as the quote's.
        {kHead + kReply + ".",
         "4321",
         {{.at = kHead.size(), .size = kReply.size(), .limit = 40}},
         kHead + kReply.substr(0, 37) + "***."},
        {"ab4321cd|", "4321", {{.at = 4, .size = 4, .limit = 2}}, "ab**|"},
        {"ab4321cd|", "4321", {{.at = 0, .size = 4, .limit = 5}}, "ab***cd|"},
        {"say 4321 4321 4321", "4321", {{.at = 4, .size = 14, .limit = 5}}, "say *** *"},
        // Cut without a PIN, or for the empty one: the limit alone.
        {"0123456789",
         "",
         {{.at = 2, .size = 6, .limit = 3}},
         "01234"
         "89"},
        {"0123456789", "4321", {{.size = 10, .limit = 4}}, "0123"},
        // Cut by the system: two bytes or more of the start of a PIN of four or more are hidden.
        {"mismatch: x432|", "4321", {{.size = 14, .cutAlready = true}}, "mismatch: x***|"},
        {"mismatch: x43", "4321", {{.size = 13, .cutAlready = true}}, "mismatch: x***"},
        {"mismatch: x4", "4321", {{.size = 12, .cutAlready = true}}, "mismatch: x4"},
        {"mismatch: x43", "4321", {{.size = 13}}, "mismatch: x43"},
        {"mismatch: x43", "432", {{.size = 13, .cutAlready = true}}, "mismatch: x43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " with the PIN " << c.pin);
        EXPECT_EQ(withPinMasked(c.text, c.pin, c.quotes), c.shown) << c.text;
    }
}

TEST(Report, ErrorReportTextAndTitle) {
    EXPECT_EQ(errorReportText("Unable to write to /x/corvane.ini"),
              "Unable to write to /x/corvane.ini.");
    EXPECT_EQ(errorReportText("Cannot create file \"/x/url.txt\". Is a directory"),
              "Cannot create file \"/x/url.txt\". Is a directory.");
    EXPECT_EQ(errorReportText("Already ends."), "Already ends.");
    EXPECT_EQ(errorReportText("Ends in a bracket)"), "Ends in a bracket)");
    EXPECT_EQ(applicationTitle("Corvane"), "Corvane");
    EXPECT_EQ(applicationTitle("CORVANE.EXE"), "Corvane");
    EXPECT_EQ(applicationTitle("my.tool.v2"), "my");
    // Big5 A4 41 twice: second bytes that are the letter "A" stay as they are.
    EXPECT_EQ(applicationTitle("\xA4\x41\xA4\x41X.EXE", CodePage("BIG5")), "\xA4\x41\xA4\x41x");
}

}  // namespace
