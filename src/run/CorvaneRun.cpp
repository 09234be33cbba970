#include "run/CorvaneRun.h"

#include <exception>
#include <utility>

#include "files/Files.h"
#include "files/TextList.h"
#include "platform/Locale.h"
#include "query/ReplyFile.h"
#include "query/ReplyReading.h"
#include "run/NumberForms.h"
#include "run/Report.h"
#include "run/RequestUrl.h"
#include "run/ResultSteps.h"
#include "run/RunEnd.h"
#include "run/RunLog.h"
#include "run/StartupInputs.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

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
    view_->showState();
}

void CorvaneRun::FormShow() {
    if (stage_ != Stage::Created) return;
    stage_ = Stage::Shown;
    SpeedButton1Click();
}

void CorvaneRun::SpeedButton1Click() {
    query_ = RunQuery(BuildRequestUrl(state_, state_[Field::Ed_pin]));
    // A query again from a window kept open: its end is another line.
    loggedExitCode_.reset();
    view_->showState();
    if (query_.left) {
        const std::string left = report(*query_.left);
        // Settings refused stay the log's first reason where handing their "no" over failed too.
        const std::string& refused = query_.record.reason;
        const bool keep = !state_.settingsRefusal.empty() && !refused.empty();
        query_.record.reason = keep ? refused + " " + left : left;
    }
    // A failure that left the query keeps the window open for a person to try again, unless the
    // query asked for the close or nobody can use the window.
    if (query_.handedOver || query_.closeAsked || !personPresent()) finish();
}

void CorvaneRun::FormClose() {
    finish();
}

void CorvaneRun::finish() {
    if (stage_ == Stage::Ended) return;
    std::string endReason;
    int exitCode = query_.handedOver ? 0 : 1;
    if (exitCode == 0) {
        endReason = newerRunReport();
        if (!endReason.empty()) exitCode = 1;
    }
    // A caller may end the process as soon as END.TXT is there: the line goes out before it, with
    // the exit code END.TXT stands for.
    logOutcome(exitCode, endReason);
    if (exitCode == 0) {
        try {
            writeEndMarker(folder_);
        } catch (const std::exception& failure) {
            endReason = report(failure);
            // A person may close the window again once the folder is mended.
            if (personPresent()) return;
            exitCode = 1;
        }
    }
    // A newer run that started while END.TXT was written must not find this run's.
    if (exitCode == 0) {
        endReason = newerRunReport();
        if (!endReason.empty()) {
            exitCode = 1;
            removeFile("END.TXT");
        }
    }
    // The code the process returns after all: a second line where it is not the first one's.
    logOutcome(exitCode, endReason);
    stage_ = Stage::Ended;
    exitCode_ = exitCode;
    view_->endMessageLoop();
}

void CorvaneRun::logOutcome(int exitCode, const std::string& endReason) {
    if (!state_.logWanted || loggedExitCode_ == exitCode) return;
    loggedExitCode_ = exitCode;
    RunOutcome line = query_.record;
    line.exitCode = exitCode;
    if (!endReason.empty()) line.reason = endReason;
    logRun(folder_, title_, line, true);
}

bool CorvaneRun::personPresent() {
    return !state_.unattended && view_->personPresent();
}

void CorvaneRun::edit(Field field, std::string bytes) {
    state_[field] = std::move(bytes);
}

QueryResult CorvaneRun::RunQuery(const std::string& url) {
    QueryResult query{.record = outcomeFor(state_)};
    total_ = 0;
    try {
        // The log line in the form it has on the wire, so no value can add a line to the file.
        TextList::SaveToFile(filePath("url.txt"),
                             {percentEncodeControls(BuildRequestUrl(state_, ""))});
        try {
            http_.setExtraCaFile(extraCaFilePath());
            fetchReplyFile(http_, url, filePath(kReplyFileName));
            view_->setScreenCursor(ScreenCursor::HourGlass);
            readReplyThenHandOver(query);
        } catch (const std::exception& failure) {
            // The result files say only "no"; standard error and the log keep the reason.
            query.record.outcome = Outcome::Failure;
            const std::string head = message::kQueryFailed;
            query.record.reason = reported(head + messageOf(failure) + reasonInBrackets(failure),
                                           quotesOf(failure, head.size()));
            failureStep(folder_);
            query.record.con = "no";
            query.record.amt = "0";
        }
        query.handedOver = true;
    } catch (const std::exception& failure) {
        query.record.outcome = Outcome::Failure;
        query.left.emplace(messageOf(failure), reasonOf(failure), quotesOf(failure));
    }
    return query;
}

