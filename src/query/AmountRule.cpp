#include "query/AmountRule.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int kExponentLimit = 500;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

long double parseInCLocale(const std::string& number) {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return ::strtold_l(number.c_str(), nullptr, c);
}

}  // namespace

long double amountOf(std::string_view text, char decimalSymbol) {
    size_t at = 0;
    const auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
    while (peek() == ' ') ++at;

    std::string number;
    if (peek() == '+' || peek() == '-') number += text[at++];
    bool digits = false;
    while (isDigit(peek())) number += text[at++], digits = true;
    bool separator = false;
    if (peek() == decimalSymbol) {
        separator = true;
        number += '.';
        ++at;
        while (isDigit(peek())) number += text[at++], digits = true;
    }
    if (!digits && !separator) return 0;

    int exponent = 0;
    bool negativeExponent = false;
    if (peek() == 'E' || peek() == 'e') {
        ++at;
        if (peek() == '+' || peek() == '-') negativeExponent = text[at++] == '-';
        while (isDigit(peek()) && exponent * 10 + (peek() - '0') < kExponentLimit) {
            exponent = exponent * 10 + (text[at++] - '0');
        }
    }
    while (peek() == ' ') ++at;
    if (at != text.size() || !digits) return 0;

    number += 'e';
    number += negativeExponent ? "-" : "";
    number += std::to_string(exponent);
    const long double value = parseInCLocale(number);
    return std::isinf(value) ? 0 : value;
}
