// The reading fed a reply file: rows and a Total, or a Failure; nothing else.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FakeWindow.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "shell/Failure.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/corvane-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern)) + "/";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FakeWindow window(folder());
    std::ofstream(window.filePath(kReplyFileName), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        readReply(window, '.');
    } catch (const Failure&) {
    }
    if (!std::isfinite(window.Total)) std::abort();
    return 0;
}
