#include <windows.h>

#include <cstdlib>

#include "platform/Locale.h"

namespace platform {

LocalTime localTimeNow() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    return {local.wYear,   local.wMonth,  local.wDay,          local.wHour,
            local.wMinute, local.wSecond, local.wMilliseconds, static_cast<int>(-bias)};
}

char userDecimalSymbol() {
    char symbol[8] = {};
    const int length =
        ::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, sizeof symbol);
    return length == 2 ? symbol[0] : '.';
}

long double decimalToLongDouble(const std::string& text) {
    // mingw-w64's own conversion keeps the 80-bit precision that the C runtime's lacks; the
    // process's locale is never changed, so "." is the decimal point.
    return __mingw_strtold(text.c_str(), nullptr);
}

}  // namespace platform
