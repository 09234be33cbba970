#pragma once
// Small text helpers for protocol and file names, which are ASCII whatever the code page.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

// Equal but for the case of the letters A to Z.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Without the spaces and tabs around it.
std::string_view trimBlanks(std::string_view text);

// Without the characters of codes 0 to 32 around it.
std::string_view trim(std::string_view text);

// Whether the text holds a control byte (0x00 to 0x1F or 0x7F).
bool containsControlByte(std::string_view text);

// Control bytes (0x00 to 0x1F and 0x7F) as "%" and two upper-case hexadecimal digits, so that no
// value can end a line or forge one; every other byte stays as it is.
std::string percentEncodeControls(std::string_view text);

// One line of printable text for a report or a log: line breaks become spaces, every other
// control byte is percent-encoded as above.
std::string printableLine(std::string_view text);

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
