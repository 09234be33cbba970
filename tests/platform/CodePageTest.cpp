#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "text/Failure.h"

namespace {

// The system's own near equivalent of the euro sign in Latin-1: iconv spells it out, Windows
// knows none.
#ifdef _WIN32
const std::string kEuroInLatin1 = "?";
#else
const std::string kEuroInLatin1 = "EUR";
#endif

TEST(CodePage, ConvertsParserTextIntoTheCodePage) {
    const struct {
        const char* charset;
        std::string utf8, bytes;
    } cases[] = {
        {"UTF-8", "\xE5\x84\xB2\xE5\x80\xBC", "\xE5\x84\xB2\xE5\x80\xBC"},
        {"BIG5", "\xE5\x84\xB2\xE5\x80\xBC", "\xC0\x78\xAD\xC8"},
        // A character the code page lacks: a near equivalent where there is one, else "?".
        {"ISO-8859-1", "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD", "a\xE9" + kEuroInLatin1 + "?"},
        {"ANSI_X3.4-1968", "\xE4\xB8\xAD\xE4\xB8\xAD", "??"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const CodePage page(c.charset);
        EXPECT_EQ(page.fromUtf8(c.utf8), c.bytes) << c.charset;
    }
    EXPECT_EQ(CodePage("BIG5").toUtf8("\xC0\x78\xAD\xC8"), "\xE5\x84\xB2\xE5\x80\xBC");
}

TEST(CodePage, LeadBytesOnlyInDoubleByteCodePages) {
    EXPECT_FALSE(CodePage("UTF-8").isLeadByte(0xE5));
    EXPECT_FALSE(CodePage("ISO-8859-1").isLeadByte(0xC0));
    EXPECT_TRUE(CodePage("BIG5").isLeadByte(0xC0));
    EXPECT_FALSE(CodePage("BIG5").isLeadByte('A'));
}

#ifndef _WIN32
// A character set that iconv cannot convert is a failure with its reason, not text passed on as
// if it were already converted.
TEST(CodePage, ACharsetTheSystemCannotConvertFailsWithItsReason) {
    const CodePage unknown("NO-SUCH-CHARSET");
    const struct {
        const char* direction;
        std::function<std::string()> convert;
        const char* message;
    } cases[] = {
        {"from UTF-8", [&] { return unknown.fromUtf8("a\xC3\xA9"); },
         "Cannot convert text from UTF-8 to NO-SUCH-CHARSET"},
        {"to UTF-8", [&] { return unknown.toUtf8("a\xE9"); },
         "Cannot convert text from NO-SUCH-CHARSET to UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        try {
            const std::string passed = c.convert();
            ADD_FAILURE() << c.direction << ": converted to " << passed;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.message) << c.direction;
            EXPECT_EQ(failure.reason(), std::strerror(EINVAL)) << c.direction;
        }
    }
    EXPECT_EQ(unknown.fromUtf8(""), "");
}
#endif

}  // namespace
