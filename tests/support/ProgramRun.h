#pragma once
// Runs the built program as the calling program does: copied into an application folder of its
// own, started from another working folder, waited for within a time limit.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ProgramResult {
    bool finished = false;  // false: it was still running at the time limit and was killed
    int exitCode = -1;
};

// Copies the program into the folder (the folder with its trailing separator).
std::string installProgram(const std::string& folder);

pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments);
ProgramResult waitProgram(pid_t child, std::chrono::milliseconds limit);

inline ProgramResult runProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return waitProgram(startProgram(program, arguments), limit);
}
