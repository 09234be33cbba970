// The program on Windows: one query for one card, in a native window. Exit code 0 when the run's
// result files and then END.TXT are written, 1 when they could not be; the outcome itself is in
// the files.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "FrmCorvaneWin32.h"
#include "handoff/CorvaneRun.h"
#include "shell/CodePage.h"
#include "shell/CommandLine.h"
#include "shell/Failure.h"
#include "shell/Files.h"
#include "shell/Platform.h"
#include "shell/RunEnd.h"

namespace {

// How long a run waits for an earlier one in the same folder to end: longer than the earlier
// run's own longest transfer.
constexpr std::chrono::seconds kRunWait{150};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The arguments as the calling program wrote them, split as this platform does.
    std::vector<std::string> given = splitCommandLine(::GetCommandLineA(), CodePage::system());
    if (!given.empty()) given.erase(given.begin());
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
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    CorvaneRun run(folder, title);
    TFormCorvane FormCorvane(run);
    run.setView(FormCorvane);
    run.FormCreate(argumentsFrom(given));
    FormCorvane.show();
    const int exitCode = FormCorvane.runMessageLoop();
    // Every file is written and closed by now. Taking apart the parsed reply and the list, which
    // can be large, would only delay the end the calling program waits for.
    std::cerr.flush();
    ::ExitProcess(static_cast<UINT>(exitCode));
}
