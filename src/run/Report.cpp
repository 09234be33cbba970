#include "run/Report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/CodePage.h"
#include "text/AsciiText.h"
#include "text/Failure.h"

namespace {

bool isLetterOrDigit(char c) {
    const char lower = asciiLower(c);
    return isAsciiDigit(c) || (lower >= 'a' && lower <= 'z');
}

// Where the mask stands in for the PIN: [begin, end) of the text.
struct PinPlace {
    size_t begin, end;
};

// The value of the two hexadecimal digits at `at`, if there are two.
std::optional<unsigned char> hexByteAt(std::string_view text, size_t at) {
    if (at + 2 > text.size() || !isDigits(text.substr(at, 2), 16)) return std::nullopt;
    return parseNumber<unsigned char>(text.substr(at, 2), 16);
}

// The forms a report may hold the PIN's bytes in: as they are or each percent-encoded (a URL's
// form, which a server may echo), with a line end between two of them (a reply that breaks a
// line inside the PIN, the parser's texts); or as a dump of "0xHH" items apart by spaces, the
// parser's dump of bytes it cannot read.
enum class PinForm { Bytes, Dump };

// How many of the PIN's first bytes the text holds in the form from `at`, and where they end.
struct PinMatch {
    size_t bytes = 0;
    size_t end = 0;
};

PinMatch matchPin(std::string_view text, size_t at, std::string_view pin, PinForm form) {
    PinMatch match{0, at};
    for (size_t position = at; match.bytes < pin.size(); ++match.bytes) {
        const auto byte = static_cast<unsigned char>(pin[match.bytes]);
        if (match.bytes > 0 && form == PinForm::Dump) {
            if (position >= text.size() || text[position] != ' ') break;
            ++position;
        } else if (match.bytes > 0) {
            if (text.substr(position).starts_with("\r\n")) {
                position += 2;
            } else if (position < text.size() &&
                       (text[position] == '\r' || text[position] == '\n')) {
                ++position;
            }
        }
        if (form == PinForm::Dump) {
            if (!text.substr(position).starts_with("0x") || hexByteAt(text, position + 2) != byte)
                break;
            position += 4;
        } else if (position < text.size() && text[position] == pin[match.bytes]) {
            position += 1;
        } else if (position < text.size() && text[position] == '%' &&
                   hexByteAt(text, position + 1) == byte) {
            position += 3;
        } else {
            break;
        }
        match.end = position;
    }
    return match;
}

// A dump is the parser's quote of a few bytes, cut where it ends: the PIN's start at its end
// is the start of a PIN the parser cut.
bool endsADump(std::string_view text, size_t end) {
    return !text.substr(end).starts_with(" 0x");
}

std::vector<PinPlace> pinPlaces(std::string_view text, std::string_view pin) {
    std::vector<PinPlace> places;
    if (pin.empty()) return places;
    const bool everywhere = pin.size() >= kPinMaskedEverywhere;
    for (size_t at = 0; at < text.size(); ++at) {
        if (!places.empty() && at < places.back().end) continue;
        for (const PinForm form : {PinForm::Bytes, PinForm::Dump}) {
            const PinMatch match = matchPin(text, at, pin, form);
            const bool whole = match.bytes == pin.size();
            const bool cutDump = form == PinForm::Dump && everywhere && match.bytes >= 2 &&
                                 endsADump(text, match.end);
            const bool alone = (at == 0 || !isLetterOrDigit(text[at - 1])) &&
                               (match.end == text.size() || !isLetterOrDigit(text[match.end]));
            if ((whole && (everywhere || alone)) || cutDump) {
                places.push_back({at, match.end});
                break;
            }
        }
    }
    return places;
}

// The text from `from` to `to` with the places in it masked; `next` is the first place not yet
// passed, and moves on.
std::string maskedPart(std::string_view text, size_t from, size_t to,
                       const std::vector<PinPlace>& places, size_t& next) {
    std::string masked;
    for (; next < places.size() && places[next].end <= to; ++next) {
        masked.append(text.substr(from, places[next].begin - from)).append(kPinMask);
        from = places[next].end;
    }
    return masked.append(text.substr(from, to - from));
}

// A quote the system cut short may end in the start of the PIN, in any of its forms.
void hideCutPin(std::string& quoted, std::string_view pin) {
    if (pin.size() < kPinMaskedEverywhere) return;
    // No form takes more than five bytes a byte of the PIN ("0xHH " and "%HH\r\n").
    for (size_t at = quoted.size() - std::min(quoted.size(), 5 * pin.size()); at < quoted.size();
         ++at) {
        for (const PinForm form : {PinForm::Bytes, PinForm::Dump}) {
            const PinMatch match = matchPin(quoted, at, pin, form);
            if (match.bytes >= 2 && match.end == quoted.size()) {
                quoted.replace(at, match.end - at, kPinMask);
                return;
            }
        }
    }
}

// The length of the well-formed UTF-8 sequence the text starts with, and its character; 0 where
// none starts there (overlong forms and surrogates included, as a strict decoder has it).
size_t utf8Sequence(std::string_view text, char32_t& character) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead < 0x80) {
        character = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || text.size() < length) return 0;
    char32_t value = lead & (0x7F >> length);
    for (size_t at = 1; at < length; ++at) {
        const auto next = static_cast<unsigned char>(text[at]);
        if (next < (at == 1 ? low : 0x80) || next > (at == 1 ? high : 0xBF)) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    character = value;
    return length;
}

