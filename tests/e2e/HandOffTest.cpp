// The hand-off under a shop's faults: END.TXT that cannot go, a folder that cannot be held, a
// caller that closed standard error, a service manager's signal, a name server that never answers,
// a server's bytes on standard error. Each run still ends unattended, as its rule says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "HeldFile.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "SmallDisk.h"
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
        SCOPED_TRACE(c.name);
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
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.errors.find("Cannot delete file \"" +
                                     spelledByTheProgram(folder.file("END.TXT")) + "\". "),
                  std::string::npos)
            << c.name << result.errors;
        EXPECT_EQ(folder.names(), before) << c.name;
        EXPECT_TRUE(server.requests().empty()) << c.name;
    }
}

constexpr size_t kPage = 4096;

// corvane.ini of one page, the caller's section first: the new content needs a second page.
std::string onePageResultFile() {
    const std::string callers = "[till]\r\nname=front\r\n";
    const std::string results = "[result]\r\ncon=old\r\n";
    return callers + "pad=" + std::string(kPage - callers.size() - results.size() - 6, 'p') +
           "\r\n" + results;
}

// A run with records, started by a link in the folder to the program installed elsewhere, while
// another program holds corvane.ini open; nobody is asked, so a failure ends the run.
ProgramResult runHoldingCorvaneIni(const TempFolder& folder, const std::string& program,
                                   unsigned short port) {
    folder.write("FormSaveCard.ini", settingsFor(port, "RPCUNATTENDED=1\r\n"));
    const std::string started = folder.file(fs::path(program).filename().string());
    fs::create_symlink(program, started);
    const HeldFile held(folder.file("corvane.ini"));
    EXPECT_TRUE(held.held()) << "hold_file.exe did not hold corvane.ini";
    return runProgram(started, {"8800123", "1", "2"}, 400s, kOffscreen);
}

bool holdsTemporaries(const TempFolder& folder) {
    const std::vector<std::string> names = folder.names();
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.ends_with(".tmp"); });
}

// A result file that another program holds open refuses its rename: the run writes it where it
// stands, whole, the caller's section kept.
TEST(HandOff, AHeldResultFileIsUpdatedWhereItStands) {
    if (!underWine()) GTEST_SKIP() << "a file held open refuses its rename on Windows";
    TempFolder installed;
    const std::string program = installProgram(installed.path());
    TempFolder folder;
    LoopbackServer server({.reply = kRecordsReply});
    const std::string before = onePageResultFile();
    folder.write("corvane.ini", before);
    const ProgramResult result = runHoldingCorvaneIni(folder, program, server.port());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_EQ(folder.read("corvane.ini"),
              before.substr(0, before.size() - 9) +
                  "con=ok\r\ncard_no=8800123\r\namt=    500\r\nnote=\r\n");
    EXPECT_FALSE(holdsTemporaries(folder));
}

// On a disk that is full once the temporary file is written, the update where the file stands
// fails past its first page: the file gets its earlier bytes back, the failure step fails alike,
// and the run hands nothing over (exit 1, no END.TXT, the reason on standard error and in the
// log).
TEST(HandOff, AHeldResultFileOnAFullDiskIsHandedBackAsItWas) {
    if (!underWine()) GTEST_SKIP() << "a file held open refuses its rename on Windows";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system takes the superuser";
    TempFolder installed;
    const std::string program = installProgram(installed.path());
    TempFolder folder;
    const SmallDisk disk(folder.path());
    if (!disk.failure().empty()) GTEST_SKIP() << "no tmpfs here: " << disk.failure();
    LoopbackServer server({.reply = kRecordsReply});
    const std::string before = onePageResultFile();
    folder.write("corvane.ini", before);
    // Four pages left: FormSaveCard.ini takes one, url.txt one, the reply file one until the
    // result files are written, corvane.ini's temporary file two. Never the disk under the
    // folder: only the small file system is filled.
    const std::uintmax_t left = fs::space(folder.path()).available;
    ASSERT_TRUE(left >= 4 * kPage && left <= 64 * 1024) << left;
    folder.write("filler", std::string(left - 4 * kPage, 'f'));
    const ProgramResult result = runHoldingCorvaneIni(folder, program, server.port());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_FALSE(folder.exists("END.TXT"));
    EXPECT_EQ(folder.read("corvane.ini"), before);
    EXPECT_FALSE(holdsTemporaries(folder));
    const std::string failed =
        "Unable to write to " + spelledByTheProgram(folder.file("corvane.ini"));
    const size_t at = result.errors.find(failed + " (");
    ASSERT_NE(at, std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("; the file holds its earlier content again)", at),
              std::string::npos)
        << result.errors;
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].fields.find(" exit=1 reason="), std::string::npos) << lines[0].fields;
    EXPECT_NE(lines[0].fields.find(failed), std::string::npos) << lines[0].fields;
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
        SCOPED_TRACE(c.fault);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        const ProgramResult result = runWithFault(folder, server, c.fault);
        const std::string reason =
            c.reason + (c.namesFolder ? folder.path() + ". Input/output error." : "");
        EXPECT_TRUE(result.finished) << c.fault;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 1) << c.fault;
        EXPECT_FALSE(folder.exists("END.TXT")) << c.fault;
        EXPECT_NE(result.errors.find("Corvane: " + reason), std::string::npos)
            << c.fault << ": " << result.errors;
        EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos) << c.fault;
        // A fault at END.TXT follows the line written before it: a second line of the same
        // process corrects its exit code.
        const std::vector<RunLogLine> lines = runLogLines(folder);
        EXPECT_EQ(lines.size(), c.atEndTxt ? 2u : 1u) << c.fault;
        if (lines.size() != (c.atEndTxt ? 2u : 1u)) continue;
        if (c.atEndTxt) {
            EXPECT_TRUE(lines[0].fields.ends_with(" exit=0")) << lines[0].fields;
            EXPECT_EQ(lines[0].processId, lines[1].processId) << c.fault;
        }
        EXPECT_NE(lines.back().fields.find(R"(exit=1 reason=")" + reason), std::string::npos)
            << lines.back().fields;
    }
}

