#pragma once
// What the user's locale settings say (local time, the decimal symbol), and the one number
// conversion that must never listen to them. Numbers never go through the C library's global
// locale, which a toolkit may set from the environment.
#include <string>

namespace platform {

// The local date and time now, and how far local time is ahead of UTC.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
    int utcOffsetMinutes;
};
LocalTime localTimeNow();

// The decimal symbol of the user's locale settings; "." where it gives no single-byte symbol.
char userDecimalSymbol();
// A plain decimal number ("12.5e-3") at extended precision, correctly rounded, read as in the
// "C" locale whatever the process's locale is.
long double decimalToLongDouble(const std::string& text);

}  // namespace platform
