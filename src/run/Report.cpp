#include "run/Report.h"

#include <algorithm>
#include <cstdio>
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

std::vector<PinPlace> pinPlaces(std::string_view text, std::string_view pin) {
    std::vector<PinPlace> places;
    if (pin.empty()) return places;
    const bool everywhere = pin.size() >= kPinMaskedEverywhere;
    for (size_t at = text.find(pin); at != std::string_view::npos; at = text.find(pin, at + 1)) {
        if (!places.empty() && at < places.back().end) continue;
        const size_t end = at + pin.size();
        const bool alone = (at == 0 || !isLetterOrDigit(text[at - 1])) &&
                           (end == text.size() || !isLetterOrDigit(text[end]));
        if (everywhere || alone) places.push_back({at, end});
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

// A quote the system cut short may end in the start of the PIN.
void hideCutPin(std::string& quoted, std::string_view pin) {
    if (pin.size() < kPinMaskedEverywhere) return;
    for (size_t length = pin.size() - 1; length >= 2; --length) {
        if (quoted.ends_with(pin.substr(0, length))) {
            quoted.replace(quoted.size() - length, length, kPinMask);
            return;
        }
    }
}

}  // namespace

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
