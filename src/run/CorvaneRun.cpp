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
    std::string box;
    try {
        readStartupInputs(state_, folder_, arguments);
    } catch (const std::exception& failure) {
        FailureReport reportedFailure = report(failure);
        query_.record = recordOf({.reason = std::move(reportedFailure.logged)});
        box = std::move(reportedFailure.box);
    }
    view_->showState();
    // A box waits for a person: whoever waits for the run finds the reason in the log first, in a
    // line that tells the end the run would have now. The query's own line follows.
    if (!box.empty() && personPresent(endFacts(false))) {
        if (state_.logWanted) logOutcome(1, "");
        view_->showErrorBox(title_, box);
    }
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
    finish(query_.closeAsked, query_.box);
}

void CorvaneRun::FormClose() {
    finish(true, "");
}

EndFacts CorvaneRun::endFacts(bool closeAsked) const {
    return {.unattended = state_.unattended,
            .logWanted = state_.logWanted,
            .personAtTheScreen = view_->personPresent(),
            .handedOver = query_.handedOver,
            .closeAsked = closeAsked,
            .logged = loggedExitCode_};
}

void CorvaneRun::finish(bool closeAsked, std::string box) {
    if (stage_ == Stage::Ended) return;
    EndFacts facts = endFacts(closeAsked);
    const auto carryOutLine = [&](const EndPlan& plan) {
        if (plan.logLine) logOutcome(plan.exitCode, *plan.logLine);
        facts.logged = loggedExitCode_;
    };
    if (facts.handedOver) facts.notOursBefore = notOurs(box);
    facts.failureUnseen = !box.empty();
    EndPlan plan = planEnd(facts);
    // A caller may end the process as soon as END.TXT is there: the line goes out before it, with
    // the exit code END.TXT stands for.
    carryOutLine(plan);
    if (plan.writeEndMarker) {
        facts.endMarkerFailure = endMarkerFailure(box);
        if (facts.endMarkerFailure->empty()) facts.notOursAfter = notOurs(box);
        facts.failureUnseen = !box.empty();
        plan = planEnd(facts);
        if (plan.removeEndMarker) removeFile("END.TXT");
        carryOutLine(plan);
    }
    if (plan.showBox && !view_->showErrorBox(title_, box)) {
        // No window could show it: nobody is there to use the window either.
        facts.personAtTheScreen = false;
        plan = planEnd(facts);
    }
    if (plan.keepWindow) return;
    stage_ = Stage::Ended;
    exitCode_ = plan.exitCode;
    view_->endMessageLoop();
}

void CorvaneRun::logOutcome(int exitCode, const std::string& endReason) {
    loggedExitCode_ = exitCode;
    RunOutcome line = query_.record;
    line.exitCode = exitCode;
    if (!endReason.empty()) line.reason = endReason;
    if (!removalReports_.empty()) {
        line.reason += (line.reason.empty() ? "" : " ") + removalReports_;
    }
    logRun(folder_, title_, line, true);
}

void CorvaneRun::edit(Field field, std::string bytes) {
    state_[field] = std::move(bytes);
}

QueryResult CorvaneRun::RunQuery(const std::string& url) {
    QueryProgress progress;
    std::string box;
    total_ = 0;
    // A query again from a window kept open: its line names only its own removals.
    removalReports_.clear();
    ResultFiles results(folder_);
    try {
        // The log line in the form it has on the wire, so no value can add a line to the file.
        TextList::SaveToFile(filePath("url.txt"),
                             {percentEncodeControls(BuildRequestUrl(state_, ""))});
        bool heldFileFailed = false;
        try {
            http_.setExtraCaFile(extraCaFilePath());
            fetchReplyFile(http_, url, filePath(kReplyFileName));
            view_->setScreenCursor(ScreenCursor::HourGlass);
            readReplyThenHandOver(results, progress);
        } catch (const std::exception& failure) {
            // The result files say only "no"; standard error and the log keep the reason.
            const std::string head = message::kQueryFailed;
            progress.reason = reported(head + messageOf(failure) + reasonInBrackets(failure),
                                       quotesOf(failure, head.size()));
            results.failureStep();
            progress.written = HandOverStep::Failure;
            // Its holder may have read the file while it was neither content: not a result to
            // hand over, whatever the failure step wrote after it. Reported as the query's
            // failure already, it is told once: only the box is left to show it.
            heldFileFailed = dynamic_cast<const HeldFileFailure*>(&failure) != nullptr;
            if (heldFileFailed) box = boxText(failure);
        }
        progress.handedOver = !heldFileFailed;
    } catch (const std::exception& failure) {
        FailureReport reportedFailure = report(failure);
        // Settings refused stay the log's first reason where handing their "no" over failed too.
        const bool keep = !state_.settingsRefusal.empty() && !progress.reason.empty();
        progress.reason = keep ? progress.reason + " " + reportedFailure.logged
                               : std::move(reportedFailure.logged);
        box = std::move(reportedFailure.box);
    }
    return {.record = recordOf(progress),
            .handedOver = progress.handedOver,
            .closeAsked = progress.found == ReadingEnd::NoRecords,
            .box = std::move(box)};
}

