// The program: one query for one card. Exit code 0 when the run's result files and then END.TXT
// are written, 1 when they could not be; the outcome itself is in the files. The window's toolkit
// is started only when a person must see something.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "query/SocketConnection.h"
#include "query/TlsModule.h"
#include "run/CorvaneRun.h"
#include "run/RunFolder.h"
#include "window/WindowOnDemand.h"

int main(int argc, char** argv) {
    platform::prepareProcess();
    const RunFolder runFolder(argv[0], kRunWait);
    const Arguments arguments = argumentsFrom(std::vector<std::string>(argv + 1, argv + argc));
    if (!runFolder.held()) return runFolder.endUnheld(arguments);
    std::optional<WindowOnDemand> FormCorvane;
    CorvaneRun run(
        runFolder.folder(), runFolder.title(),
        [&](CorvaneRun& shown) -> RunView& {
            return FormCorvane.emplace(shown, kWindowModuleName);
        },
        {socketConnector(kTransferLimits, &tlsModuleLayer), kReadingTimeLimit},
        [&runFolder] { return runFolder.newerRunStarted(); });
    run.FormCreate(arguments);
    run.FormShow();
    FormCorvane->runMessageLoop();
    // Every file is written and closed by now. Taking apart the parsed reply and the list, which
    // can be large, would only delay the end the calling program waits for. A loop that ended
    // without the run's end leaves no END.TXT: 1.
    std::_Exit(run.exitCode().value_or(1));
}
