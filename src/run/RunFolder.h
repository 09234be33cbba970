#pragma once
// What a run does before it touches any other file: it finds the program's own folder (never
// taking the working folder for it), marks its start there, removes the END.TXT an earlier run
// left, and then holds the folder for itself alone, waiting for the runs that started before it.
// A run that a newer one has overtaken meanwhile touches nothing. Each failure is reported on
// standard error; the run then ends with exit code 1.
#include <chrono>
#include <optional>
#include <string>

#include "platform/FolderLock.h"
#include "run/CommandLine.h"
#include "run/EndPlan.h"

// How long a run waits for an earlier one in the same folder to end: longer than the earlier
// run's own longest transfer.
inline constexpr std::chrono::seconds kRunWait{150};

class RunFolder {
  public:
    // `startedAs`: the path the program was started by (argv[0]), or nothing where the system
    // tells it. `wait`: how long to wait for the runs that started before it (the program's is
    // kRunWait).
    RunFolder(const char* startedAs, std::chrono::seconds wait);

    // Whether the folder is found and held for this run.
    bool held() const { return held_; }
    // The folder, with its trailing separator, and the title for reports.
    const std::string& folder() const { return folder_; }
    const std::string& title() const { return title_; }
    // The end of a run whose folder is not held, as planned (run/EndPlan.h): its line in the
    // folder's log where the folder is known and the settings want it, appended without rotating.
    // Gives the plan: its exit code, 1, and no box (standard error has the reason).
    EndPlan endUnheld(const Arguments& arguments) const;
    // Whether a run has started in the folder since this one did: then END.TXT is the newer
    // run's to write. Fails with message::cannotTellNewerRun when the folder cannot be asked.
    bool newerRunStarted() const;

  private:
    bool hold(std::chrono::seconds wait);
    void report(const std::string& message);

    std::string folder_;
    std::string title_ = "Corvane";
    std::optional<platform::FolderLock> lock_;
    bool held_ = false;
    std::string reason_;          // the last report: why the folder is not held, where it is not
    bool endNotRemoved_ = false;  // not held because an earlier END.TXT could not be removed
};
