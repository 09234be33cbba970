// The hand-off under a shop's faults: END.TXT that cannot go, a folder that cannot be held, a
// caller that closed standard error, a service manager's signal, a name server that never answers,
// a server's bytes on standard error. Each run still ends unattended, as its rule says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "Eventually.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Another user than the one who owns the folder: a superuser's permission checks would pass
// where a cashier's fail. Nobody's account, when the test runs as the superuser.
ProgramOptions asAnotherUser() {
    ProgramOptions options = kOffscreen;
    if (::geteuid() == 0) options.user = 65534;
    return options;
}

// A folder the other user can enter; the test's temporary folders are its owner's alone.
void openToOthers(const TempFolder& folder, mode_t mode) {
    ::chmod(folder.path().c_str(), mode);
}

// Another program holding a file open without sharing its deletion, from its start to its end:
// hold_file.exe, which CORVANE_TEST_HOLD_FILE names, under Wine.
class HeldFile {
  public:
    explicit HeldFile(const std::string& path) {
        const char* holder = std::getenv("CORVANE_TEST_HOLD_FILE");
        if (holder == nullptr) return;
        holder_ = startProgram(
            holder, {spelledByTheProgram(path), spelledByTheProgram(signal_.file("held"))});
        held_ = eventually([&] { return signal_.exists("held"); });
    }
    ~HeldFile() {
        fs::remove(signal_.file("held"));
        if (holder_.pid > 0) waitProgram(holder_, 60s);
    }
    bool held() const { return held_; }

  private:
    TempFolder signal_;
    RunningProgram holder_;
    bool held_ = false;
};

TEST(HandOff, ALeftoverEndTxtThatCannotGoEndsTheRunAndTouchesNothing) {
    const struct {
        const char* name;
        const char* onlyOn;  // "Linux" or "Windows" (Corvane.exe under Wine); nullptr: both
        // Makes END.TXT stay; what it gives back is kept until the run has ended.
        std::function<std::shared_ptr<HeldFile>(const TempFolder&)> prepare;
        ProgramOptions options;
    } cases[] = {
        {"a folder named END.TXT", nullptr,
         [](const TempFolder& folder) {
             fs::create_directory(folder.file("END.TXT"));
             return nullptr;
         },
         kOffscreen},
        {"a folder the user cannot write", "Linux",
         [](const TempFolder& folder) {
             folder.write("END.TXT", "");
             openToOthers(folder, 0755);
             return nullptr;
         },
         asAnotherUser()},
        {"a read-only END.TXT", "Windows",
         [](const TempFolder& folder) {
             folder.write("END.TXT", "");
             makeReadOnly(folder.file("END.TXT"));
             return nullptr;
         },
         kOffscreen},
        {"END.TXT held open by another program", "Windows",
         [](const TempFolder& folder) {
             folder.write("END.TXT", "");
             auto held = std::make_shared<HeldFile>(folder.file("END.TXT"));
             EXPECT_TRUE(held->held()) << "hold_file.exe did not hold END.TXT";
             return held;
         },
         kOffscreen},
    };
    for (const auto& c : cases) {
        if (c.onlyOn != nullptr && (std::string(c.onlyOn) == "Windows") != underWine()) continue;
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const std::string program = installProgram(folder.path());
        const std::shared_ptr<HeldFile> kept = c.prepare(folder);
        std::vector<std::string> before = folder.names();
        const ProgramResult result = runProgram(program, {"8800123", "1", "2"}, 400s, c.options);
        // The run's log line, where the folder lets it be written, is the one file it adds, and
        // names the outcome as what it is.
        if (folder.exists("corvane.log")) {
            const std::vector<RunLogLine> lines = runLogLines(folder);
            EXPECT_EQ(lines.size(), 1u) << c.name;
            for (const RunLogLine& line : lines) {
                EXPECT_TRUE(line.fields.starts_with(
                    R"(card="8800123" last_id="1" outcome="END.TXT not removed" con="" amt="" )"
                    R"(exit=1 reason="Cannot delete file )"))
                    << c.name << ": " << line.fields;
            }
            before.push_back("corvane.log");
            std::sort(before.begin(), before.end());
        }
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.errors.find("Cannot delete file \"" +
                                     spelledByTheProgram(folder.file("END.TXT")) + "\". "),
                  std::string::npos)
            << c.name << result.errors;
        EXPECT_EQ(folder.names(), before) << c.name;
        EXPECT_TRUE(server.requests().empty()) << c.name;
    }
}

