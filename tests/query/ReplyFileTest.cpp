/*
 * Checks that cleanReply ends lines at CR, LF or both, drops those holding only blanks or control
 * characters, and stops at a NUL.
 */
#include "query/ReplyFile.h"

#include <gtest/gtest.h>

namespace {

std::string cleaned(std::string_view body) {
    std::string file;
    cleanReply(body, [&](std::string_view piece) { file += piece; });
    return file;
}

TEST(ReplyFile, KeepsTheNonBlankLinesEachEndedByCrLf) {
    // The explicit length 19 carries the text past its NUL, where a plain literal would end.
    const struct {
        std::string body, file;
    } cases[] = {
        {"<a>\r\n<b/>\r\n</a>\r\n", "<a>\r\n<b/>\r\n</a>\r\n"},
        {"<a>\r<b/>\r</a>\r", "<a>\r\n<b/>\r\n</a>\r\n"},
        {"<a>\n<b/>\n</a>", "<a>\r\n<b/>\r\n</a>\r\n"},
        {"\r\n \t\r\n<a>\n\n\x01\x02\n  <b/> \n", "<a>\r\n  <b/> \r\n"},
        {std::string("<a>\n<b>x\0y</b>\n</a>\n", 19), "<a>\r\n<b>x\r\n"},
        {"", ""},
        {" \r\n\t", ""},
        {"\xA4\x40\xA4\x41\n", "\xA4\x40\xA4\x41\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body));
        EXPECT_EQ(cleaned(c.body), c.file);
    }
}

}  // namespace
