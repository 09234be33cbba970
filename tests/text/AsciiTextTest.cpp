// The small text ideas each written once: digits, trimming, escaping, line spans.
#include "text/AsciiText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AsciiText, DigitsOfTheBase) {
    const struct {
        const char* text;
        int base;
        bool digits;
    } cases[] = {
        {"0123456789", 10, true}, {"", 10, false},      {"12a", 10, false}, {"+1", 10, false},
        {"1 ", 10, false},        {"09aFfA", 16, true}, {"g", 16, false},   {"", 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in base " << c.base);
        EXPECT_EQ(isDigits(c.text, c.base), c.digits) << c.text;
    }
    EXPECT_EQ(asciiLower('Q'), 'q');
    EXPECT_EQ(asciiLower('\xC4'), '\xC4');
}

// Each trimming takes its own blanks: a byte one takes for a blank another keeps.
TEST(AsciiText, EachTrimmingTakesItsOwnBlanks) {
    EXPECT_EQ(trim(std::string_view("\0\x01 a b\x1F\x20", 7)), "a b");
    EXPECT_EQ(trimBlanks(" \ta\x01\t "), "a\x01");
    EXPECT_EQ(trimAny("\x1A\x01x\r\n", " \r\n\x1A"), "\x01x");
    EXPECT_EQ(trimAny(" \t ", " \t"), "");
    EXPECT_EQ(trimEndAny("\nmessage\n\n", "\n"), "\nmessage");
    EXPECT_EQ(trimEndAny("\n\n", "\n"), "");
}

TEST(AsciiText, PercentEncodesControlsAndTheBytesAsked) {
    EXPECT_EQ(percentEncodeControls("a\r\n%\"\x7F"), "a%0D%0A%\"%7F");
    EXPECT_EQ(percentEncodeControls("a\r%\"b", "%\""), "a%0D%25%22b");
}

// Where each line lies: a CR LF ends one line, a lone CR or LF too; a line end at the text's end
// starts no line.
TEST(AsciiText, LineSpans) {
    const struct {
        std::string_view text;
        std::vector<std::vector<size_t>> spans;  // begin, end of text, next
    } cases[] = {
        {"", {}},
        {"a", {{0, 1, 1}}},
        {"a\r\nbc", {{0, 1, 3}, {3, 5, 5}}},
        {"a\r\r\n", {{0, 1, 2}, {2, 2, 4}}},
        {"\n\ra", {{0, 0, 1}, {1, 1, 2}, {2, 3, 3}}},
        {std::string_view("a\0b\r", 4), {{0, 3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::vector<std::vector<size_t>> spans;
        LineSplitter lines(c.text);
        while (const auto line = lines.next())
            spans.push_back({line->begin, line->textEnd, line->next});
        EXPECT_EQ(spans, c.spans) << c.text;
    }
}

}  // namespace
