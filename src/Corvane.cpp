// The program: one query for one card. Exit code 0 when the run's result files and then END.TXT
// are written, 1 when they could not be; the outcome itself is in the files. The window's toolkit
// is started only when a person must see something.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "query/TlsModule.h"
#include "run/ProgramStart.h"
#include "window/WindowOnDemand.h"

int main(int argc, char** argv) {
    std::optional<WindowOnDemand> FormCorvane;
    // No box before the run: the window module comes with a run.
    const int exitCode = runProgram({
        .startedAs = argv[0],
        .arguments = std::vector<std::string>(argv + 1, argv + argc),
        .tls = &tlsModuleLayer,
        .makeView = [&](CorvaneRun& run) -> ProgramView& {
            return FormCorvane.emplace(run, kWindowModuleName);
        },
    });
    // Taking apart the parsed reply and the list, which can be large, would only delay the end
    // the calling program waits for.
    std::_Exit(exitCode);
}
