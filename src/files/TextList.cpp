#include "files/TextList.h"

#include "files/Files.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace TextList {

namespace {

// Every line followed by CR LF.
std::string joinLines(const std::vector<std::string_view>& lines) {
    size_t size = 0;
    for (const auto line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

std::string LoadFirstLine(const std::string& path, size_t limit) {
    FileReader file(path);
    std::string line;
    char buffer[4096];
    while (const size_t got = file.read(buffer, sizeof buffer)) {
        const std::string_view piece(buffer, got);
        const size_t end = piece.find_first_of(std::string_view("\r\n\0", 3));
        line += piece.substr(0, end);
        if (line.size() > limit) {
            const std::string reason = message::firstLineLongerThan(limit);
            throw Failure(message::cannotOpenFile(path, reason), reason);
        }
        if (end != std::string_view::npos) break;
    }
    return line;
}

void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines) {
    writeWholeFile(path, joinLines(lines));
}

}  // namespace TextList
