#include "run/RunEnd.h"

#include <iostream>

#include "files/Files.h"
#include "files/TextList.h"
#include "platform/AsciiText.h"

void writeEndMarker(const std::string& folder) {
    TextList::SaveToFile(folder + "END.TXT", {});
}

void removeEndMarker(const std::string& folder) {
    removeFileIfPresent(folder + "END.TXT");
}

std::string errorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

void reportOnStandardError(std::string_view title, std::string_view message) {
    std::cerr << printableLine(title) << ": " << printableLine(message) << std::endl;
    // A report that cannot be written is dropped: standard error never changes a run.
    std::cerr.clear();
}

std::string applicationTitle(std::string_view programPath) {
    std::string_view name = programPath.substr(programPath.find_last_of("/\\") + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
    }
    return title;
}
