// The reply cleaning: every kept line is non-blank, NUL-free and ended by CR LF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "query/ReplyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file;
    cleanReply(std::string_view(reinterpret_cast<const char*>(data), size),
               [&](std::string_view piece) { file += piece; });
    if (file.find('\0') != std::string::npos) std::abort();
    if (!file.empty() && file.substr(file.size() - 2) != "\r\n") std::abort();
    if (file.size() > size * 2 + 2) std::abort();
    return 0;
}
