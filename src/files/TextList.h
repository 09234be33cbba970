#pragma once
// Text-list files: lines of bytes in the system code page. A line ends at CR LF, a lone CR or a
// lone LF; a NUL ends the text; the last line needs no line end. Saving ends every line with
// CR LF. No byte-order mark is recognised or written.
#include <string>
#include <string_view>
#include <vector>

#include "text/AsciiText.h"

namespace TextList {

// Calls `take` with each line of a text, as a view into it, in order, in one pass.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
    text = text.substr(0, text.find('\0'));
    LineSplitter lines(text);
    while (const auto line = lines.next())
        take(text.substr(line->begin, line->textEnd - line->begin));
}

// The file's first line: its bytes up to the first CR, LF or NUL, or to the end of the file; the
// rest of the file is never read. Fails with message::cannotOpenFile, also when no line end
// comes within `limit` bytes.
std::string LoadFirstLine(const std::string& path, size_t limit);
// Fails with message::cannotCreateFile or message::kStreamWriteError.
void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines);

}  // namespace TextList
