// The reading fed a reply file: rows and a Total, or a Failure; nothing else.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FakeWindow.h"
#include "TempFolder.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "shell/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempFolder folder;
    FakeWindow window(folder.path());
    std::ofstream(window.filePath(kReplyFileName), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        readReply(window, '.');
    } catch (const Failure&) {
    }
    if (!std::isfinite(window.Total)) std::abort();
    return 0;
}
