#include "files/IniFile.h"

#include <optional>

#include "files/Files.h"
#include "files/IniEncoding.h"
#include "platform/FileReplacement.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

constexpr size_t kMaxValueLength = 2047;

// What the profile functions take as blanks around a line, a name or a value: the ASCII white
// space and the end-of-file character 0x1A.
constexpr std::string_view kProfileBlanks = " \t\n\v\f\r\x1A";

std::string_view trimProfileBlanks(std::string_view text) {
    return trimAny(text, kProfileBlanks);
}

// The profile functions hold a name or a value as a C string: a NUL byte in it ends it there, after
// the blanks around the whole were removed.
std::string_view upToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string_view textOf(std::string_view text, const LineSpan& line) {
    return text.substr(line.begin, line.textEnd - line.begin);
}

// Where `wanted` stands in the text as a character of its own, not as the second byte of a
// double-byte character: its first place, or its last.
enum class Place { First, Last };

size_t findCharacter(std::string_view text, char wanted, const CodePage& codePage,
                     Place place = Place::First) {
    size_t found = std::string_view::npos;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == wanted) {
            found = at;
            if (place == Place::First) break;
        } else if (codePage.isLeadByte(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
    }
    return found;
}

// The section's name when the line is a section line: what stands between "[" and the line's last
// "]", blanks around it removed.
std::optional<std::string_view> sectionName(std::string_view lineText, const CodePage& codePage) {
    const std::string_view text = trimProfileBlanks(lineText);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const size_t close = findCharacter(text.substr(1), ']', codePage, Place::Last);
    if (close == std::string_view::npos) return std::nullopt;
    return upToNul(trimProfileBlanks(text.substr(1, close)));
}

// A key line: the key's name as the file spells it, and its value when it has an "=".
struct KeyLine {
    std::string_view name;
    std::optional<std::string_view> value;
};

std::optional<KeyLine> keyLine(std::string_view lineText, const CodePage& codePage) {
    const std::string_view text = trimProfileBlanks(lineText);
    if (text.empty()) return std::nullopt;
    const size_t equals = findCharacter(text, '=', codePage);
    if (equals == std::string_view::npos) return KeyLine{upToNul(text), std::nullopt};
    return KeyLine{upToNul(trimProfileBlanks(text.substr(0, equals))),
                   upToNul(trimProfileBlanks(text.substr(equals + 1)))};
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
    std::optional<LineSpan> header;
    std::optional<LineSpan> key;
    LineSpan lastFilled;
};

