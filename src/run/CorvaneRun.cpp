#include "run/CorvaneRun.h"

#include <exception>
#include <utility>

#include "files/Files.h"
#include "files/TextList.h"
#include "platform/AsciiText.h"
#include "platform/Failure.h"
#include "platform/Locale.h"
#include "platform/Messages.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "run/NumberForms.h"
#include "run/RequestUrl.h"
#include "run/ResultSteps.h"
#include "run/RunEnd.h"
#include "run/RunLog.h"
#include "run/StartupInputs.h"

CorvaneRun::CorvaneRun(std::string folder, std::string title, const MakeRunView& makeView,
                       QueryTransport transport, std::function<bool()> newerRunStarted)
    : folder_(std::move(folder)),
      title_(std::move(title)),
      newerRunStarted_(std::move(newerRunStarted)),
      http_(std::move(transport.connect)),
      readingTimeLimit_(transport.readingTimeLimit) {
    view_ = &makeView(*this);
}

void CorvaneRun::FormCreate(const Arguments& arguments) {
    try {
        readStartupInputs(state_, folder_, arguments);
    } catch (const std::exception& failure) {
        report(failure);
    }
    if (!state_.settingsUnread.empty()) {
        settingsReport_ = reported(errorReportText(state_.settingsUnread + "; the defaults stand"));
    }
    view_->showState();
}

void CorvaneRun::FormShow() {
    if (std::exchange(shown_, true)) return;
    SpeedButton1Click();
}

void CorvaneRun::SpeedButton1Click() {
    std::optional<Failure> failure;
    try {
        RunQuery(BuildRequestUrl(state_, state_[Field::Ed_pin]));
    } catch (const std::exception& caught) {
        failure.emplace(messageOf(caught), reasonOf(caught), quotesOf(caught));
    }
    view_->showState();
    const bool closeRequested = std::exchange(closeRequested_, false);
    if (!failure) {
        FormClose();
        return;
    }
    outcome_.outcome = Outcome::Failure;
    report(*failure);
    // A close the query asked for is carried out also when a failure leaves it; where nobody can
    // use the window, the run ends.
    if (closeRequested || !personPresent()) finish(1);
}

void CorvaneRun::FormClose() {
    finish(resultsWritten_ ? 0 : 1);
}

void CorvaneRun::finish(int exitCode) {
    if (exitCode_) return;
    if (exitCode == 0) exitCode = exitCodeBesideNewerRuns();
    // A caller may end the process as soon as END.TXT is there: the line goes out before it, with
    // the exit code END.TXT stands for.
    logOutcome(exitCode);
    if (exitCode == 0) {
        try {
            writeEndMarker(folder_);
        } catch (const std::exception& failure) {
            report(failure);
            // A person may close the window again once the folder is mended.
            if (personPresent()) return;
            exitCode = 1;
        }
    }
    // A newer run that started while END.TXT was written must not find this run's.
    if (exitCode == 0) {
        exitCode = exitCodeBesideNewerRuns();
        if (exitCode != 0) removeFile("END.TXT");
    }
    // The code the process returns after all: a second line where it is not the first one's.
    logOutcome(exitCode);
    exitCode_ = exitCode;
    view_->endMessageLoop(exitCode);
}

void CorvaneRun::logOutcome(int exitCode) {
    if (!state_.logWanted || loggedExitCode_ == exitCode) return;
    loggedExitCode_ = exitCode;
    RunOutcome line = outcome_;
    line.exitCode = exitCode;
    // Settings that could not be read explain whatever their defaults led to.
    if (!settingsReport_.empty()) {
        line.reason = settingsReport_ + (line.reason.empty() ? "" : " " + line.reason);
    }
    logRun(folder_, title_, line, true);
}

bool CorvaneRun::personPresent() {
    return !state_.unattended && view_->personPresent();
}

void CorvaneRun::edit(Field field, std::string bytes) {
    state_[field] = std::move(bytes);
}

