/*
 * Checks amountOf, which turns a text into a long double under a given decimal symbol, and
 * addAmount, which adds such a value to a running double. Text that is not a number as a whole
 * gives 0 instead of an error, while a sum that no double can hold throws Failure.
 */
#include "query/AmountRule.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/Locale.h"
#include "query/ReplyReading.h"
#include "text/Failure.h"

namespace {

TEST(AmountRule, ReadsOnlyWholePlainNumbers) {
    // An exponent mark without digits is ignored, so 3E gives 3, and the largest exponent shown to
    // be accepted is 499: 1e500 gives 0.
    const struct {
        const char* text;
        long double point;  // with "." as the decimal symbol
        long double comma;  // with ","
    } cases[] = {
        {"100", 100, 100},
        {" 100 ", 100, 100},
        {"+7", 7, 7},
        {"-30", -30, -30},
        {"12.5", 12.5L, 0},
        {"12,5", 0, 12.5L},
        {".5", 0.5L, 0},
        {"5.", 5, 0},
        {"1e3", 1000, 1000},
        {"1E+3", 1000, 1000},
        {"25E-1", 2.5L, 2.5L},
        {"3E", 3, 3},
        {"", 0, 0},
        {".", 0, 0},
        {"-", 0, 0},
        {"1,000", 0, 1},
        {"100 ab", 0, 0},
        {"\t100", 0, 0},
        {"100\n", 0, 0},
        {"1.2.3", 0, 0},
        {"$5", 0, 0},
        {"\xEF\xBC\x95", 0, 0},  // a full-width digit
        {"1e499", 1e499L, 1e499L},
        {"1e500", 0, 0},
        {"1e5000", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(amountOf(c.text, '.'), c.point) << '"' << c.text << '"';
        EXPECT_EQ(amountOf(c.text, ','), c.comma) << '"' << c.text << '"';
    }
    EXPECT_EQ(amountOf("1" + std::string(5000, '0'), '.'), 0) << "beyond the extended range";
}

TEST(AmountRule, EveryAmountIsTheCorrectlyRoundedValue) {
    std::mt19937_64 random(4711);
    for (int i = 0; i < 20000; ++i) {
        // Below 10^19, so up to 19 digits; the point may land anywhere, including before the first
        // digit or after the last.
        std::string text = std::to_string(random() % 10'000'000'000'000'000'000ull);
        const size_t point = random() % (text.size() + 1);
        text.insert(point, ".");
        // Leading zeros, up to 11 of them, must not cost any precision.
        if (i % 3 == 0) text.insert(0, std::string(random() % 12, '0'));
        // The system's general conversion, correctly rounded at extended precision.
        const long double expected = platform::decimalToLongDouble(text);
        ASSERT_EQ(amountOf(text, '.'), expected) << text;
    }
}

TEST(AmountRule, SumIsKeptAsADoubleAfterEveryRecord) {
    // At extended precision 0.1 + 0.2 lands on the double nearest 0.3, not on 0.1 + 0.2 in doubles.
    EXPECT_EQ(addAmount(addAmount(0, 0.1L), 0.2L), 0.3);
    // The largest double is about 1.8e308: 1.7e308 still fits, but 2.7e308 and -1e400 do not.
    EXPECT_EQ(addAmount(1e308, 7e307L), 1.7e308);
    EXPECT_THROW(addAmount(1.7e308, 1e308L), Failure);
    EXPECT_THROW(addAmount(0, -1e400L), Failure);
}

}  // namespace
