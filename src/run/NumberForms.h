#pragma once
// The two text forms of the total: the general number form (the total's label, and amt when no
// record came) and the whole-number form (the sum handed back). Neither depends on the process's
// locale; the decimal symbol is given.
#include <string>

// At most 15 significant digits, fixed notation for decimal exponents from -3 to 15, else
// scientific as "1E15" or "1.5E-5"; no thousands separator.
std::string generalNumberForm(double value, char decimalSymbol);

// Rounded half away from zero, right-aligned in 7 characters (6 when negative), never cut; a
// negative value that rounds to zero loses its sign.
std::string wholeNumberForm(double value);
