#pragma once
// Text-list files: lines of bytes in the system code page. A line ends at CR LF, a lone CR or a
// lone LF; a NUL ends the text; the last line needs no line end. Saving ends every line with
// CR LF. No byte-order mark is recognised or written.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace TextList {

// Calls `take` with each line of a text, as a view into it, in order. Each search for a line
// end starts where the last one left off, so a text of any size is split in one pass.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
    text = text.substr(0, text.find('\0'));
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* lf = next(at, '\n');
    const char* cr = next(at, '\r');
    while (at != end) {
        if (lf < at) lf = next(at, '\n');
        if (cr < at) cr = next(at, '\r');
        const char* stop = std::min(lf, cr);
        take(std::string_view(at, static_cast<size_t>(stop - at)));
        if (stop == end) return;
        at = stop + (stop == cr && stop + 1 == lf && lf != end ? 2 : 1);
    }
}

// The file's first line: its bytes up to the first CR, LF or NUL, or to the end of the file; the
// rest of the file is never read. Fails with "Cannot open file "%s". %s", also when no line end
// comes within `limit` bytes.
std::string LoadFirstLine(const std::string& path, size_t limit);
// Fails with "Cannot create file "%s". %s" or "Stream write error".
void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines);

}  // namespace TextList
