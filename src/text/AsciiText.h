#pragma once
// Small text helpers for protocol and file names, which are ASCII whatever the code page. Each
// idea once: where the program needs a variant (which bytes are blanks, which end a line), the
// variant is named where it is used and says why it differs.
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The letters A to Z in lower case; every other byte as it is.
char asciiLower(char c);

// Equal but for the case of the letters A to Z.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Whether the byte is one of the digits 0 to 9.
bool isAsciiDigit(char c);

// Whether the text is not empty and every byte of it a digit of the base, 10 or 16 (0 to 9, a to
// f in either case).
bool isDigits(std::string_view text, int base = 10);

// Without the bytes around it that `drops` holds for.
template <typename Drops>
std::string_view trimWhere(std::string_view text, Drops drops) {
    while (!text.empty() && drops(text.front())) text.remove_prefix(1);
    while (!text.empty() && drops(text.back())) text.remove_suffix(1);
    return text;
}

// Without the bytes of `blanks` around it; without those at its end alone.
std::string_view trimAny(std::string_view text, std::string_view blanks);
std::string_view trimEndAny(std::string_view text, std::string_view blanks);

// Without the spaces and tabs around it (a header's name and value in HTTP).
std::string_view trimBlanks(std::string_view text);

// Without the characters of codes 0 to 32 around it (text-list files).
std::string_view trim(std::string_view text);

// Whether the text holds a control byte (0x00 to 0x1F or 0x7F).
bool containsControlByte(std::string_view text);

// Control bytes (0x00 to 0x1F and 0x7F) and the bytes of `alsoEncoded` as "%" and two upper-case
// hexadecimal digits, so that no value can end a line or forge one; every other byte stays as it
// is.
std::string percentEncodeControls(std::string_view text, std::string_view alsoEncoded = {});

// Where a line lies in a text: its first byte, the end of its text, and the start of the next
// line (the text's end for a last line without a line end).
struct LineSpan {
    size_t begin = 0;
    size_t textEnd = 0;
    size_t next = 0;
};

// The lines of a text, where a line ends at CR LF, a lone CR or a lone LF (the text-list and
// profile files' rule). Each search for a line end starts where the last one left off, so a text
// of any size is split in one pass. The text must outlive the splitter.
class LineSplitter {
  public:
    explicit LineSplitter(std::string_view text) : text_(text) {}
    // The next line; nothing after the last one. A line end at the text's end starts no line.
    std::optional<LineSpan> next();

  private:
    size_t nextOf(char c, size_t from) const;

    std::string_view text_;
    size_t at_ = 0;
    size_t lf_ = 0;
    size_t cr_ = 0;
    bool searched_ = false;
};

// The whole text read as a number in the base, leading zeros allowed; nothing when any of it is
// no digit or the number does not fit the type.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
