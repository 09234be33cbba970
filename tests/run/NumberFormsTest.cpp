/*
 * Checks two ways of turning a double into text, each against a table of values and expected
 * strings, where a failing row names its value and the remaining rows still run.
 */
#include "run/NumberForms.h"

#include <gtest/gtest.h>

namespace {

// Fifteen significant digits are kept, so 9999999999999998, with sixteen, rounds up to 1E16. The
// tie in 100000000000000.5 goes up to a final 1, where rounding to even would leave 0. Plain
// digits hold from 0.0001 to just under 1E15; the exponent form takes over outside that.
TEST(NumberForms, GeneralForm) {
    const struct {
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {0, "0", "0"},
        {500, "500", "500"},
        {12.5, "12.5", "12,5"},
        {-25, "-25", "-25"},
        {0.1 + 0.2, "0.3", "0,3"},
        {0.0001, "0.0001", "0,0001"},
        {0.00001, "1E-5", "1E-5"},
        {-0.000015, "-1.5E-5", "-1,5E-5"},
        {1e15, "1E15", "1E15"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {999999999999999.0, "999999999999999", "999999999999999"},
        {9999999999999998.0, "1E16", "1E16"},
        {100000000000000.5, "100000000000001", "100000000000001"},
        {1234567.891, "1234567.891", "1234567,891"},
        {2.5, "2.5", "2,5"},
        {1e300, "1E300", "1E300"},
        {-1.7976931348623157e308, "-1.79769313486232E308", "-1,79769313486232E308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(generalNumberForm(c.value, '.'), c.point) << c.value;
        EXPECT_EQ(generalNumberForm(c.value, ','), c.comma) << c.value;
    }
}

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3. Padding fills seven characters, but six
// for values below zero, even -0.4, which prints as 0 without a sign.
TEST(NumberForms, WholeNumberForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {500, "    500"},           {0, "      0"},
        {-0.0, "      0"},          {0.5, "      1"},
        {1.5, "      2"},           {2.5, "      3"},
        {0.49, "      0"},          {-2.5, "    -3"},
        {-500, "  -500"},           {-0.4, "     0"},
        {-0.5, "    -1"},           {1234567.89, "1234568"},
        {9999999.5, "10000000"},    {12345678, "12345678"},
        {-123456789, "-123456789"}, {1e20, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(wholeNumberForm(c.value), c.text) << c.value;
    }
}

}  // namespace
