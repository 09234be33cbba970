#include "run/RunFolder.h"

#include "files/Files.h"
#include "files/IniFile.h"
#include "platform/Failure.h"
#include "run/RunEnd.h"
#include "run/RunLog.h"

RunFolder::RunFolder() {
    std::string program;
    try {
        program = applicationPath();
    } catch (const Failure& failure) {
        ownPathFailure_ = failure.what();
        reportOnStandardError(title_, ownPathFailure_);
        return;
    }
    folder_ = extractFilePath(program);
    title_ = applicationTitle(std::string_view(program).substr(folder_.size()));
    // One run per folder: the result files, url.txt and END.TXT are shared by every run in it.
    platform::Error error;
    const platform::Hold hold = lock_.emplace(folder_).acquire(kRunWait, error);
    held_ = hold == platform::Hold::Held;
    const std::string cannot = "Cannot hold the folder " + folder_ + " for this run";
    if (hold == platform::Hold::WaitRanOut) {
        reason_ = cannot + " within " + std::to_string(kRunWait.count()) + " s";
    } else if (hold == platform::Hold::Failed) {
        reason_ = cannot + ": " + platform::errorText(error);
    }
    if (!held_) reportOnStandardError(title_, reason_);
}

int RunFolder::endUnheld(const Arguments& arguments) const {
    // Without its own path the run knows no folder to log in.
    if (folder_.empty()) return 1;
    if (IniFile(folder_ + "FormSaveCard.ini").ReadString("SET", "RPCLOG", "1") == "0") return 1;
    RunOutcome outcome;
    outcome.card = arguments.card;
    outcome.lastId = arguments.lastId;
    outcome.outcome = "not held";
    outcome.reason = reason_;
    logRun(folder_, title_, outcome, false);
    return 1;
}
