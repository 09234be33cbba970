#include "run/ProgramStart.h"

#include "platform/Process.h"
#include "run/CommandLine.h"
#include "run/RunFolder.h"

int runProgram(const ProgramParts& parts) {
    platform::prepareProcess();
    const RunFolder runFolder(parts.startedAs, kRunWait);
    const Arguments arguments = argumentsFrom(parts.arguments);
    if (!runFolder.held()) return runFolder.endUnheld(arguments).exitCode;
    ProgramView* view = nullptr;
    CorvaneRun run(
        runFolder.folder(), runFolder.title(),
        [&](CorvaneRun& shown) -> RunView& { return *(view = &parts.makeView(shown)); },
        {socketConnector(kTransferLimits, parts.tls), kReadingTimeLimit},
        [&runFolder] { return runFolder.newerRunStarted(); });
    run.FormCreate(arguments);
    run.FormShow();
    view->runMessageLoop();
    // A loop that ended without the run's end leaves no END.TXT: 1.
    return run.exitCode().value_or(1);
}