// The characters that act on a console or end a line for some reader: C0 and C1 controls, DEL,
// and Unicode's line and paragraph separators.
bool isControlCharacter(char32_t character) {
    return character < 0x20 || (character >= 0x7F && character <= 0x9F) || character == 0x2028 ||
           character == 0x2029;
}

// Whether a byte of 0x80 or more that stands alone in the code page's text is a control: its
// character a C1 control, or, where the code page gives it none, a byte of C1's range, which is
// where a console would take it for one.
bool isControlAlone(unsigned char byte, const CodePage& codePage) {
    std::string character;
    try {
        character = codePage.toUtf8(std::string(1, static_cast<char>(byte)));
    } catch (const Failure&) {
    }
    char32_t value = 0;
    const bool known =
        !character.empty() && utf8Sequence(character, value) == character.size() && value != 0xFFFD;
    return known ? isControlCharacter(value) : byte <= 0x9F;
}

void appendPercentEncoded(std::string& text, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += '%';
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
}

}  // namespace

std::string percentEncodeControlCharacters(std::string_view text, std::string_view alsoEncoded,
                                           const CodePage& codePage) {
    std::array<signed char, 256> alone{};  // 1 a control, -1 none, 0 not yet asked
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        char32_t character = 0;
        const size_t sequence = byte < 0x80 ? 1 : utf8Sequence(text.substr(at), character);
        size_t length = 1;
        bool encoded = false;
        if (byte < 0x80) {
            encoded = isControlCharacter(byte) || alsoEncoded.find(text[at]) != std::string::npos;
        } else if (codePage.isLeadByte(byte) && at + 1 < text.size() &&
                   static_cast<unsigned char>(text[at + 1]) >= 0x40) {
            length = 2;  // a double-byte character, whatever its bytes look like in UTF-8
        } else if (sequence > 1 && isControlCharacter(character)) {
            // The parser's texts are UTF-8 whatever the code page.
            length = sequence;
            encoded = true;
        } else if (codePage.isUtf8()) {
            length = std::max<size_t>(sequence, 1);
            encoded = sequence == 0 && byte <= 0x9F;
        } else {
            if (alone[byte] == 0) alone[byte] = isControlAlone(byte, codePage) ? 1 : -1;
            encoded = alone[byte] == 1;
        }
        if (encoded) {
            appendPercentEncoded(result, text.substr(at, length));
        } else {
            result.append(text.substr(at, length));
        }
        at += length;
    }
    return result;
}

std::string printableLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return percentEncodeControlCharacters(line);
}

std::string withPinMasked(std::string_view text, std::string_view pin, const Quotes& quotes) {
    const std::vector<PinPlace> places = pinPlaces(text, pin);
    std::string shown;
    size_t from = 0;
    size_t next = 0;
    for (const Quote& quote : quotes) {
        // A quote takes in the whole of a PIN that stands across its edges.
        size_t begin = std::max(from, std::min(quote.at, text.size()));
        size_t end = std::min(begin + quote.size, text.size());
        for (const PinPlace& place : places) {
            if (place.begin < begin && begin < place.end) begin = std::max(from, place.begin);
            if (place.begin < end && end < place.end) end = place.end;
        }
        shown += maskedPart(text, from, begin, places, next);
        std::string quoted = maskedPart(text, begin, end, places, next);
        if (quote.cutAlready) hideCutPin(quoted, pin);
        if (quoted.size() > quote.limit) quoted.resize(quote.limit);
        shown += quoted;
        from = end;
    }
    return shown + maskedPart(text, from, text.size(), places, next);
}

std::string errorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

std::string reasonInBrackets(const std::exception& failure) {
    const std::string reason = reasonOf(failure);
    if (reason.empty() || std::string_view(failure.what()).ends_with(reason)) return {};
    return " (" + reason + ")";
}

void reportOnStandardError(std::string_view title, std::string_view message) {
    // C's standard error: the line goes out in one write, and a run that reports nothing never
    // sets up the C++ streams. Windows' C runtime buffers a standard error that is no console, so
    // the line is flushed: it must be out before anything waits (a box, the folder of a run that
    // is then ended). A report that cannot be written is dropped.
    const std::string line = printableLine(title) + ": " + printableLine(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string applicationTitle(std::string_view programName, const CodePage& codePage) {
    std::string title;
    for (size_t at = 0; at < programName.size() && programName[at] != '.'; ++at) {
        const char c = programName[at];
        // A double-byte character stays whole, whatever its second byte looks like.
        if (codePage.isLeadByte(static_cast<unsigned char>(c)) && at + 1 < programName.size()) {
            title.append({c, programName[++at]});
        } else {
            title += at > 0 ? asciiLower(c) : c;
        }
    }
    return title;
}