// A disk that begins to fail in the middle of a run: a check, a write or a flush that cannot be
// made is a failure with the system's own reason, never a verdict on the file. The run leaves no
// file it made and could not finish, END.TXT, the reply file and temporary files included, and
// ends with 1: a result file whose data or folder entry may not be on the disk is no result.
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
        {"data flushes", "corvane.ini", "query failed: Unable to write to %s (Input/output error)",
         ""},
        // The rename came before the folder's flush: the file holds the failure step's whole text.
        {"folder flushes", "corvane.ini",
         "query failed: Unable to write to %s (Input/output error)", "no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        const ProgramResult result = runWithFault(folder, server, c.fault);
        std::string reason = c.failure;
        reason.replace(reason.find("%s"), 2, folder.file(c.file));
        EXPECT_TRUE(result.finished) << c.fault;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 1) << c.fault;
        EXPECT_FALSE(folder.exists("END.TXT")) << c.fault;
        EXPECT_FALSE(folder.exists("temp.adpheadlines.xml")) << c.fault;
        EXPECT_NE(result.errors.find("Corvane: " + reason), std::string::npos)
            << c.fault << ": " << result.errors;
        EXPECT_EQ(result.errors.find("Not a regular file"), std::string::npos) << result.errors;
        const std::vector<std::string> names = folder.names();
        EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) {
            return name.ends_with(".tmp");
        })) << c.fault;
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

// A reply file whose removal fails once, as while a scanner looks at it, goes at the second try;
// one that stays is named in the log line of a run that still ends with its results, and the
// next run removes it.
struct ReplyRemovalCase {
    const char* name;
    const char* fault;  // for the preloaded shim
    bool stays;         // the reply file after the run
};

void PrintTo(const ReplyRemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplyRemoval : public testing::TestWithParam<ReplyRemovalCase> {};

TEST_P(ReplyRemoval, IsTriedAgainAndAFileThatStaysIsNamedInTheLog) {
    if (underWine()) GTEST_SKIP() << "the fault is preloaded into the Linux program";
    const auto& [name, fault, stays] = GetParam();
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    const ProgramResult result = runWithFault(folder, server, fault);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos);
    EXPECT_EQ(folder.exists("temp.adpheadlines.xml"), stays);
    const std::string cannotGo =
        "Cannot delete file \"" + folder.file("temp.adpheadlines.xml") + "\". ";
    EXPECT_EQ(result.errors.find(cannotGo) != std::string::npos, stays) << result.errors;
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].fields.find(quotedAsLogged(cannotGo + "Input/output error")) != std::string::npos,
        stays)
        << lines[0].fields;
    if (!stays) return;
    // The program runWithFault installed, started again without the fault.
    const ProgramResult next =
        runProgram(folder.file("Corvane"), {"8800123", "1", "2"}, 400s, kOffscreen);
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.exitCode, 0) << next.errors;
    EXPECT_FALSE(folder.exists("temp.adpheadlines.xml"));
}

// A reply file whose removal fails once, as while a scanner looks at it, goes at the second try;
// one that stays is named in the log line of a run that still ends with its results, and the
// next run removes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyRemoval,
    testing::Values(ReplyRemovalCase{"FailedOnce", "first removal of the reply file", false},
                    ReplyRemovalCase{"FailingForGood", "removals of the reply file", true}),
    [](const auto& info) { return std::string(info.param.name); });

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
        SCOPED_TRACE(name);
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
        EXPECT_TRUE(result.finished) << name;
        if (!result.finished) continue;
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
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = c.reply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port(), "RPCHOST=" + c.host + "\r\n"));
        const ProgramResult result =
            runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 400s, kOffscreen);
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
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

// C1 controls and Unicode's line and paragraph separators from a reply reach neither standard
// error nor the log as they came: in their UTF-8 forms whatever the code page, as bytes 0x80 to
// 0x9F where the system's code page (Linux: the locale's, UTF-8 here) makes controls of them.
TEST(HandOff, ControlCharactersBeyondAsciiAreEncodedInReportsAndTheLog) {
    const std::string utf8Forms =
        "\xC2\x9B"
        "2J\xC2\x85x\xE2\x80\xA8y\xE2\x80\xA9z";
    const std::string encodedForms = "%C2%9B2J%C2%85x%E2%80%A8y%E2%80%A9z";
    LoopbackServer server(
        {.reply = "HTTP/1.1 200 OK\r\n\r\n" + utf8Forms + "\x9B\x85<r>not closed"});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 400s, kOffscreen);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(folder.read("corvane.ini").find("con=no"), std::string::npos);
    const std::vector<RunLogLine> logged = runLogLines(folder);
    ASSERT_EQ(logged.size(), 1u);
    // Wine's code page here is Windows-1252, where the two bytes are the letters "›" and "…".
    const std::string bytesAlone = underWine() ? "\x9B\x85" : "%9B%85";
    const std::string shown = encodedForms + bytesAlone + "<r>not closed";
    EXPECT_NE(result.errors.find(shown), std::string::npos) << result.errors;
    EXPECT_NE(logged[0].fields.find("Line: 1%0D%0A" + shown + "\""), std::string::npos)
        << logged[0].fields;
}

}  // namespace
