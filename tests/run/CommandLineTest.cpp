/*
 * Checks how a command line in a given code page is split into arguments, and how a list of
 * arguments fills the card, last id and PIN.
 */
#include "run/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// A quote only switches whether blanks split, and is dropped itself: a"b c"d gives ab cd. The byte
// 0x01 separates like a blank, and an unclosed quote runs to the line's end.
TEST(CommandLine, SplitsAsTheCallersPlatformDoes) {
    const CodePage utf8("UTF-8");
    const struct {
        std::string line;
        Strings arguments;
    } cases[] = {
        {"Corvane.exe 1234 5678 99", {"Corvane.exe", "1234", "5678", "99"}},
        {"  Corvane.exe\t\x01 1234   5678  ", {"Corvane.exe", "1234", "5678"}},
        {"\"C:\\Pos Tools\\Corvane.exe\" \"12 34\" 5",
         {"C:\\Pos Tools\\Corvane.exe", "12 34", "5"}},
        {"Corvane.exe 1234 \"\" 5678", {"Corvane.exe", "1234", "5678"}},
        {"Corvane.exe \"\"\"\" 1", {"Corvane.exe", "1"}},
        {"Corvane.exe a\"b c\"d", {"Corvane.exe", "ab cd"}},
        {"Corvane.exe \"unterminated  x", {"Corvane.exe", "unterminated  x"}},
        {"Corvane.exe 1 \"\"", {"Corvane.exe", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(splitCommandLine(c.line, utf8), c.arguments) << c.line;
    }
}

TEST(CommandLine, KeepsADoubleByteCharacterWhole) {
    const CodePage big5("BIG5");
    // Without a lead byte here, 0xA4 would stand alone and the blank after it would split.
    ASSERT_TRUE(big5.isLeadByte(0xA4));
    // 0xA4 0x20 is no valid pair, but a lead byte takes the next byte with it, blank or not.
    EXPECT_EQ(splitCommandLine("x \xA4\x40 \xA4 y", big5), (Strings{"x", "\xA4\x40", "\xA4 y"}));
}

// Empty entries are skipped before positions are given out, so in {"1234", "", "99"} the 99
// becomes lastId, not pin. A fourth entry is ignored.
TEST(CommandLine, EmptyArgumentsDoNotCountAndMissingOnesAreEmpty) {
    const struct {
        // Starts after the program's name, which splitCommandLine returns first.
        Strings given;
        Arguments expected;
    } cases[] = {
        {{}, {"", "", ""}},
        {{"1234"}, {"1234", "", ""}},
        {{"1234", "", "99"}, {"1234", "99", ""}},
        {{"1234", "5678", "99", "extra"}, {"1234", "5678", "99"}},
        {{"12 34", "-platform", "x"}, {"12 34", "-platform", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.given));
        const Arguments arguments = argumentsFrom(c.given);
        EXPECT_EQ(arguments.card, c.expected.card);
        EXPECT_EQ(arguments.lastId, c.expected.lastId);
        EXPECT_EQ(arguments.pin, c.expected.pin);
    }
}

}  // namespace
