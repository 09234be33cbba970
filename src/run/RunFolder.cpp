#include "run/RunFolder.h"

#include "files/Files.h"
#include "platform/Failure.h"
#include "run/RunEnd.h"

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
        reportOnStandardError(title_,
                              cannot + " within " + std::to_string(kRunWait.count()) + " s");
    } else if (hold == platform::Hold::Failed) {
        reportOnStandardError(title_, cannot + ": " + platform::errorText(error));
    }
}
