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
            title += at > 0 && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return title;
}
