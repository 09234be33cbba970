/*
 * Reads the clock, and handles decimal symbols through locale objects of its own, so the process's
 * global locale is neither consulted nor changed.
 */
#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "platform/Locale.h"

namespace platform {

LocalTime localTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // tm_gmtoff counts seconds east of UTC: 19800 gives 330 minutes, -12600 gives -210.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1'000'000),
            static_cast<int>(local.tm_gmtoff / 60)};
}

char userDecimalSymbol() {
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (user == nullptr) return '.';
    const char* symbol = ::nl_langinfo_l(RADIXCHAR, user);
    // The symbol's text belongs to the locale object, so the character is copied out before
    // freelocale.
    const char result = std::strlen(symbol) == 1 ? symbol[0] : '.';
    ::freelocale(user);
    return result;
}

long double decimalToLongDouble(const std::string& text) {
    // Made once, on the first call, and kept for later ones.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return ::strtold_l(text.c_str(), nullptr, c);
}

}  // namespace platform
