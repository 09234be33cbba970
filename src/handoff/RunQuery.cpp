/*
 * Runs one query from the saved request URL through fetching and reading to the closing step, and
 * closes the window after it. A failure in fetching, reading or closing ends in failureStep, which
 * therefore writes last.
 */
#include "handoff/RunQuery.h"

#include <exception>

#include "handoff/ResultSteps.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "query/RequestUrl.h"
#include "shell/CodePage.h"
#include "shell/TextList.h"

namespace {

// The closing step runs once however the reading ends; its own failure takes the place of the
// reading's.
void readThenClose(RunWindow& window) {
    std::exception_ptr readingFailure;
    try {
        // noRecordsStep stands inside the try as well, so its failure too is held back until
        // closingStep has run.
        if (readReply(window, userDecimalSymbol()) == ReadingEnd::NoRecords) noRecordsStep(window);
    } catch (...) {
        readingFailure = std::current_exception();
    }
    closingStep(window);
    // Sends the run on to failureStep, which replaces the "ok" closingStep has just written with
    // "no".
    if (readingFailure) std::rethrow_exception(readingFailure);
}

}  // namespace

void RunQuery(RunWindow& window, const std::string& url) {
    window.Total = 0;
    TextList::SaveToFile(window.filePath("url.txt"), {BuildRequestUrl(window, "")});
    try {
        fetchReplyFile(window, url);
        window.setScreenCursor(ScreenCursor::HourGlass);
        readThenClose(window);
    } catch (...) {
        failureStep(window);
    }
}

void runQueryThenClose(RunWindow& window) {
    const std::string url = BuildRequestUrl(window, window.text(Field::Ed_pin));
    try {
        RunQuery(window, url);
    } catch (...) {
        // After a failure the window closes only if the query asked for it; after a normal end it
        // closes either way.
        if (window.takeCloseRequest()) window.closeWindow();
        throw;
    }
    window.takeCloseRequest();
    window.closeWindow();
}
