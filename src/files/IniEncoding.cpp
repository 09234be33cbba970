#include "files/IniEncoding.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

std::string_view markOf(IniEncoding encoding) {
    switch (encoding) {
        case IniEncoding::Utf8:
            return kUtf8Mark;
        case IniEncoding::Utf16Le:
            return kUtf16LeMark;
        case IniEncoding::Utf16Be:
            return kUtf16BeMark;
        case IniEncoding::SystemCodePage:
            break;
    }
    return {};
}

// A lone surrogate is encoded like any other code below 0x10000: 0xD800 becomes ED A0 80, which
// nextUtf8 reads back as 0xD800.
void appendUtf8(std::string& out, char32_t code) {
    const auto byte = [&](char32_t bits) { out += static_cast<char>(bits); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | code >> 6);
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | code >> 12);
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | code >> 18);
        byte(0x80 | (code >> 12 & 0x3F));
        byte(0x80 | (code >> 6 & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

// The code point at `at` and the number of its bytes; a byte that starts no well-formed
// sequence is U+FFFD on its own. Surrogates in their three-byte form are taken as they stand.
std::pair<char32_t, size_t> nextUtf8(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    // Bytes 0x80 to 0xC1 get length 0: they are continuation bytes, or leads that could only spell
    // a code below 0x80 in two bytes.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return {kReplacement, 1};
    // The mask keeps the lead's own code bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2
    // 82 AC the code grows from 0x2 to 0x82 to 0x20AC.
    char32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {kReplacement, 1};
        code = code << 6 | (byte(i) & 0x3F);
    }
    // The least code that needs each length, indexed by the length. It refuses overlong forms: E0
    // 80 AF gives 0x2F, below 0x800, so its first byte alone becomes U+FFFD.
    constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF) return {kReplacement, 1};
    return {code, length};
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unit = [&](size_t at) -> char16_t {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::string text;
    text.reserve(bytes.size());
    const size_t end = bytes.size() & ~size_t{1};
    for (size_t at = 0; at < end; at += 2) {
        char32_t code = unit(at);
        // A high surrogate joins the low one behind it: D83D DE00 gives 0x10000 + 0xF600 =
        // 0x1F600, and the extra step skips the second unit. Without a low one it stands alone,
        // and the next unit is read in its own turn.
        if (code >= 0xD800 && code < 0xDC00 && at + 2 < end) {
            const char16_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10 | (low - 0xDC00));
                at += 2;
            }
        }
        appendUtf8(text, code);
    }
    return text;
}

void appendUtf16(std::string& bytes, std::string_view text, bool bigEndian) {
    // Twice the text is enough: one byte gives at most one unit of two bytes, and a four-byte
    // sequence gives two units.
    bytes.reserve(bytes.size() + text.size() * 2);
    const auto unit = [&](char32_t value) {
        const auto high = static_cast<char>(value >> 8);
        const auto low = static_cast<char>(value & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    for (size_t at = 0; at < text.size();) {
        const auto [code, length] = nextUtf8(text, at);
        at += length;
        if (code < 0x10000) {
            unit(code);
        } else {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
    }
}

}  // namespace

IniText decodeIni(std::string bytes) {
    const std::string_view view(bytes);
    if (view.starts_with(kUtf8Mark)) {
        // After this cut the view still has the old length and must not be used.
        bytes.erase(0, kUtf8Mark.size());
        return {IniEncoding::Utf8, std::move(bytes)};
    }
    if (view.starts_with(kUtf16LeMark)) {
        return {IniEncoding::Utf16Le, utf16ToUtf8(view.substr(kUtf16LeMark.size()), false)};
    }
    if (view.starts_with(kUtf16BeMark)) {
        return {IniEncoding::Utf16Be, utf16ToUtf8(view.substr(kUtf16BeMark.size()), true)};
    }
    return {IniEncoding::SystemCodePage, std::move(bytes)};
}

std::string encodeIni(const IniText& ini) {
    std::string bytes(markOf(ini.encoding));
    if (ini.encoding == IniEncoding::Utf16Le || ini.encoding == IniEncoding::Utf16Be) {
        appendUtf16(bytes, ini.text, ini.encoding == IniEncoding::Utf16Be);
    } else {
        bytes += ini.text;
    }
    return bytes;
}
