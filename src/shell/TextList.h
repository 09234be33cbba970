#pragma once
// Text-list files: lines of bytes in the system code page. A line ends at CR LF, a lone CR or a
// lone LF; a NUL ends the text; the last line needs no line end. Saving ends every line with
// CR LF. No byte-order mark is recognised or written.
#include <string>
#include <string_view>
#include <vector>

namespace TextList {

// Calls `take` with each line of a text, as a view into it, in order.
template <typename Take>
void forEachLine(std::string_view text, Take take) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end && *at != '\0') {
        const char* stop = at;
        while (stop != end && *stop != '\r' && *stop != '\n' && *stop != '\0') ++stop;
        take(std::string_view(at, static_cast<size_t>(stop - at)));
        if (stop == end || *stop == '\0') return;
        at = stop + (*stop == '\r' && stop + 1 != end && stop[1] == '\n' ? 2 : 1);
    }
}

// The lines of a text, as views into it.
std::vector<std::string_view> splitLines(std::string_view text);
// Every line followed by CR LF.
std::string joinLines(const std::vector<std::string_view>& lines);

// Fails with "Cannot open file "%s". %s".
std::vector<std::string> LoadFromFile(const std::string& path);
// Fails with "Cannot create file "%s". %s" or "Stream write error".
void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines);

}  // namespace TextList
