// The program on Windows: one query for one card, in a native window. Exit code 0 when the run's
// result files and then END.TXT are written, 1 when they could not be; the outcome itself is in
// the files.
// Windows' TLS first: it orders the sockets' headers before windows.h.
#include "query/SystemTlsWin32.h"
// After windows.h, which it needs.
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Process.h"
#include "query/SocketConnection.h"
#include "run/CommandLine.h"
#include "run/CorvaneRun.h"
#include "run/RunFolder.h"
#include "window/FrmCorvaneWin32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before any library can load another.
    platform::prepareProcess();
    // The arguments as the calling program wrote them, split as this platform does.
    std::vector<std::string> given = splitCommandLine(::GetCommandLineA(), CodePage::system());
    if (!given.empty()) given.erase(given.begin());
    const RunFolder runFolder(nullptr, kRunWait);
    const Arguments arguments = argumentsFrom(given);
    if (!runFolder.held()) {
        if (!runFolder.ownPathFailure().empty())
            showStartFailure(runFolder.title(), runFolder.ownPathFailure());
        return runFolder.endUnheld(arguments);
    }
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    std::optional<TFormCorvane> FormCorvane;
    CorvaneRun run(
        runFolder.folder(), runFolder.title(),
        [&](CorvaneRun& shown) -> RunView& { return FormCorvane.emplace(shown); },
        {socketConnector(kTransferLimits, &systemTlsLayer), kReadingTimeLimit},
        [&runFolder] { return runFolder.newerRunStarted(); });
    run.FormCreate(arguments);
    run.FormShow();
    FormCorvane->runMessageLoop();
    // Every file is written and closed by now. Taking apart the parsed reply and the list, which
    // can be large, would only delay the end the calling program waits for. A loop that ended
    // without the run's end leaves no END.TXT: 1.
    ::ExitProcess(static_cast<UINT>(run.exitCode().value_or(1)));
}
