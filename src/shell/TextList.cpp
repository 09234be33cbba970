/*
 * Converts between a text and its lines, and loads and saves such lists as files. The views
 * splitLines returns are valid only as long as the text they were cut from.
 */
#include "shell/TextList.h"

#include "shell/Files.h"

namespace TextList {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::string joinLines(const std::vector<std::string_view>& lines) {
    size_t size = 0;
    // The 2 is for each line's CR LF, so the text is built in one allocation.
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
    // Copies each view into a string of its own, because content is gone once this returns.
    return {views.begin(), views.end()};
}

void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines) {
    writeWholeFile(path, joinLines(lines));
}

}  // namespace TextList
