/*
 * Turns a double into text by way of decimal digits: expansion gives the magnitude as 18 digits
 * and an exponent, and both public forms round those digits as text. The general form keeps 15
 * digits and then picks its notation; the whole form rounds at the decimal point and pads on the
 * left. The sign is taken off first and put back after rounding.
 */
#include "run/NumberForms.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int kExpansionDigits = 18;
constexpr int kGeneralDigits = 15;

// A magnitude as its leading significant decimal digits d1d2d3... and the exponent E such that
// it equals 0.d1d2d3... x 10^E.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// 250 is written as "2.50000000000000000e+02", so the digits are "25" and sixteen zeros and the
// exponent is 3, one more than the written power.
Decimal expansion(double magnitude) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, magnitude,
                                   std::chars_format::scientific, kExpansionDigits - 1)
                         .ptr;
    const std::string_view written(text, static_cast<size_t>(end - text));
    const size_t e = written.find('e');
    Decimal decimal;
    decimal.digits = std::string(written.substr(0, 1)) + std::string(written.substr(2, e - 2));
    int power = 0;
    const std::string_view exponent = written.substr(e + 1);
    // from_chars takes a minus sign but no plus sign, so a plus is stepped over.
    std::from_chars(exponent.data() + (exponent.front() == '+' ? 1 : 0),
                    exponent.data() + exponent.size(), power);
    decimal.exponent = power + 1;
    return decimal;
}

// Adds one to the last digit, with carry; true when the carry ran past the first digit.
bool incremented(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

Decimal roundedToGeneralDigits(Decimal decimal) {
    const bool roundUp = decimal.digits[kGeneralDigits] >= '5';
    decimal.digits.resize(kGeneralDigits);
    // Fifteen nines that round up become "1" and fifteen zeros; one zero is dropped and the
    // exponent raised instead.
    if (roundUp && incremented(decimal.digits)) {
        decimal.digits.pop_back();
        ++decimal.exponent;
    }
    decimal.digits.erase(decimal.digits.find_last_not_of('0') + 1);
    return decimal;
}

std::string fixedNotation(const Decimal& decimal, char decimalSymbol) {
    const std::string& digits = decimal.digits;
    const int e = decimal.exponent;
    // 0.05 has the digits "5" and exponent -1: one zero goes between the symbol and the digits.
    if (e <= 0) return "0" + (decimalSymbol + std::string(static_cast<size_t>(-e), '0') + digits);
    std::string whole = digits.substr(0, static_cast<size_t>(e));
    whole.resize(static_cast<size_t>(e), '0');
    if (digits.size() <= static_cast<size_t>(e)) return whole;
    return whole + decimalSymbol + digits.substr(static_cast<size_t>(e));
}

std::string scientificNotation(const Decimal& decimal, char decimalSymbol) {
    std::string text = decimal.digits.substr(0, 1);
    if (decimal.digits.size() > 1) text += decimalSymbol + decimal.digits.substr(1);
    return text + "E" + std::to_string(decimal.exponent - 1);
}

// The whole number nearest to a magnitude, halves rounded up, as decimal digits.
std::string roundedWholeDigits(double magnitude) {
    const Decimal decimal = expansion(magnitude);
    const int e = decimal.exponent;
    if (e <= 0) return e == 0 && decimal.digits[0] >= '5' ? "1" : "0";
    std::string whole = decimal.digits.substr(0, static_cast<size_t>(e));
    whole.resize(static_cast<size_t>(e), '0');
    // 9.5 gives "9", then a 5, so the carry makes "10"; the longer text is right here.
    if (e < kExpansionDigits && decimal.digits[static_cast<size_t>(e)] >= '5') incremented(whole);
    return whole;
}

}  // namespace

std::string generalNumberForm(double value, char decimalSymbol) {
    if (value == 0) return "0";
    const Decimal decimal = roundedToGeneralDigits(expansion(std::fabs(value)));
    const std::string sign = value < 0 ? "-" : "";
    // Tested after rounding, which can raise the exponent: 999999999999999.9 goes from 15 to 16
    // and comes out as "1E15".
    if (decimal.exponent >= -3 && decimal.exponent <= 15) {
        return sign + fixedNotation(decimal, decimalSymbol);
    }
    return sign + scientificNotation(decimal, decimalSymbol);
}

std::string wholeNumberForm(double value) {
    const bool negative = value < 0;
    const size_t field = negative ? 6 : 7;
    std::string text = roundedWholeDigits(std::fabs(value));
    if (negative && text != "0") text.insert(text.begin(), '-');
    if (text.size() < field) text.insert(0, field - text.size(), ' ');
    return text;
}
