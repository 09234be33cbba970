#pragma once
// The amount of an ADD_CASH text: a plain decimal number with the user's decimal symbol and an
// optional exponent, spaces allowed around it; every other text counts 0, never a part of it.
#include <string_view>

long double amountOf(std::string_view text, char decimalSymbol);