std::string CorvaneRun::extraCaFilePath() const {
    checkSettings(state_);
    const std::string& name = state_.caFileName;
    if (name.empty()) return "";
    // Windows' file functions take a slash for a separator too.
    if (!extractFilePath(name).empty() || name.find('/') != std::string::npos) {
        throw TransferFailure(message::caFileOutsideFolder(name));
    }
    return filePath(name);
}

// The closing step runs once however the reading ends; its own failure takes the place of the
// reading's.
void CorvaneRun::readReplyThenHandOver(QueryResult& query) {
    // The user's decimal symbol, taken from the locale once for the reading and the total.
    const char decimalSymbol = platform::userDecimalSymbol();
    std::exception_ptr readingFailure;
    try {
        const std::string path = filePath(kReplyFileName);
        if (!fileExists(path)) {
            view_->setScreenCursor(ScreenCursor::Default);
            throw Failure(message::kNoHeadlinesFile);
        }
        if (readReply(path, xml_, list_, total_, decimalSymbol, readingTimeLimit_) ==
            ReadingEnd::NoRecords) {
            query.record.outcome = Outcome::NoRecords;
            const std::string amount = generalNumberForm(total_, decimalSymbol);
            noRecordsStep(folder_, state_[Field::ED_CARD], amount);
            query.record.con = "no";
            query.record.amt = amount;
            // The close waits for the end of the query.
            query.closeAsked = true;
        } else {
            query.record.outcome = Outcome::Records;
            query.record.records = list_.rows.size();
        }
    } catch (const std::exception&) {
        // A reading that failed, out of memory perhaps, gives its document back before the steps
        // that hand the outcome over need memory of their own.
        xml_.release();
        readingFailure = std::current_exception();
    }
    showTotalThenHandOver(decimalSymbol, query.record);
    if (readingFailure) std::rethrow_exception(readingFailure);
}

// However the reading ended: the total on show, the reply file gone, the cursor back, con "ok".
void CorvaneRun::showTotalThenHandOver(char decimalSymbol, RunOutcome& record) {
    labelamt_ = generalNumberForm(total_, decimalSymbol);
    if (!list_.rows.empty()) state_[Field::Ed_Sum] = wholeNumberForm(total_);
    removeFile(kReplyFileName);
    view_->setScreenCursor(ScreenCursor::Default);
    record.total = labelamt_;
    closingStep(folder_, state_[Field::ED_CARD], state_[Field::Ed_Sum]);
    record.con = "ok";
    record.amt = state_[Field::Ed_Sum];
}

void CorvaneRun::removeFile(const std::string& name) {
    try {
        deleteFile(filePath(name));
    } catch (const std::exception& failure) {
        reported(failure.what());
    }
}

std::string CorvaneRun::report(const std::exception& failure) {
    const std::string text = errorReportText(messageOf(failure));
    const Quotes quotes = quotesOf(failure);
    std::string logged = reported(text + reasonInBrackets(failure), quotes);
    if (personPresent()) {
        view_->showErrorBox(title_, withPinMasked(text, state_[Field::Ed_pin], quotes));
    }
    return logged;
}

std::string CorvaneRun::reported(const std::string& text, const Quotes& quotes) const {
    std::string masked = withPinMasked(text, state_[Field::Ed_pin], quotes);
    reportOnStandardError(title_, masked);
    return masked;
}

std::string CorvaneRun::newerRunReport() {
    try {
        if (!newerRunStarted_()) return "";
    } catch (const std::exception& failure) {
        // Not knowing, the run cannot tell END.TXT is its own to write.
        return report(failure);
    }
    // The log tells why the run's own outcome is not the one the folder hands back.
    return reported(errorReportText(message::kNewerRunTookOver));
}
