#include "run/CorvaneRun.h"

#include <exception>
#include <utility>

#include "files/Files.h"
#include "files/TextList.h"
#include "platform/AsciiText.h"
#include "platform/Failure.h"
#include "platform/Platform.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "run/RequestUrl.h"
#include "run/ResultSteps.h"
#include "run/RunEnd.h"
#include "run/StartupInputs.h"

CorvaneRun::CorvaneRun(std::string folder, std::string title, std::function<bool()> newerRunStarted)
    : folder_(std::move(folder)),
      title_(std::move(title)),
      newerRunStarted_(std::move(newerRunStarted)) {}

void CorvaneRun::FormCreate(const Arguments& arguments) {
    try {
        readStartupInputs(state, folder_, arguments);
    } catch (const std::exception& failure) {
        report(failure.what());
    }
    view_->showState();
}

void CorvaneRun::FormShow() {
    if (std::exchange(shown_, true)) return;
    SpeedButton1Click();
}

void CorvaneRun::SpeedButton1Click() {
    std::optional<std::string> failure;
    try {
        RunQuery(BuildRequestUrl(state, state[Field::Ed_pin]));
    } catch (const std::exception& caught) {
        failure = caught.what();
    }
    view_->showState();
    // A close the query asked for is carried out also when a failure leaves it.
    if (!failure || std::exchange(closeRequested_, false)) FormClose();
    closeRequested_ = false;
    if (failure) handlerFailed(*failure);
}

void CorvaneRun::FormClose() {
    if (!resultsWritten_) {
        endApplication(1);
        return;
    }
    if (leftToNewerRun()) return;
    try {
        writeEndMarker(folder_);
        // A newer run that started while END.TXT was written must not find this run's.
        if (leftToNewerRun()) {
            deleteFile(filePath("END.TXT"));
            return;
        }
        endApplication(0);
    } catch (const std::exception& failure) {
        handlerFailed(failure.what());
    }
}

void CorvaneRun::RunQuery(const std::string& url) {
    resultsWritten_ = false;
    Total = 0;
    // The log line in the form it has on the wire, so no value can add a line to the file.
    TextList::SaveToFile(filePath("url.txt"), {percentEncodeControls(BuildRequestUrl(state, ""))});
    try {
        fetchReplyFile(IdHTTP1, url, filePath(kReplyFileName));
        view_->setScreenCursor(ScreenCursor::HourGlass);
        readThenClose();
    } catch (const std::exception& failure) {
        // The result files say only "no"; standard error keeps the reason for whoever looks.
        reportOnStandardError(title_, std::string("query failed: ") + failure.what());
        failureStep(*this);
    }
    resultsWritten_ = true;
}

// The closing step runs once however the reading ends; its own failure takes the place of the
// reading's.
void CorvaneRun::readThenClose() {
    std::exception_ptr readingFailure;
    try {
        const std::string path = filePath(kReplyFileName);
        if (!fileExists(path)) {
            view_->setScreenCursor(ScreenCursor::Default);
            throw Failure("Can't locate the *headlines* file?!");
        }
        if (readReply(path, XMLDoc, lv, Total, platform::userDecimalSymbol()) ==
            ReadingEnd::NoRecords) {
            noRecordsStep(*this);
        }
    } catch (...) {
        readingFailure = std::current_exception();
    }
    closingStep(*this);
    if (readingFailure) std::rethrow_exception(readingFailure);
}

void CorvaneRun::report(const std::string& message) {
    const std::string text = errorReportText(message);
    reportOnStandardError(title_, text);
    if (view_->personPresent()) view_->showErrorBox(title_, text);
}

void CorvaneRun::handlerFailed(const std::string& message) {
    report(message);
    if (!view_->personPresent()) endApplication(1);
}

bool CorvaneRun::leftToNewerRun() {
    if (!newerRunStarted_()) return false;
    reportOnStandardError(title_, kNewerRunTookOver);
    endApplication(1);
    return true;
}

void CorvaneRun::endApplication(int exitCode) {
    if (exitCode_) return;
    exitCode_ = exitCode;
    view_->endMessageLoop(exitCode);
}
