#pragma once
// The program from its start to its exit code, the same for both entries: the folder held, the
// run made with the program's view and transport, created and shown, then the window's message
// loop until the run ends it. The entries differ only by what they hand in here.
#include <string>
#include <vector>

#include "query/SocketConnection.h"
#include "run/CorvaneRun.h"
#include "run/RunView.h"

struct ProgramParts {
    // The path the program was started by (argv[0]), or nothing where the system tells it; the
    // arguments after the program's own name.
    const char* startedAs = nullptr;
    std::vector<std::string> arguments;
    // The TLS layer of the program's connections.
    TlsLayer tls = nullptr;
    // Makes the view over the run; the view outlives the run.
    MakeProgramView makeView;
};

// Runs the program; gives the exit code the process leaves with. Every file is written and closed
// by then: the caller leaves at once, without taking apart what was built.
int runProgram(const ProgramParts& parts);
