#include "query/AmountRule.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Locale.h"
#include "text/AsciiText.h"

namespace {

constexpr int kExponentLimit = 500;

// The parts of a text that follows the rule.
struct Number {
    bool negative = false;
    std::string_view whole;     // digits before the decimal symbol
    std::string_view fraction;  // digits after it
    int exponent = 0;
};

// Splits a text by the rule; nothing when it does not follow it.
std::optional<Number> parse(std::string_view text, char decimalSymbol) {
    size_t at = 0;
    const auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
    const auto digits = [&] {
        const size_t start = at;
        while (isAsciiDigit(peek())) ++at;
        return text.substr(start, at - start);
    };
    while (peek() == ' ') ++at;
    Number number;
    if (peek() == '+' || peek() == '-') number.negative = text[at++] == '-';
    number.whole = digits();
    if (peek() == decimalSymbol) {
        ++at;
        number.fraction = digits();
    }
    if (number.whole.empty() && number.fraction.empty()) return std::nullopt;
    if (peek() == 'E' || peek() == 'e') {
        ++at;
        bool negativeExponent = false;
        if (peek() == '+' || peek() == '-') negativeExponent = text[at++] == '-';
        while (isAsciiDigit(peek()) && number.exponent * 10 + (peek() - '0') < kExponentLimit) {
            number.exponent = number.exponent * 10 + (text[at++] - '0');
        }
        if (negativeExponent) number.exponent = -number.exponent;
    }
    while (peek() == ' ') ++at;
    if (at != text.size()) return std::nullopt;
    return number;
}

// Up to 19 digits and 27 decimals: the digits and the power of ten are both exact in extended
// precision, so their quotient is the correctly rounded value, as the general conversion gives.
std::optional<long double> exactQuotient(const Number& number) {
    static constexpr size_t kMaxDigits = 19;
    static constexpr size_t kMaxDecimals = 27;
    if (number.exponent != 0 || number.fraction.size() > kMaxDecimals ||
        number.whole.size() + number.fraction.size() > kMaxDigits) {
        return std::nullopt;
    }
    std::uint64_t digits = 0;
    for (const char c : number.whole) digits = digits * 10 + static_cast<unsigned>(c - '0');
    for (const char c : number.fraction) digits = digits * 10 + static_cast<unsigned>(c - '0');
    static const auto powers = [] {
        std::array<long double, kMaxDecimals + 1> table{};
        table[0] = 1;
        for (size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10;
        return table;
    }();
    return static_cast<long double>(digits) / powers[number.fraction.size()];
}

long double generalConversion(const Number& number) {
    const std::string text = std::string(number.whole) + "." + std::string(number.fraction) + "e" +
                             std::to_string(number.exponent);
    return platform::decimalToLongDouble(text);
}

}  // namespace

long double amountOf(std::string_view text, char decimalSymbol) {
    const std::optional<Number> number = parse(text, decimalSymbol);
    if (!number) return 0;
    const std::optional<long double> exact = exactQuotient(*number);
    const long double magnitude = exact ? *exact : generalConversion(*number);
    if (std::isinf(magnitude)) return 0;
    return number->negative ? -magnitude : magnitude;
}
