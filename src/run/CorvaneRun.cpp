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
#include "run/NumberForms.h"
#include "run/RequestUrl.h"
#include "run/ResultSteps.h"
#include "run/RunEnd.h"
#include "run/StartupInputs.h"

CorvaneRun::CorvaneRun(std::string folder, std::string title, const MakeRunView& makeView,
                       std::function<bool()> newerRunStarted)
    : folder_(std::move(folder)),
      title_(std::move(title)),
      newerRunStarted_(std::move(newerRunStarted)) {
    view_ = &makeView(*this);
}

void CorvaneRun::FormCreate(const Arguments& arguments) {
    try {
        readStartupInputs(state_, folder_, arguments);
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
        RunQuery(BuildRequestUrl(state_, state_[Field::Ed_pin]));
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

void CorvaneRun::edit(Field field, std::string bytes) {
    state_[field] = std::move(bytes);
}

void CorvaneRun::RunQuery(const std::string& url) {
    resultsWritten_ = false;
    total_ = 0;
    // The log line in the form it has on the wire, so no value can add a line to the file.
    TextList::SaveToFile(filePath("url.txt"), {percentEncodeControls(BuildRequestUrl(state_, ""))});
    try {
        http_.setExtraCaFile(extraCaFilePath());
        fetchReplyFile(http_, url, filePath(kReplyFileName));
        view_->setScreenCursor(ScreenCursor::HourGlass);
        readThenClose();
    } catch (const std::exception& failure) {
        // The result files say only "no"; standard error keeps the reason for whoever looks.
        reportOnStandardError(title_, std::string("query failed: ") + failure.what());
        failureStep(folder_);
    }
    resultsWritten_ = true;
}

std::string CorvaneRun::extraCaFilePath() const {
    const std::string& name = state_.caFileName;
    if (!state_.useTls || name.empty()) return "";
    if (!extractFilePath(name).empty()) {
        throw TransferFailure("RPCCAFILE names no file of the program's folder: " + name);
    }
    return filePath(name);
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
        if (readReply(path, xml_, list_, total_, platform::userDecimalSymbol()) ==
            ReadingEnd::NoRecords) {
            noRecordsStep(folder_, state_[Field::ED_CARD],
                          generalNumberForm(total_, platform::userDecimalSymbol()));
            // The close waits for the end of the query.
            closeRequested_ = true;
        }
    } catch (...) {
        readingFailure = std::current_exception();
    }
    showTotalThenHandOver();
    if (readingFailure) std::rethrow_exception(readingFailure);
}

// However the reading ended: the total on show, the reply file gone, the cursor back, con "ok".
void CorvaneRun::showTotalThenHandOver() {
    labelamt_ = generalNumberForm(total_, platform::userDecimalSymbol());
    if (!list_.rows.empty()) state_[Field::Ed_Sum] = wholeNumberForm(total_);
    deleteFile(filePath(kReplyFileName));
    view_->setScreenCursor(ScreenCursor::Default);
    closingStep(folder_, state_[Field::ED_CARD], state_[Field::Ed_Sum]);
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
