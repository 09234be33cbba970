#include "files/IniFile.h"

#include <optional>

#include "files/Files.h"
#include "platform/AsciiText.h"
#include "platform/Failure.h"
#include "platform/Platform.h"

namespace {

constexpr size_t kMaxValueLength = 2047;

// Where one line of the text lies: its first byte, the end of its text, and the start of the
// next line (the same as the end of its text for a last line without a line end).
struct Line {
    size_t begin = 0;
    size_t textEnd = 0;
    size_t next = 0;
};

Line lineAt(std::string_view text, size_t begin) {
    const size_t stop = text.find_first_of("\r\n", begin);
    if (stop == std::string_view::npos) return {begin, text.size(), text.size()};
    const bool crLf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
    return {begin, stop, stop + (crLf ? 2 : 1)};
}

// The section's name when the line is a section header.
std::optional<std::string_view> sectionName(std::string_view lineText) {
    const std::string_view text = trimBlanks(lineText);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const size_t close = text.find(']');
    return trimBlanks(text.substr(1, close == std::string_view::npos ? close : close - 1));
}

// The key's name when the line is a key line.
std::optional<std::string_view> keyName(std::string_view lineText) {
    const size_t equals = lineText.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return trimBlanks(lineText.substr(0, equals));
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Where a key of a section stands in a text: the first section of that name, the first line of
// that key in it, and the section's last line that is not blank (its header when there is none).
struct KeyPlace {
    std::optional<Line> header;
    std::optional<Line> key;
    Line lastFilled;
};

KeyPlace findKey(std::string_view text, std::string_view section, std::string_view key) {
    KeyPlace place;
    for (size_t at = 0; at < text.size();) {
        const Line line = lineAt(text, at);
        at = line.next;
        const std::string_view lineText = text.substr(line.begin, line.textEnd - line.begin);
        if (const auto name = sectionName(lineText)) {
            if (place.header) break;
            if (equalsIgnoringCase(*name, section)) place.header = place.lastFilled = line;
            continue;
        }
        if (!place.header) continue;
        if (!trimBlanks(lineText).empty()) place.lastFilled = line;
        const auto name = keyName(lineText);
        if (name && equalsIgnoringCase(*name, key)) {
            place.key = line;
            break;
        }
    }
    return place;
}

std::string spliced(std::string_view text, size_t from, size_t to, std::string_view insert) {
    std::string result;
    result.reserve(text.size() - (to - from) + insert.size());
    result.append(text.substr(0, from)).append(insert).append(text.substr(to));
    return result;
}

std::string fileText(const std::string& path) {
    return fileExists(path) ? readWholeFile(path) : std::string();
}

}  // namespace

std::string withKeyWritten(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value) {
    const std::string keyLine = std::string(key) + "=" + percentEncodeControls(value) + "\r\n";
    const KeyPlace place = findKey(text, section, key);
    if (place.key) return spliced(text, place.key->begin, place.key->next, keyLine);
    if (place.header) {
        // A new key goes after the section's last filled line, so the blank lines that part it
        // from the next section stay where they are.
        const Line& last = place.lastFilled;
        const std::string lineEnd = last.next == last.textEnd ? "\r\n" : "";
        return spliced(text, last.next, last.next, lineEnd + keyLine);
    }
    const bool open = !text.empty() && text.back() != '\n' && text.back() != '\r';
    const std::string header = "[" + std::string(section) + "]\r\n";
    return spliced(text, text.size(), text.size(), (open ? "\r\n" : "") + header + keyLine);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    std::string text;
    try {
        text = fileText(path_);
    } catch (const Failure&) {
        return std::string(defaultValue);
    }
    const auto found = findKey(text, section, key).key;
    if (!found) return std::string(defaultValue);
    const std::string_view line =
        std::string_view(text).substr(found->begin, found->textEnd - found->begin);
    const std::string_view value = unquoted(trimBlanks(line.substr(line.find('=') + 1)));
    return std::string(value.substr(0, kMaxValueLength));
}

void IniFile::WriteStrings(std::string_view section, const IniKeys& keys) {
    const auto fail = [&](const std::string& reason) {
        return Failure("Unable to write to " + path_, reason);
    };
    std::string text;
    try {
        text = fileText(path_);
    } catch (const Failure& failure) {
        throw fail(failure.reason());
    }
    for (const auto& [key, value] : keys) text = withKeyWritten(text, section, key, value);
    platform::Error error;
    if (!platform::replaceFile(path_, text, error)) throw fail(platform::errorText(error));
}
