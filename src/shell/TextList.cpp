#include "shell/TextList.h"

#include <cstring>

#include "shell/Files.h"

namespace TextList {

std::vector<std::string_view> splitLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crLf ? 2 : 1));
    }
    return lines;
}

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

std::vector<std::string> LoadFromFile(const std::string& path) {
    const std::string content = readWholeFile(path);
    const auto views = splitLines(content);
    return {views.begin(), views.end()};
}

void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines) {
    writeWholeFile(path, joinLines(lines));
}

}  // namespace TextList
