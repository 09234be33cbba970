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
    };
    for (const auto& c : cases) EXPECT_EQ(withPinMasked(c.text, c.pin), c.masked) << c.text;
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
