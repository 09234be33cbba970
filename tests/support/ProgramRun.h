#pragma once
// Runs the built program as the calling program does: copied into an application folder of its
// own, started from another working folder, waited for within a time limit. The program is the
// Linux build, or the one CORVANE_TEST_PROGRAM names (Corvane.exe), started through the launcher
// CORVANE_TEST_LAUNCHER names (wine) where one is set.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ProgramOptions {
    std::vector<std::string> environment;  // "NAME=value" added to the test's own environment
    std::string workingFolder;             // empty: the system's temporary folder
    bool errorsClosed = false;  // standard error a pipe whose reading end is closed at the start
    uid_t user = 0;             // a user of its own to run as (the test must be root), or 0
    size_t addressSpace = 0;    // a limit on its address space in bytes, or 0 for none
};

// A run where no window may be made: Qt's offscreen platform.
inline const ProgramOptions kOffscreen{{"QT_QPA_PLATFORM=offscreen"}, {}};

struct ProgramResult {
    bool finished = false;  // false: it was still running at the time limit and was killed
    int exitCode = -1;
    int signal = 0;          // the signal that ended it, if one did
    std::string output;      // what it wrote to standard output
    std::string errors;      // what it wrote to standard error
    long peakMemoryKiB = 0;  // its largest resident set
};

struct RunningProgram {
    pid_t pid = -1;
    int output = -1;  // the read ends of its standard output and standard error
    int errors = -1;
    std::string command;  // the program and its arguments, as a failed test tells them
};

// Whether the program under test is Corvane.exe, started through the launcher (wine).
bool underWine();

// A path as the program under test spells it: under Wine on drive Z: with backslashes.
std::string spelledByTheProgram(const std::string& path);

// The line end of the program's reports on standard error: CR LF from Corvane.exe.
std::string reportLineEnd();

// Copies the program, and the window module where there is one beside it, into the folder (the
// folder with its trailing separator).
std::string installProgram(const std::string& folder);

// The dynamic loader the program names for itself (its PT_INTERP), which can also be started with
// the program's path; empty for a static program, or where that loader is not there.
std::string dynamicLoaderOf(const std::string& program);

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const ProgramOptions& options = {});
ProgramResult waitProgram(const RunningProgram& running, std::chrono::milliseconds limit);

// Starts the program and waits for it. A launcher (wine) that ends at once with an error and not a
// word on either output never ran the program, which always says why it ends with an error: that
// start is made again, once, and said on the test's standard error.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit = std::chrono::seconds(60),
                         const ProgramOptions& options = {});