void CorvaneRun::RunQuery(const std::string& url) {
    resultsWritten_ = false;
    // A query again from a window kept open: its end is another line.
    loggedExitCode_.reset();
    total_ = 0;
    outcome_ = outcomeFor(state_);
    // The log line in the form it has on the wire, so no value can add a line to the file.
    TextList::SaveToFile(filePath("url.txt"), {percentEncodeControls(BuildRequestUrl(state_, ""))});
    try {
        http_.setExtraCaFile(extraCaFilePath());
        fetchReplyFile(http_, url, filePath(kReplyFileName));
        view_->setScreenCursor(ScreenCursor::HourGlass);
        readReplyThenHandOver();
    } catch (const std::exception& failure) {
        // The result files say only "no"; standard error and the log keep the reason.
        outcome_.outcome = Outcome::Failure;
        const std::string head = "query failed: ";
        outcome_.reason = reported(head + messageOf(failure) + reasonInBrackets(failure),
                                   quotesOf(failure, head.size()));
        failureStep(folder_);
        noteHandedOver("no", "0");
    }
    resultsWritten_ = true;
}

std::string CorvaneRun::extraCaFilePath() const {
    checkTlsSettings(state_);
    const std::string& name = state_.caFileName;
    if (name.empty()) return "";
    // Windows' file functions take a slash for a separator too.
    if (!extractFilePath(name).empty() || name.find('/') != std::string::npos) {
        throw TransferFailure("RPCCAFILE names no file of the program's folder: " + name);
    }
    return filePath(name);
}

// The closing step runs once however the reading ends; its own failure takes the place of the
// reading's.
void CorvaneRun::readReplyThenHandOver() {
    // The user's decimal symbol, taken from the locale once for the reading and the total.
    const char decimalSymbol = platform::userDecimalSymbol();
    std::exception_ptr readingFailure;
    try {
        const std::string path = filePath(kReplyFileName);
        if (!fileExists(path)) {
            view_->setScreenCursor(ScreenCursor::Default);
            throw Failure("Can't locate the *headlines* file?!");
        }
        if (readReply(path, xml_, list_, total_, decimalSymbol, readingTimeLimit_) ==
            ReadingEnd::NoRecords) {
            outcome_.outcome = Outcome::NoRecords;
            const std::string amount = generalNumberForm(total_, decimalSymbol);
            noRecordsStep(folder_, state_[Field::ED_CARD], amount);
            noteHandedOver("no", amount);
            // The close waits for the end of the query.
            closeRequested_ = true;
        } else {
            outcome_.outcome = Outcome::Records;
            outcome_.records = list_.rows.size();
        }
    } catch (const std::exception&) {
        // A reading that failed, out of memory perhaps, gives its document back before the steps
        // that hand the outcome over need memory of their own.
        xml_.release();
        readingFailure = std::current_exception();
    }
    showTotalThenHandOver(decimalSymbol);
    if (readingFailure) std::rethrow_exception(readingFailure);
}

// However the reading ended: the total on show, the reply file gone, the cursor back, con "ok".
void CorvaneRun::showTotalThenHandOver(char decimalSymbol) {
    labelamt_ = generalNumberForm(total_, decimalSymbol);
    if (!list_.rows.empty()) state_[Field::Ed_Sum] = wholeNumberForm(total_);
    removeFile(kReplyFileName);
    view_->setScreenCursor(ScreenCursor::Default);
    outcome_.total = labelamt_;
    closingStep(folder_, state_[Field::ED_CARD], state_[Field::Ed_Sum]);
    noteHandedOver("ok", state_[Field::Ed_Sum]);
}

void CorvaneRun::noteHandedOver(const std::string& con, const std::string& amt) {
    outcome_.con = con;
    outcome_.amt = amt;
}

void CorvaneRun::removeFile(const std::string& name) {
    try {
        deleteFile(filePath(name));
    } catch (const std::exception& failure) {
        reported(failure.what());
    }
}

void CorvaneRun::report(const std::exception& failure) {
    const std::string text = errorReportText(messageOf(failure));
    const Quotes quotes = quotesOf(failure);
    outcome_.reason = reported(text + reasonInBrackets(failure), quotes);
    if (personPresent()) {
        view_->showErrorBox(title_, withPinMasked(text, state_[Field::Ed_pin], quotes));
    }
}

std::string CorvaneRun::reported(const std::string& text, const Quotes& quotes) const {
    std::string masked = withPinMasked(text, state_[Field::Ed_pin], quotes);
    reportOnStandardError(title_, masked);
    return masked;
}

int CorvaneRun::exitCodeBesideNewerRuns() {
    try {
        if (!newerRunStarted_()) return 0;
    } catch (const std::exception& failure) {
        // Not knowing, the run cannot tell END.TXT is its own to write.
        report(failure);
        return 1;
    }
    // The log tells why the run's own outcome is not the one the folder hands back.
    outcome_.reason = reported(errorReportText(message::kNewerRunTookOver));
    return 1;
}
