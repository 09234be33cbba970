// The program: one query for one card. Exit code 0 when the run's result files and then END.TXT
// are written, 1 when they could not be; the outcome itself is in the files. The window's toolkit
// is started only when a person must see something.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "WindowOnDemand.h"
#include "handoff/CorvaneRun.h"
#include "shell/Failure.h"
#include "shell/Files.h"
#include "shell/Platform.h"
#include "shell/RunEnd.h"

namespace {

// How long a run waits for an earlier one in the same folder to end: longer than the earlier
// run's own longest transfer.
constexpr std::chrono::seconds kRunWait{150};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    std::string program;
    try {
        program = applicationPath();
    } catch (const Failure& failure) {
        std::cerr << "Corvane: " << failure.what() << std::endl;
        return 1;
    }
    const std::string folder = extractFilePath(program);
    const std::string title = applicationTitle(program);
    // One run per folder: the result files, url.txt and END.TXT are shared by every run in it.
    platform::FolderLock lock(folder);
    if (!lock.acquire(kRunWait)) {
        std::cerr << title << ": Cannot hold the folder " << folder << " for this run within "
                  << kRunWait.count() << " s" << std::endl;
        return 1;
    }
    CorvaneRun run(folder, title);
    WindowOnDemand FormCorvane(run, folder + kWindowModuleName);
    run.setView(FormCorvane);
    run.FormCreate(argumentsFrom(given));
    run.FormShow();
    const int exitCode = FormCorvane.runMessageLoop();
    // Every file is written and closed by now. Taking apart the parsed reply and the list, which
    // can be large, would only delay the end the calling program waits for.
    std::_Exit(exitCode);
}