namespace {

// A run of the real program against the server, with the preloaded fault shim failing what
// FAULT names.
ProgramResult runWithFault(const TempFolder& folder, const LoopbackServer& server,
                           const char* fault) {
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    ProgramOptions options = kOffscreen;
    options.environment.push_back(std::string("LD_PRELOAD=") + HAND_OFF_FAULTS);
    options.environment.push_back(std::string("CORVANE_HAND_OFF_FAULT=") + fault);
    options.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 400s, options);
}

}  // namespace

// END.TXT created but not finished, or a folder that cannot tell whether a newer run has started
// (before END.TXT or while it is written): a caller cannot tell such an END.TXT from a finished
// one of this run, so the run leaves none and ends with 1, and its log's last line says why with
// the same exit code. Its result files are written.
TEST(HandOff, NoEndTxtThatCannotBeFinishedOrKnownAsTheRunsOwn) {
    if (underWine()) GTEST_SKIP() << "the fault is preloaded into the Linux program";
    const std::string cannotTell = "Cannot tell whether a newer run has started in the folder ";
    const struct {
        const char* fault;
        std::string reason;  // the start of the reason; a folder, where named, is the run's
        bool namesFolder;
        bool atEndTxt;  // the fault comes once the line for exit code 0 is written
    } cases[] = {
        {"close", "Stream write error", false, true},
        {"check", "Cannot create file ", false, true},
        {"query before END.TXT", cannotTell, true, false},
        {"query after END.TXT", cannotTell, true, true},
    };
    for (const auto& c : cases) {
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        const ProgramResult result = runWithFault(folder, server, c.fault);
        const std::string reason =
            c.reason + (c.namesFolder ? folder.path() + ". Input/output error." : "");
        ASSERT_TRUE(result.finished) << c.fault;
        EXPECT_EQ(result.exitCode, 1) << c.fault;
        EXPECT_FALSE(folder.exists("END.TXT")) << c.fault;
        EXPECT_NE(result.errors.find("Corvane: " + reason), std::string::npos)
            << c.fault << ": " << result.errors;
        EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos) << c.fault;
        // A fault at END.TXT follows the line written before it: a second line of the same
        // process corrects its exit code.
        const std::vector<RunLogLine> lines = runLogLines(folder);
        ASSERT_EQ(lines.size(), c.atEndTxt ? 2u : 1u) << c.fault;
        if (c.atEndTxt) {
            EXPECT_TRUE(lines[0].fields.ends_with(" exit=0")) << lines[0].fields;
            EXPECT_EQ(lines[0].processId, lines[1].processId) << c.fault;
        }
        EXPECT_NE(lines.back().fields.find(R"(exit=1 reason=")" + reason), std::string::npos)
            << lines.back().fields;
    }
}

