#pragma once
// Text-list files: lines of bytes in the system code page. A line ends at CR LF, a lone CR or a
// lone LF; a NUL ends the text; the last line needs no line end. Saving ends every line with
// CR LF. No byte-order mark is recognised or written.
#include <string>
#include <string_view>
#include <vector>

namespace TextList {

// The lines of a text, as views into it.
std::vector<std::string_view> splitLines(std::string_view text);
// Every line followed by CR LF.
std::string joinLines(const std::vector<std::string_view>& lines);

// Fails with "Cannot open file "%s". %s".
std::vector<std::string> LoadFromFile(const std::string& path);
// Fails with "Cannot create file "%s". %s" or "Stream write error".
void SaveToFile(const std::string& path, const std::vector<std::string_view>& lines);

}  // namespace TextList
