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
#include "run/CommandLine.h"
#include "run/ProgramStart.h"
#include "window/FrmCorvaneWin32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The arguments as the calling program wrote them, split as this platform does.
    std::vector<std::string> given = splitCommandLine(::GetCommandLineA(), CodePage::system());
    if (!given.empty()) given.erase(given.begin());
    std::optional<TFormCorvane> FormCorvane;
    const int exitCode = runProgram({
        .arguments = std::move(given),
        .tls = &systemTlsLayer,
        .makeView = [&](CorvaneRun& run) -> ProgramView& {
            const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                                ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
            ::InitCommonControlsEx(&controls);
            return FormCorvane.emplace(run);
        },
    });
    // Taking apart the parsed reply and the list, which can be large, would only delay the end
    // the calling program waits for.
    ::ExitProcess(static_cast<UINT>(exitCode));
}