RunOutcome CorvaneRun::recordOf(const QueryProgress& progress) const {
    RunOutcome record = outcomeFor(state_);
    record.reason = progress.reason;
    if (!progress.reason.empty() || !progress.found) {
        record.outcome = Outcome::Failure;
    } else if (*progress.found == ReadingEnd::NoRecords) {
        record.outcome = Outcome::NoRecords;
    } else {
        record.outcome = Outcome::Records;
        record.records = list_.rows.size();
    }
    record.total = labelamt_;
    // con and amt as corvane.ini has them: as the last step that wrote it left them.
    switch (progress.written) {
        case HandOverStep::None:
            break;
        case HandOverStep::NoRecords:
            record.con = "no";
            record.amt = labelamt_;
            break;
        case HandOverStep::Closing:
            record.con = "ok";
            record.amt = state_[Field::Ed_Sum];
            break;
        case HandOverStep::Failure:
            record.con = "no";
            record.amt = "0";
            break;
    }
    return record;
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
void CorvaneRun::readReplyThenHandOver(ResultFiles& results, QueryProgress& progress) {
    // The user's decimal symbol, taken from the locale once for the reading and the total.
    const char decimalSymbol = platform::userDecimalSymbol();
    std::exception_ptr readingFailure;
    try {
        const std::string path = filePath(kReplyFileName);
        if (!fileExists(path)) {
            view_->setScreenCursor(ScreenCursor::Default);
            throw Failure(message::kNoHeadlinesFile);
        }
        progress.found = readReply(path, xml_, list_, total_, decimalSymbol, readingTimeLimit_);
        if (progress.found == ReadingEnd::NoRecords) {
            results.noRecordsStep(state_[Field::ED_CARD], generalNumberForm(total_, decimalSymbol));
            progress.written = HandOverStep::NoRecords;
        }
    } catch (const std::exception&) {
        // A reading that failed, out of memory perhaps, gives its document back before the steps
        // that hand the outcome over need memory of their own.
        xml_.release();
        readingFailure = std::current_exception();
    }
    showTotalThenHandOver(results, decimalSymbol);
    progress.written = HandOverStep::Closing;
    if (readingFailure) std::rethrow_exception(readingFailure);
}

// However the reading ended: the total on show, the reply file gone, the cursor back, con "ok".
void CorvaneRun::showTotalThenHandOver(ResultFiles& results, char decimalSymbol) {
    labelamt_ = generalNumberForm(total_, decimalSymbol);
    if (!list_.rows.empty()) state_[Field::Ed_Sum] = wholeNumberForm(total_);
    removeFile(kReplyFileName);
    view_->setScreenCursor(ScreenCursor::Default);
    results.closingStep(state_[Field::ED_CARD], state_[Field::Ed_Sum]);
}

void CorvaneRun::removeFile(const std::string& name) {
    try {
        deleteFile(filePath(name));
    } catch (const std::exception& failure) {
        const std::string text = reported(failure.what());
        removalReports_ += (removalReports_.empty() ? "" : " ") + text;
    }
}

CorvaneRun::FailureReport CorvaneRun::report(const std::exception& failure) {
    const std::string text = errorReportText(messageOf(failure));
    return {.logged = reported(text + reasonInBrackets(failure), quotesOf(failure)),
            .box = boxText(failure)};
}

std::string CorvaneRun::boxText(const std::exception& failure) const {
    return withPinMasked(errorReportText(messageOf(failure)), state_[Field::Ed_pin],
                         quotesOf(failure));
}

std::string CorvaneRun::reported(const std::string& text, const Quotes& quotes) const {
    std::string masked = withPinMasked(text, state_[Field::Ed_pin], quotes);
    reportOnStandardError(title_, masked);
    return masked;
}

std::string CorvaneRun::notOurs(std::string& box) {
    try {
        if (!newerRunStarted_()) return "";
    } catch (const std::exception& failure) {
        // Not knowing, the run cannot tell END.TXT is its own to write.
        FailureReport reportedFailure = report(failure);
        box = std::move(reportedFailure.box);
        return std::move(reportedFailure.logged);
    }
    // The log tells why the run's own outcome is not the one the folder hands back.
    return reported(errorReportText(message::kNewerRunTookOver));
}

std::string CorvaneRun::endMarkerFailure(std::string& box) {
    try {
        writeEndMarker(folder_);
        return "";
    } catch (const std::exception& failure) {
        FailureReport reportedFailure = report(failure);
        box = std::move(reportedFailure.box);
        return std::move(reportedFailure.logged);
    }
}
