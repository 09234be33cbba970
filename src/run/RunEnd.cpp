#include "run/RunEnd.h"

#include <cstdio>

#include "files/Files.h"
#include "files/TextList.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"

void writeEndMarker(const std::string& folder) {
    TextList::SaveToFile(folder + "END.TXT", {});
}

void removeEndMarker(const std::string& folder) {
    deleteFile(folder + "END.TXT");
}

namespace {

bool isLetterOrDigit(char c) {
    const char lower = asciiLower(c);
    return isAsciiDigit(c) || (lower >= 'a' && lower <= 'z');
}

}  // namespace

std::string withPinMasked(std::string_view text, std::string_view pin) {
    if (pin.empty()) return std::string(text);
    const bool everywhere = pin.size() >= kPinMaskedEverywhere;
    std::string masked;
    size_t from = 0;
    for (size_t at = text.find(pin); at != std::string_view::npos; at = text.find(pin, at + 1)) {
        if (at < from) continue;
        const size_t end = at + pin.size();
        const bool alone = (at == 0 || !isLetterOrDigit(text[at - 1])) &&
                           (end == text.size() || !isLetterOrDigit(text[end]));
        if (!everywhere && !alone) continue;
        masked.append(text.substr(from, at - from)).append(kPinMask);
        from = end;
    }
    return masked.append(text.substr(from));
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
    // C's standard error, unbuffered: the line goes out in one write, and a run that reports
    // nothing never sets up the C++ streams. A report that cannot be written is dropped.
    const std::string line = printableLine(title) + ": " + printableLine(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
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