// A disk that begins to fail in the middle of a run: a check or a write that cannot be made is a
// failure with the system's own reason, never a verdict on the file. The run leaves no file it
// made and could not finish, END.TXT and the reply file included, and ends with 1.
TEST(HandOff, AFailingDiskEndsTheRunWithTheSystemsReason) {
    if (underWine()) GTEST_SKIP() << "the fault is preloaded into the Linux program";
    const struct {
        const char* fault;
        const char* file;  // the file whose failure comes first
        const char* failure;
        const char* con;  // what corvane.ini ends with; empty where it could not be written
    } cases[] = {
        {"checks from END.TXT", "END.TXT", "Cannot create file \"%s\". Input/output error.", "ok"},
        {"checks from the reply file", "temp.adpheadlines.xml",
         "query failed: Cannot create file \"%s\". Input/output error", ""},
        {"writes from the reply file", "temp.adpheadlines.xml",
         "query failed: Stream write error (%s: Input/output error)", ""},
    };
    for (const auto& c : cases) {
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        const ProgramResult result = runWithFault(folder, server, c.fault);
        std::string reason = c.failure;
        reason.replace(reason.find("%s"), 2, folder.file(c.file));
        ASSERT_TRUE(result.finished) << c.fault;
        EXPECT_EQ(result.exitCode, 1) << c.fault;
        EXPECT_FALSE(folder.exists("END.TXT")) << c.fault;
        EXPECT_FALSE(folder.exists("temp.adpheadlines.xml")) << c.fault;
        EXPECT_NE(result.errors.find("Corvane: " + reason), std::string::npos)
            << c.fault << ": " << result.errors;
        EXPECT_EQ(result.errors.find("Not a regular file"), std::string::npos) << result.errors;
        const std::string con = std::string("con=") + c.con;
        EXPECT_EQ(folder.exists("corvane.ini") &&
                      folder.read("corvane.ini").find(con) != std::string::npos,
                  std::string(c.con).size() > 0)
            << c.fault;
    }
}

// A result file the system cannot tell is there is never taken for a missing one: written anew, it
// would lose what else the caller keeps in it, and the run would hand back a success. The check
// fails once, as on a disk's passing fault: the run hands back its failure in the same file.
TEST(HandOff, AResultFileThatCannotBeCheckedIsNeverWrittenAnew) {
    if (underWine()) GTEST_SKIP() << "the fault is preloaded into the Linux program";
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("corvane.ini", "[till]\r\nname=front\r\n[result]\r\ncon=old\r\n");
    const ProgramResult result = runWithFault(folder, server, "first name check of corvane.ini");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_EQ(folder.read("corvane.ini"),
              "[till]\r\nname=front\r\n[result]\r\ncon=no\r\namt=0\r\nnote=\r\n");
    EXPECT_NE(result.errors.find("query failed: Unable to write to " + folder.file("corvane.ini") +
                                 " (Input/output error)"),
              std::string::npos)
        << result.errors;
}

TEST(HandOff, AFolderThatCannotBeHeldSaysWhy) {
    if (underWine()) GTEST_SKIP() << "the folder's permissions for another user of Linux";
    TempFolder folder;
    const std::string program = installProgram(folder.path());
    openToOthers(folder, 0733);
    const ProgramResult result = runProgram(program, {"8800123", "1", "2"}, 400s, asAnotherUser());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("Cannot hold the folder " + folder.path() +
                                 " for this run. Permission denied."),
              std::string::npos)
        << result.errors;
    // The line it leaves in the log says why, and that nothing was written.
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].fields, R"(card="8800123" last_id="1" outcome="not held" con="" amt="" )"
                               R"(exit=1 reason="Cannot hold the folder )" +
                                   folder.path() + R"( for this run. Permission denied.")");
}

TEST(HandOff, AClosedStandardErrorChangesNothing) {
    LoopbackServer server({.reply = "HTTP/1.1 404 Not Found\r\n\r\n"});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    folder.write("corvane.ini", "[result]\r\ncon=ok\r\n");
    ProgramOptions options = kOffscreen;
    options.errorsClosed = true;
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 400s, options);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_NE(folder.read("corvane.ini").find("con=no"), std::string::npos);
}

