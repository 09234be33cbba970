// The reading fed a reply file: rows and a Total, or a Failure; nothing else.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "TempFolder.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "text/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TempFolder folder;
    const std::string path = folder.file(kReplyFileName);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    XmlDocument document;
    ReportList list;
    double total = 0;
    try {
        // The fuzzer's own timeout finds a slow input; the reading's limit would hide it.
        readReply(path, document, list, total, '.', std::chrono::hours(1));
    } catch (const Failure&) {
    }
    if (!std::isfinite(total)) std::abort();
    return 0;
}
