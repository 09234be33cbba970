#include "run/RunFolder.h"

#include "files/Files.h"
#include "platform/FileReplacement.h"
#include "query/ReplyFile.h"
#include "run/Report.h"
#include "run/ResultSteps.h"
#include "run/RunEnd.h"
#include "run/RunLog.h"
#include "run/StartupInputs.h"
#include "text/Failure.h"
#include "text/Messages.h"

RunFolder::RunFolder(const char* startedAs, std::chrono::seconds wait) {
    std::string program;
    try {
        program = applicationPath(startedAs);
    } catch (const Failure& failure) {
        reportOnStandardError(title_, failure.what());
        return;
    }
    folder_ = extractFilePath(program);
    title_ = applicationTitle(std::string_view(program).substr(folder_.size()));
    held_ = hold(wait);
}

// One run per folder: the result files, url.txt and END.TXT are shared by every run in it.
bool RunFolder::hold(std::chrono::seconds wait) {
    platform::Error error;
    auto& lock = lock_.emplace(folder_);
    // The mark comes first: a run that ends from here on leaves END.TXT to this one, so none
    // can write it after the removal below.
    if (!lock.markStart(error)) {
        report(message::cannotHoldFolder(folder_, platform::errorText(error)));
        return false;
    }
    try {
        removeEndMarker(folder_);
    } catch (const Failure& failure) {
        report(failure.what());
        endNotRemoved_ = true;
        return false;
    }
    switch (lock.acquire(wait, error)) {
        case platform::FolderLock::Wait::Held:
            break;
        case platform::FolderLock::Wait::RanOut:
            report(message::cannotHoldFolderWithin(folder_, wait.count()));
            return false;
        case platform::FolderLock::Wait::Failed:
            report(message::cannotHoldFolder(folder_, platform::errorText(error)));
            return false;
    }
    // A newer run that started while this one waited may even have ended: its result files
    // must stay as they are.
    try {
        if (newerRunStarted()) {
            report(message::kNewerRunTookOver);
            return false;
        }
    } catch (const Failure& failure) {
        report(failure.what());
        return false;
    }
    // Held, no run of this folder writes but this one: what a replacement left is a dead run's.
    // One that stays harms no result file, so the run goes on; standard error says why it stays.
    for (const char* name : kResultFiles) {
        std::string left;
        if (!platform::removeLeftTemporaries(folder_ + name, left, error)) {
            report(message::cannotRemoveTemporary(left, platform::errorText(error)));
        }
    }
    // So is a reply file: it may hold another card's records, and a run whose transfer fails
    // writes none of its own.
    try {
        deleteFile(folder_ + kReplyFileName);
    } catch (const Failure& failure) {
        report(failure.what());
    }
    return true;
}

bool RunFolder::newerRunStarted() const {
    if (!lock_) return false;
    platform::Error error;
    const std::optional<bool> newer = lock_->newerRunStarted(error);
    if (!newer) {
        const std::string reason = platform::errorText(error);
        throw Failure(message::cannotTellNewerRun(folder_, reason), reason);
    }
    return *newer;
}

void RunFolder::report(const std::string& message) {
    reason_ = errorReportText(message);
    reportOnStandardError(title_, reason_);
}

EndPlan RunFolder::endUnheld(const Arguments& arguments) const {
    RunState state;
    // Without its own path the run knows no folder to read settings from or log in.
    const bool folderKnown = !folder_.empty();
    if (folderKnown) readSettingsIn(state, folder_);
    const EndPlan plan = planEnd({.folderHeld = false,
                                  .folderKnown = folderKnown,
                                  .unattended = state.unattended,
                                  .logWanted = state.logWanted,
                                  .failureUnseen = true});
    if (plan.logLine) {
        state[Field::ED_CARD] = arguments.card;
        state[Field::Ed_Lastid] = arguments.lastId;
        RunOutcome outcome = outcomeFor(state);
        outcome.outcome = endNotRemoved_ ? Outcome::EndNotRemoved : Outcome::NotHeld;
        outcome.exitCode = plan.exitCode;
        outcome.reason = reason_;
        logRun(folder_, title_, outcome, false);
    }
    return plan;
}