KeyPlace findKey(std::string_view text, std::string_view section, std::string_view key,
                 const CodePage& codePage) {
    KeyPlace place;
    LineSplitter lines(text);
    while (const auto next = lines.next()) {
        const LineSpan& line = *next;
        const std::string_view lineText = textOf(text, line);
        if (const auto name = sectionName(lineText, codePage)) {
            if (place.header) break;
            if (equalsIgnoringCase(*name, section)) place.header = place.lastFilled = line;
            continue;
        }
        if (!place.header) continue;
        const auto found = keyLine(lineText, codePage);
        if (!found) continue;
        place.lastFilled = line;
        if (equalsIgnoringCase(found->name, key)) {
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

// The file's text behind its mark; empty for a missing file.
IniText fileText(const std::string& path, IniFile::Missing missing) {
    if (missing == IniFile::Missing::NothingThere) {
        return decodeIni(readWholeFile(path, SIZE_MAX, IfMissing::ReadsNothing));
    }
    return decodeIni(fileExists(path) ? readWholeFile(path) : std::string());
}

// The code page of a file's text: the system's for a file without a mark, else UTF-8.
const CodePage& codePageOf(const IniText& ini) {
    static const CodePage utf8("UTF-8");
    return ini.encoding == IniEncoding::SystemCodePage ? CodePage::system() : utf8;
}

// A text of the system code page as the file's text spells it.
std::string inFileText(const IniText& ini, std::string_view text) {
    if (ini.encoding == IniEncoding::SystemCodePage) return std::string(text);
    return CodePage::system().toUtf8(text);
}

// A key line's value as the profile functions give it, in the system code page.
std::string valueOf(const IniText& ini, const LineSpan& line, std::string_view defaultValue) {
    const auto value = keyLine(textOf(ini.text, line), codePageOf(ini))->value;
    if (!value) return std::string(defaultValue);
    std::string text(unquoted(*value));
    if (ini.encoding != IniEncoding::SystemCodePage) text = CodePage::system().fromUtf8(text);
    if (text.size() > kMaxValueLength) text.resize(kMaxValueLength);
    return text;
}

}  // namespace

std::string withKeyWritten(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view value, const CodePage& codePage) {
    const std::string encodedValue = percentEncodeControls(value);
    const KeyPlace place = findKey(text, section, key, codePage);
    if (place.key) {
        const std::string_view spelling = keyLine(textOf(text, *place.key), codePage)->name;
        const std::string line = std::string(spelling) + "=" + encodedValue + "\r\n";
        return spliced(text, place.key->begin, place.key->next, line);
    }
    const std::string line = std::string(key) + "=" + encodedValue + "\r\n";
    if (place.header) {
        // A new key goes after the section's last filled line, so the blank lines that part it
        // from the next section stay where they are.
        const LineSpan& last = place.lastFilled;
        const std::string lineEnd = last.next == last.textEnd ? "\r\n" : "";
        return spliced(text, last.next, last.next, lineEnd + line);
    }
    const bool open = !text.empty() && text.back() != '\n' && text.back() != '\r';
    const std::string header = "[" + std::string(section) + "]\r\n";
    return spliced(text, text.size(), text.size(), (open ? "\r\n" : "") + header + line);
}

IniFile::IniFile(std::string path, Missing missing) : path_(std::move(path)) {
    try {
        ini_ = fileText(path_, missing);
    } catch (const Failure& failure) {
        readFailure_ = failure;
    }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const auto found =
        findKey(ini_.text, inFileText(ini_, section), inFileText(ini_, key), codePageOf(ini_)).key;
    return found ? valueOf(ini_, *found, defaultValue) : std::string(defaultValue);
}

void IniFile::ReadEveryString(std::string_view section, std::string_view key,
                              std::string_view defaultValue,
                              const std::function<bool(const std::string&)>& take) const {
    const CodePage& codePage = codePageOf(ini_);
    const std::string fileSection = inFileText(ini_, section);
    const std::string fileKey = inFileText(ini_, key);
    bool inside = false;
    LineSplitter lines(ini_.text);
    while (const auto line = lines.next()) {
        const std::string_view lineText = textOf(ini_.text, *line);
        if (const auto name = sectionName(lineText, codePage)) {
            inside = equalsIgnoringCase(*name, fileSection);
            continue;
        }
        if (!inside) continue;
        const auto found = keyLine(lineText, codePage);
        if (found && equalsIgnoringCase(found->name, fileKey) &&
            !take(valueOf(ini_, *line, defaultValue))) {
            return;
        }
    }
}

void IniFile::WriteStrings(std::string_view section, const IniKeys& keys) {
    const auto fail = [&](const std::string& reason) {
        return Failure(message::unableToWriteTo(path_), reason);
    };
    if (readFailure_) throw fail(readFailure_->reason());
    IniText ini = ini_;
    const std::string fileSection = inFileText(ini, section);
    for (const auto& [key, value] : keys) {
        ini.text = withKeyWritten(ini.text, fileSection, inFileText(ini, key),
                                  inFileText(ini, value), codePageOf(ini));
    }
    platform::Error error;
    const platform::Replacement replaced = platform::replaceFile(path_, encodeIni(ini), error);
    if (replaced == platform::Replacement::Done) {
        ini_ = std::move(ini);
        return;
    }
    const std::string why = platform::errorText(error);
    if (replaced == platform::Replacement::Refused) throw fail(why);
    // The text known stays the one read: the file holds it again, or nobody knows what it holds.
    throw HeldFileFailure(
        message::unableToWriteTo(path_),
        why + "; " +
            (replaced == platform::Replacement::OldBytesBack ? message::kEarlierContentBack
                                                             : message::kEarlierContentNotBack));
}
