#pragma once
// The lines of a run log as the tests read them: each checked for its form (CR LF at its end,
// the time with its UTC offset, the process id, the build's version, the duration) and split into
// the parts that change from run to run and the fields that tell the run's outcome.
#include <string>
#include <vector>

#include "TempFolder.h"

struct RunLogLine {
    std::string time;  // "2026-01-02T03:04:05.006-01:30"
    unsigned long processId = 0;
    std::string version;  // as the line names it: the build's, or the line fails its test
    std::string server;   // host= port= tls=
    std::string fields;   // the rest without "ms=": card= up to exit=, then reason= if any
};

// The log's lines; a line of another form fails the test that reads it.
std::vector<RunLogLine> runLogLines(const TempFolder& folder,
                                    const std::string& name = "corvane.log");

// A text as the run log writes a value: its quotes percent-encoded.
std::string quotedAsLogged(std::string text);
