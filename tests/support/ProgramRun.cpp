/*
 * Starts programs as child processes with both outputs on pipes, polls them until they end or
 * reach their limit, and hands back what they wrote and how they ended. A started program is
 * waited for once, since that wait reaps the process and closes its pipes. Each such wait also
 * leaves a summary with a test listener, which prints it if the test fails, while a hook lists a
 * failed test's folder before its removal. Whether a launcher is set in the environment decides
 * the command line, the path spelling and the expected line ends alike.
 */
#include "ProgramRun.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "TempFolder.h"

namespace {

// A file's bytes as a failed test shows them: printable ASCII as it is, line ends kept, every
// other byte as \xNN, at most 2 KiB; a file with a NUL byte is not shown.
std::string shown(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(2048, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read early, and one that cannot be opened reads
    // nothing; the count is right in both cases.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.find('\0') != std::string::npos) return "(binary: a program, say)";
    std::string text;
    for (const char c : bytes) {
        // Without the cast, a byte such as 0xE9 could be negative and print as \xFFFFFFE9, cut to
        // fit the buffer.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || c == '\n') {
            // A CR is dropped, so that a CR LF file shows as plain lines.
            text += c;
        } else if (c != '\r') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// What the folder holds, where the test has failed: each entry, and a regular file's bytes.
void tellWhatItHolds(const std::filesystem::path& folder) {
    if (!testing::Test::HasFailure()) return;
    std::error_code error;
    std::cout << "The folder " << folder.string() << " held:\n";
    // Given an error code, a folder that cannot be opened yields no entries instead of throwing,
    // which would end the process: TempFolder's destructor calls this.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::cout << "--- " << entry.path().filename().string();
        // Links are asked about first because the other two questions follow a link and would
        // describe its target.
        if (entry.is_symlink(error)) {
            std::cout << " (a link)\n";
        } else if (entry.is_directory(error)) {
            std::cout << " (a folder)\n";
        } else if (entry.is_regular_file(error)) {
            std::cout << " (" << entry.file_size(error) << " bytes)\n"
                      << shown(entry.path()) << "\n";
        } else {
            std::cout << " (neither a file nor a folder)\n";
        }
    }
    std::cout << std::flush;
}

// What the programs a test ran said (their command line, how each ended, their standard error),
// told after the test where it failed: a failure in a table of runs shows what each run read.
class RunsOfTheTest : public testing::EmptyTestEventListener {
  public:
    static RunsOfTheTest& registered() {
        static RunsOfTheTest* const runs = [] {
            auto* listener = new RunsOfTheTest;  // the listeners' list owns it
            testing::UnitTest::GetInstance()->listeners().Append(listener);
            beforeTempFolderRemoved = &tellWhatItHolds;
            return listener;
        }();
        return *runs;
    }
    // Takes the lock because tests may wait for programs on several threads. A program ended by
    // signal 11 reads "exit -1, signal 11"; one killed at its limit names no signal.
    void add(const std::string& command, const ProgramResult& result) {
        const std::lock_guard<std::mutex> hold(lock_);
        told_ += "--- " + command + "\n    " +
                 (result.finished ? "exit " + std::to_string(result.exitCode)
                                  : std::string("still running at its limit, killed")) +
                 (result.signal != 0 ? ", signal " + std::to_string(result.signal) : "") +
                 "; standard error:\n" + shown(result.errors) + "\n";
    }
    // Drops what was added outside a test, such as by a suite's setup.
    void OnTestStart(const testing::TestInfo&) override {
        const std::lock_guard<std::mutex> hold(lock_);
        told_.clear();
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        const std::lock_guard<std::mutex> hold(lock_);
        if (test.result()->Failed() && !told_.empty()) {
            std::cout << "The programs this test ran:\n" << told_ << std::flush;
        }
        told_.clear();
    }

  private:
    // At most 4 KiB of it; a long standard error is seldom read past its start.
    static std::string shown(const std::string& errors) {
        if (errors.empty()) return "    (nothing)";
        return errors.size() > 4096
                   ? errors.substr(0, 4096) + "... (" + std::to_string(errors.size()) + " bytes)"
                   : errors;
    }

    std::mutex lock_;
    std::string told_;
};

// Registered before any test starts.
const RunsOfTheTest& kRunsOfTheTest = RunsOfTheTest::registered();

// A variable set to nothing counts as unset.
std::string setting(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

}  // namespace

bool underWine() {
    return !setting("CORVANE_TEST_LAUNCHER", "").empty();
}

// Expects an absolute path: /tmp/a/b becomes Z:\tmp\a\b.
std::string spelledByTheProgram(const std::string& path) {
    if (!underWine()) return path;
    std::string spelled = "Z:" + path;
    std::replace(spelled.begin(), spelled.end(), '/', '\\');
    return spelled;
}

std::string reportLineEnd() {
    return underWine() ? "\r\n" : "\n";
}

std::string installProgram(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path built = setting("CORVANE_TEST_PROGRAM", CORVANE_PROGRAM);
    const std::string program = folder + built.filename().string();
    // Throws if the folder already holds a file of that name, so a folder takes one installation.
    fs::copy_file(built, program);
    for (const char* module : {"libCorvaneWindow.so", "libCorvaneTls.so"}) {
        const fs::path builtModule = built.parent_path() / module;
        if (fs::exists(builtModule)) fs::copy_file(builtModule, folder + module);
    }
    return program;
}

// Walks the ELF program headers up to the first PT_INTERP entry and reads the path stored there.
// The structures fit 64-bit files, so another class gives an empty result, as does a read that
// comes up short.
std::string dynamicLoaderOf(const std::string& program) {
    std::ifstream in(program, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return "";
    }
    for (unsigned entry = 0; entry < header.e_phnum; ++entry) {
        Elf64_Phdr segment{};
        // The file states the size of its entries: with the table at 64 and entries of 56 bytes,
        // entry 2 starts at 176.
        in.seekg(static_cast<std::streamoff>(header.e_phoff + entry * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return "";
        if (segment.p_type != PT_INTERP) continue;
        std::string path(segment.p_filesz, '\0');
        in.seekg(static_cast<std::streamoff>(segment.p_offset));
        if (!in.read(path.data(), static_cast<std::streamsize>(path.size()))) return "";
        const std::string loader = path.c_str();  // up to its terminating NUL
        return std::filesystem::exists(loader) ? loader : "";
    }
    return "";
}

RunningProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const ProgramOptions& options) {
    const std::string launcher = setting("CORVANE_TEST_LAUNCHER", "");
    // These pointers borrow from the launcher, program and argument strings, which outlive the
    // fork; the child has its own copy of them.
    std::vector<char*> argv;
    if (!launcher.empty()) argv.push_back(const_cast<char*>(launcher.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string workingFolder = options.workingFolder.empty()
                                          ? std::filesystem::temp_directory_path().string()
                                          : options.workingFolder;
    int output[2], errors[2];
    // Close-on-exec keeps these ends out of other programs started meanwhile; the copies dup2
    // makes on the child's standard outputs stay open. An empty return has pid -1, which
    // waitProgram takes as not started.
    if (::pipe2(output, O_CLOEXEC) != 0) return {};
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(errors[1], STDERR_FILENO);
        // As a calling program starts it: whatever this test process ignores or blocks, the
        // program must not inherit.
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // putenv keeps the pointer itself, which is enough as exec follows.
        for (const auto& setting : options.environment)
            ::putenv(const_cast<char*>(setting.c_str()));
        const rlimit space{options.addressSpace, options.addressSpace};
        // Exit code 126 stands for a failed preparation, 127 for a program that could not be
        // executed.
        if (options.addressSpace != 0 && ::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(126);
        // The group goes first: once the user has changed, the process may no longer change its
        // group.
        if (options.user != 0 && (::setgid(options.user) != 0 || ::setuid(options.user) != 0))
            ::_exit(126);
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(errors[1]);
    if (child < 0) {
        ::close(output[0]);
        ::close(errors[0]);
        return {};
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    std::string command = program;
    for (const auto& argument : arguments) command += " " + argument;
    // With no reader left, writing to standard error fails or raises SIGPIPE. The -1 tells the
    // wait to leave that pipe alone.
    if (options.errorsClosed) {
        ::close(errors[0]);
        return {child, output[0], -1, command};
    }
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    return {child, output[0], errors[0], command};
}

namespace {

// Takes what is there now: the pipes do not block, so an empty one ends the loop just as the end
// of the stream does.
void drain(int fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, got);
}

}  // namespace

ProgramResult waitProgram(const RunningProgram& running, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ProgramResult result;
    // A program that could not be started has not finished; waiting for "any child" instead
    // would take another's end for its own.
    if (running.pid <= 0) return result;
    int status = 0;
    rusage usage{};
    const auto drainBoth = [&] {
        drain(running.output, result.output);
        drain(running.errors, result.errors);
    };
    const auto closeBoth = [&] {
        ::close(running.output);
        if (running.errors >= 0) ::close(running.errors);
    };
    // Draining on every turn matters: a program that fills a pipe would block in its write and
    // never end. The end is looked for before the deadline, so a program that ended during the
    // last sleep still counts as finished.
    while (::wait4(running.pid, &status, WNOHANG, &usage) == 0) {
        drainBoth();
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(running.pid, SIGKILL);
            ::wait4(running.pid, &status, 0, &usage);
            // What was read so far is kept, while finished stays false and the exit code -1.
            closeBoth();
            RunsOfTheTest::registered().add(running.command, result);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Fetches what was written between the last turn and the end. It does not wait for the end of
    // the stream, which a surviving grandchild could hold off.
    drainBoth();
    closeBoth();
    result.finished = true;
    // A program returning 3 gives exit code 3 and signal 0; one ended by signal 11 gives -1 and
    // 11.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakMemoryKiB = usage.ru_maxrss;
    RunsOfTheTest::registered().add(running.command, result);
    return result;
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit, const ProgramOptions& options) {
    // Each start gets the whole limit, so a repeated one can take up to twice as long. The second
    // result stands, whatever it is.
    const ProgramResult result = waitProgram(startProgram(program, arguments, options), limit);
    const bool launcherFailed = underWine() && result.finished && result.exitCode != 0 &&
                                result.errors.empty() && result.output.empty();
    if (!launcherFailed) return result;
    std::cerr << "the launcher ended with " << result.exitCode
              << " before the program said a word; starting it again\n";
    return waitProgram(startProgram(program, arguments, options), limit);
}
