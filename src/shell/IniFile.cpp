/*
 * Reads and writes single keys in INI text. The text is cut into lines that keep their own line
 * ends, so joining them gives back the same bytes, and findSection and findKey locate the key's
 * line among them. ReadString and WriteString load the file afresh on each call and keep no parsed
 * state between calls. A Line holds views, so the text it was cut from must outlive it.
 */
#include "shell/IniFile.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "shell/AsciiText.h"
#include "shell/Failure.h"
#include "shell/Files.h"

namespace {

// Counted in bytes, after blanks and quotes are removed; it limits reading, not writing.
constexpr size_t kMaxValueLength = 2047;

// One line of the file: its text and the line end that followed it (empty at the very end).
struct Line {
    std::string_view text;
    std::string_view end;
};

// "a", CR LF, LF, "b" gives three lines: "a" with CR LF, an empty one with LF, and "b" with no
// end.
std::vector<Line> splitKeepingEnds(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        const size_t stop = text.find_first_of("\r\n");
        if (stop == std::string_view::npos) {
            lines.push_back({text, {}});
            break;
        }
        const bool crLf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
        const size_t endLength = crLf ? 2 : 1;
        lines.push_back({text.substr(0, stop), text.substr(stop, endLength)});
        text.remove_prefix(stop + endLength);
    }
    return lines;
}

// The section's name when the line is a section header.
std::optional<std::string_view> sectionName(std::string_view lineText) {
    const std::string_view text = trimBlanks(lineText);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const size_t close = text.find(']');
    // "[SET]" has its bracket at 4, so 3 characters are taken. Without a closing bracket the rest
    // of the line is the name, so "[SET" also gives "SET".
    return trimBlanks(text.substr(1, close == std::string_view::npos ? close : close - 1));
}

// The key's name when the line is a key line.
std::optional<std::string_view> keyName(std::string_view lineText) {
    // Comment lines get no special treatment: ";RPCHOST=x" has the name ";RPCHOST", which does not
    // match "RPCHOST".
    const size_t equals = lineText.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trimBlanks(lineText.substr(0, equals));
}

std::string_view unquoted(std::string_view value) {
    // The length check keeps a lone quote from being taken as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Where a section's lines lie: from its header up to the next header or the end.
struct SectionSpan {
    size_t header;
    size_t end;
};

// The first section of that name wins; a later one of the same name is not searched.
std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i].text);
        if (!name || !equalsIgnoringCase(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end].text)) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const std::vector<Line>& lines, SectionSpan span,
                              std::string_view key) {
    // Starts after the header, so a header containing an equals sign is not taken for a key. Of
    // duplicate keys the first counts.
    for (size_t i = span.header + 1; i < span.end; ++i) {
        const auto name = keyName(lines[i].text);
        if (name && equalsIgnoringCase(*name, key)) return i;
    }
    return std::nullopt;
}

std::string joinKeepingEnds(const std::vector<Line>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line.text;
        text += line.end;
    }
    return text;
}

}  // namespace

std::string withKeyWritten(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value) {
    // The line list will hold a view of this string, so it has to live until the lines are joined.
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    std::vector<Line> lines = splitKeepingEnds(text);
    const auto span = findSection(lines, section);
    if (!span) {
        // Without this, the new header would run on from an unended last line.
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
        const std::string header = "[" + std::string(section) + "]";
        return joinKeepingEnds(lines) + header + "\r\n" + keyLine + "\r\n";
    }
    if (const auto found = findKey(lines, *span, key)) {
        // The new line ends in CR LF whatever end the old one had.
        lines[*found] = {keyLine, "\r\n"};
        return joinKeepingEnds(lines);
    }
    // A new key goes after the section's last non-blank line, so the blank lines that part it
    // from the next section stay where they are.
    size_t last = span->end - 1;
    while (last > span->header && trimBlanks(lines[last].text).empty()) --last;
    if (lines[last].end.empty()) lines[last].end = "\r\n";
    // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, last moves
    // from 2 back to 1 and the new key goes in at 2, ahead of the blank line.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, Line{keyLine, "\r\n"});
    return joinKeepingEnds(lines);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    std::string text;
    try {
        // A missing file leaves the text empty, so no section is found and the default is returned
        // below.
        if (fileExists(path_)) text = readWholeFile(path_);
    } catch (const Failure&) {
        return std::string(defaultValue);
    }
    const std::vector<Line> lines = splitKeepingEnds(text);
    const auto span = findSection(lines, section);
    const auto found = span ? findKey(lines, *span, key) : std::nullopt;
    if (!found) return std::string(defaultValue);
    const std::string_view line = lines[*found].text;
    // findKey accepts a line only if it has an equals sign, so find succeeds here. The first one
    // splits the line: "a=b=c" gives "b=c".
    const std::string_view value = unquoted(trimBlanks(line.substr(line.find('=') + 1)));
    return std::string(value.substr(0, kMaxValueLength));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const auto fail = [&] { return Failure("Unable to write to " + path_); };
    std::string text;
    try {
        if (fileExists(path_)) text = readWholeFile(path_);
    } catch (const Failure&) {
        // An unreadable file must stop the write; going on with an empty text would replace its
        // content with this one key.
        throw fail();
    }
    if (replaceFileAtomically(path_, withKeyWritten(text, section, key, value)) != 0) throw fail();
}
