#include "ProgramRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

std::string installProgram(const std::string& folder) {
    const std::string program = folder + "Corvane";
    std::filesystem::copy_file(CORVANE_PROGRAM, program);
    return program;
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string workingFolder = std::filesystem::temp_directory_path().string();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child;
}

ProgramResult waitProgram(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {false, -1};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