std::vector<std::string> temporaries(const TempFolder& folder) {
    std::vector<std::string> found;
    for (const auto& name : folder.names()) {
        if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
}

// The signal arrives as corvane.ini's replacement sets the new file's permissions: the temporary
// file is written and not yet renamed.
TEST(HandOff, ASignalWhileAFileIsReplacedLeavesNoTemporaryFile) {
    if (underWine()) GTEST_SKIP() << "a signal of Linux";
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace delivers the signal";
    for (const auto& [signal, name] :
         {std::pair{SIGTERM, "TERM"}, std::pair{SIGINT, "INT"}, std::pair{SIGHUP, "HUP"}}) {
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        folder.write("corvane.ini", "[result]\r\ncon=old\r\n");
        const std::string program = installProgram(folder.path());
        const ProgramResult result = runProgram(
            "/usr/bin/strace",
            {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fchmod", "-e",
             std::string("inject=fchmod:signal=SIG") + name, program, "8800123", "1", "2"},
            400s, kOffscreen);
        ASSERT_TRUE(result.finished) << name;
        EXPECT_EQ(result.signal, signal) << name << result.errors;
        EXPECT_EQ(temporaries(folder), std::vector<std::string>{}) << name;
        EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\ncon=old\r\n") << name;
    }
}

TEST(HandOff, TemporaryFilesOfDeadRunsGoOnceTheFolderIsHeld) {
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    for (const char* name :
         {"corvane.ini.4194303-0.tmp", "usecard.ini.17-12.tmp", "corvane.ini.tmp",
          "corvane.ini.x-1.tmp", "notes.ini.5-0.tmp", "corvane.ini.5-0.tmp.bak"}) {
        folder.write(name, "left by a dead run");
    }
    // One that cannot go stays, named on standard error with the reason; the run goes on.
    fs::create_directory(folder.file("usecard.ini.9-9.tmp"));
    folder.write("usecard.ini.9-9.tmp/inside", "kept");
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 400s, kOffscreen);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(temporaries(folder),
              (std::vector<std::string>{"corvane.ini.tmp", "corvane.ini.x-1.tmp",
                                        "notes.ini.5-0.tmp", "usecard.ini.9-9.tmp"}));
    EXPECT_TRUE(folder.exists("corvane.ini.5-0.tmp.bak"));
    const std::string report = "Corvane: Cannot remove the temporary file " +
                               spelledByTheProgram(folder.file("usecard.ini.9-9.tmp")) + ". ";
    EXPECT_TRUE(result.errors.starts_with(report) && result.errors.ends_with("." + reportLineEnd()))
        << result.errors;
    EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1) << result.errors;
    // The system's own words; Wine words them as Windows does.
    if (!underWine()) {
        EXPECT_EQ(result.errors, report + std::strerror(EISDIR) + ".\n");
    }
}

// Whatever a reply or a setting holds, standard error gets lines of printable text.
TEST(HandOff, StandardErrorCarriesPrintableLinesOnly) {
    const struct {
        const char* name;
        std::string reply;
        std::string host;
        const char* report;  // a part of standard error
    } cases[] = {
        {"terminal controls in a reply that is no XML",
         "HTTP/1.1 200 OK\r\n\r\n\x1b[2J\x07\x0c\x0b<r>not closed", "127.0.0.1", "%1B[2J%07%0C%0B"},
        {"a control byte in the host", kRecordsReply, "127.0.0.1\x01", "127.0.0.1%01"},
        {"an escape in the host", kRecordsReply, "local\x1b[1mhost", "local%1B[1mhost"},
    };
    for (const auto& c : cases) {
        LoopbackServer server({.reply = c.reply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port(), "RPCHOST=" + c.host + "\r\n"));
        const ProgramResult result =
            runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 400s, kOffscreen);
        ASSERT_TRUE(result.finished) << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_NE(folder.read("corvane.ini").find("con=no"), std::string::npos) << c.name;
        EXPECT_NE(result.errors.find(c.report), std::string::npos) << c.name << result.errors;
        for (size_t at = 0; at < result.errors.size(); ++at) {
            const char byte = result.errors[at];
            const auto value = static_cast<unsigned char>(byte);
            const bool lineEnd =
                result.errors.compare(at, reportLineEnd().size(), reportLineEnd()) == 0 ||
                (byte == '\n' && at > 0 && reportLineEnd() == "\r\n" &&
                 result.errors[at - 1] == '\r');
            EXPECT_TRUE(lineEnd || (value >= 0x20 && value != 0x7F))
                << c.name << ": byte " << int(value);
        }
        if (c.host != "127.0.0.1") {
            EXPECT_TRUE(server.requests().empty()) << c.name << ": a host with a control byte";
        }
    }
}

}  // namespace
