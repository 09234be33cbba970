#pragma once
// What a run does before it touches any other file: it finds the program's own folder (never
// taking the working folder for it), marks its start there, removes the END.TXT an earlier run
// left, and then holds the folder for itself alone, waiting for the runs that started before it.
// A run that a newer one has overtaken meanwhile touches nothing. Each failure is reported on
// standard error; the run then ends with exit code 1.
#include <chrono>
#include <optional>
#include <string>

#include "platform/Platform.h"

// How long a run waits for an earlier one in the same folder to end: longer than the earlier
// run's own longest transfer.
inline constexpr std::chrono::seconds kRunWait{150};

class RunFolder {
  public:
    RunFolder();

    // Whether the folder is found and held for this run.
    bool held() const { return held_; }
    // The folder, with its trailing separator, and the title for reports.
    const std::string& folder() const { return folder_; }
    const std::string& title() const { return title_; }
    // Whether a run has started in the folder since this one did: then END.TXT is the newer
    // run's to write.
    bool newerRunStarted() const { return lock_ && lock_->newerRunStarted(); }

  private:
    bool hold();
    void report(const std::string& message) const;

    std::string folder_;
    std::string title_ = "Corvane";
    std::optional<platform::FolderLock> lock_;
    bool held_ = false;
};
