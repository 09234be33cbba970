// The amount rule: a finite value for every text, and 0 for every text with a byte it never takes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "query/AmountRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char symbol : {'.', ','}) {
        const long double amount = amountOf(text, symbol);
        if (!std::isfinite(amount)) std::abort();
        const bool foreign = text.find_first_not_of(" +-0123456789eE.,") != std::string_view::npos;
        if (foreign && amount != 0) std::abort();
    }
    return 0;
}
