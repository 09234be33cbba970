#include "query/ReplyFile.h"

#include <algorithm>

#include "shell/Files.h"
#include "shell/TextList.h"

namespace {

bool isBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

std::string cleanReply(std::string_view body) {
    std::string file;
    file.reserve(body.size() + body.size() / 8 + 2);
    TextList::forEachLine(body, [&](std::string_view line) {
        if (isBlank(line)) return;
        file += line;
        file += "\r\n";
    });
    return file;
}

void fetchReplyFile(RunWindow& window, const std::string& url) {
    window.IdHTTP1.DisconnectSocket();
    const std::string body = window.IdHTTP1.Get(url);
    writeWholeFile(window.filePath(kReplyFileName), cleanReply(body));
}
