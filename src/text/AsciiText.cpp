#include "text/AsciiText.h"

#include <algorithm>
#include <cstring>

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isDigits(std::string_view text, int base) {
    const auto isDigit = [base](char c) {
        const char lower = asciiLower(c);
        return isAsciiDigit(c) || (base == 16 && lower >= 'a' && lower <= 'f');
    };
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

std::string_view trimEndAny(std::string_view text, std::string_view blanks) {
    return text.substr(0, text.find_last_not_of(blanks) + 1);
}

std::string_view trimAny(std::string_view text, std::string_view blanks) {
    return trimWhere(text, [blanks](char c) { return blanks.find(c) != std::string_view::npos; });
}

std::string_view trimBlanks(std::string_view text) {
    return trimAny(text, " \t");
}

std::string_view trim(std::string_view text) {
    return trimWhere(text, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

namespace {

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

bool containsControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isControlByte);
}

std::string percentEncodeControls(std::string_view text, std::string_view alsoEncoded) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isControlByte(c) || alsoEncoded.find(c) != std::string_view::npos) {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0xF];
        } else {
            result += c;
        }
    }
    return result;
}

size_t LineSplitter::nextOf(char c, size_t from) const {
    const void* found = std::memchr(text_.data() + from, c, text_.size() - from);
    return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text_.data())
                            : text_.size();
}

std::optional<LineSpan> LineSplitter::next() {
    if (at_ >= text_.size()) return std::nullopt;
    // A line end found before stays the next one until the lines reach it.
    if (!searched_ || lf_ < at_) lf_ = nextOf('\n', at_);
    if (!searched_ || cr_ < at_) cr_ = nextOf('\r', at_);
    searched_ = true;
    const size_t stop = std::min(lf_, cr_);
    const bool crLf = stop == cr_ && stop + 1 == lf_;
    const LineSpan line{at_, stop, std::min(text_.size(), stop + (crLf ? 2 : 1))};
    at_ = line.next;
    return line;
}
