// Corvane.exe under faults of its own calls into the system: a traced run of ten records lists
// every call it makes of KERNEL32 and WS2_32, then each call is failed once, and from it on, in a
// run of its own (sharing violations on opens, renames and deletes), and in runs whose corvane.ini
// another program holds, so that it is updated in place, each write is cut short or failed. Every
// run must end within its limit, leave END.TXT if and only if it exits with 0 after whole result
// files of this run, tear no file, leave no stray one (but a removal that failed for good and is
// named), keep the caller's section of corvane.ini and never show the PIN.
//
// Any break fails, but of a call the C runtime makes before WinMain (named, left out). Runs only
// where CORVANE_TEST_FAULT_LAUNCH names fault_launch.exe and CORVANE_TEST_FAULT_DLL the DLL it
// loads (64-bit Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HeldFile.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

const std::string kCard = "8800123";
const std::string kPin = "8642097531";
const std::string kCallerSection = "[other]\r\nkeep=me\r\n";
const std::string kCorvaneBefore =
    "[result]\r\ncard_no=7700999\r\namt=    777\r\ncon=ok\r\nnote=stale\r\n" + kCallerSection;
const std::string kUsecardBefore =
    "[result]\r\ncard_no=7700999\r\npin_code=1111\r\namt=    777\r\ncon=ok\r\nnote=stale\r\n";
// Files a run may leave beside the program besides those it found.
const std::set<std::string> kRunFiles = {"END.TXT", "corvane.ini", "usecard.ini", "corvane.log",
                                         "url.txt"};
// A run ends by its own limits within this (no earlier run holds its folder, the server answers
// at once, a held file is waited for about 2 s): the launcher ends it there.
constexpr int kRunLimitMs = 20'000;

std::string tenRecords() {
    std::string body = "<addcash><list>";
    for (int record = 1; record <= 10; ++record) {
        body += "<item><MASTERBILLID>" + std::to_string(1000 + record) +
                "</MASTERBILLID><ADD_CASH>" + std::to_string(record * 10) + "</ADD_CASH></item>";
    }
    body += "</list></addcash>";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kRefused = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\nerror";

// One call of the traced run: the function, its call number, the file its path names ("-").
struct Call {
    std::string function;
    long number = 0;
    std::string file;
    bool beforeMain = false;  // made before WinMain's first call
};

enum class Scene { Plain, Held };  // Held: another program holds corvane.ini open

struct Fault {
    Scene scene = Scene::Plain;
    Call call;
    std::string mode;  // once, on, short

    std::string name() const {
        return std::string(scene == Scene::Held ? "held corvane.ini: " : "") + call.function + " " +
               std::to_string(call.number) + " (" + call.file + ") " + mode;
    }
};

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The result files a run without faults leaves, from what the folder held before.
struct Expected {
    std::string records[2];          // corvane.ini, usecard.ini after the records
    std::string failed[2];           // after the failure step, over the files before
    std::string failedOnRecords[2];  // after the failure step, over the records
};

struct Folder {
    std::unique_ptr<TempFolder> folder = std::make_unique<TempFolder>();
    std::unique_ptr<TempFolder> working = std::make_unique<TempFolder>();  // stays empty
    std::unique_ptr<LoopbackServer> server;
    std::string program;

    Folder(const std::string& reply, const std::string& corvane, const std::string& usecard)
        : server(std::make_unique<LoopbackServer>(ServerScript{.reply = reply})) {
        folder->write("FormSaveCard.ini", settingsFor(server->port(), "RPCUNATTENDED=1\r\n"));
        folder->write("MCH_NO.TXT", "4711\r\n");
        folder->write("corvane.ini", corvane);
        folder->write("usecard.ini", usecard);
        program = installProgram(folder->path());
    }
};

ProgramResult launch(const Folder& at, const std::vector<std::string>& environment) {
    ProgramOptions options;
    options.workingFolder = at.working->path();
    options.environment = environment;
    options.environment.push_back("CORVANE_FAULT_WAIT_MS=" + std::to_string(kRunLimitMs));
    return runProgram(setting("CORVANE_TEST_FAULT_LAUNCH"),
                      {spelledByTheProgram(setting("CORVANE_TEST_FAULT_DLL")),
                       spelledByTheProgram(at.program), kCard, "1000", kPin},
                      std::chrono::milliseconds(kRunLimitMs) + 30s, options);
}

// The calls of a run without faults, in the scene given.
std::vector<Call> traceCalls(Scene scene) {
    Folder at(tenRecords(), kCorvaneBefore, kUsecardBefore);
    std::unique_ptr<HeldFile> held;
    if (scene == Scene::Held) held = std::make_unique<HeldFile>(at.folder->file("corvane.ini"));
    TempFolder traces;
    const ProgramResult result =
        launch(at, {"CORVANE_FAULT_TRACE=" + spelledByTheProgram(traces.file("trace"))});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::ifstream in(traces.file("trace"));
    std::vector<Call> calls;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Call call;
        std::string pre;
        words >> call.function >> call.number >> call.file >> pre;
        call.beforeMain = pre == "pre";
        // Counted only: its first call marks WinMain's start.
        if (call.function != "GetCommandLineA") calls.push_back(call);
    }
    return calls;
}

Expected expectedFiles() {
    Expected expected;
    const char* names[] = {"corvane.ini", "usecard.ini"};
    Folder records(tenRecords(), kCorvaneBefore, kUsecardBefore);
    EXPECT_EQ(launch(records, {}).exitCode, 0);
    Folder failed(kRefused, kCorvaneBefore, kUsecardBefore);
    EXPECT_EQ(launch(failed, {}).exitCode, 0);
    for (int file = 0; file < 2; ++file) {
        expected.records[file] = records.folder->read(names[file]);
        expected.failed[file] = failed.folder->read(names[file]);
    }
    Folder again(kRefused, expected.records[0], expected.records[1]);
    EXPECT_EQ(launch(again, {}).exitCode, 0);
    for (int file = 0; file < 2; ++file)
        expected.failedOnRecords[file] = again.folder->read(names[file]);
    return expected;
}

// Bytes as a line: line ends and control bytes as escapes.
std::string shown(const std::string& bytes) {
    std::string line;
    for (const char byte : bytes) {
        if (byte == '\r') {
            line += "\\r";
        } else if (byte == '\n') {
            line += "\\n";
        } else {
            line += byte;
        }
    }
    return line;
}

// Whether the text has a result file's whole form (its keys, each once, in the program's order,
// the caller's section after them in corvane.ini): what it holds is then not torn but wrong.
bool resultForm(const std::string& text) {
    static const std::regex form(
        "\\[result\\]\r\ncard_no=[^\r\n]*\r\n(pin_code=[^\r\n]*\r\n)?amt=[^\r\n]*\r\n"
        "con=(ok|no)\r\nnote=[^\r\n]*\r\n(\\[other\\]\r\nkeep=me\r\n)?");
    return std::regex_match(text, form);
}

// What broke in one run under its fault; nothing when every promise held.
std::vector<std::string> breaksOf(const Fault& fault, const Expected& expected) {
    Folder at(tenRecords(), kCorvaneBefore, kUsecardBefore);
    std::unique_ptr<HeldFile> held;
    if (fault.scene == Scene::Held) {
        held = std::make_unique<HeldFile>(at.folder->file("corvane.ini"));
        if (!held->held()) return {"harness: corvane.ini not held"};
    }
    const std::vector<std::string> before = at.folder->names();
    const ProgramResult result = launch(at, {"CORVANE_FAULT=" + fault.call.function + " " +
                                             std::to_string(fault.call.number) + " " + fault.mode});
    held.reset();
    std::vector<std::string> breaks;
    if (!result.finished || result.exitCode == 124) return {"hung"};
    if (result.exitCode == 120) return {"harness: " + result.errors};
    if (result.exitCode != 0 && result.exitCode != 1) breaks.push_back("crashed");
    const TempFolder& folder = *at.folder;
    const bool ended = folder.exists("END.TXT");
    const std::string log = folder.exists("corvane.log") ? folder.read("corvane.log") : "";
    const std::string said = log + result.errors;
    if (said.find(kPin) != std::string::npos) breaks.push_back("PIN shown");
    if (!at.working->names().empty()) breaks.push_back("files in the working folder");
    if (ended && result.exitCode != 0) breaks.push_back("END.TXT without exit 0");
    if (!ended && result.exitCode == 0) breaks.push_back("exit 0 without END.TXT");
    const char* names[] = {"corvane.ini", "usecard.ini"};
    const std::string found[] = {kCorvaneBefore, kUsecardBefore};
    std::string files[2];
    bool whole = true;
    for (int file = 0; file < 2; ++file) {
        files[file] = folder.exists(names[file]) ? folder.read(names[file]) : "";
        const bool known = files[file] == found[file] || files[file] == expected.records[file] ||
                           files[file] == expected.failed[file] ||
                           files[file] == expected.failedOnRecords[file];
        if (!known) {
            whole = false;
            breaks.push_back((resultForm(files[file]) ? "wrong result in " : "torn ") +
                             std::string(names[file]));
            std::cerr << fault.name() << ": " << names[file] << " holds " << shown(files[file])
                      << ", exit " << result.exitCode << ", " << shown(result.errors) << "\n";
        }
    }
    if (files[0].find(kCallerSection) == std::string::npos)
        breaks.push_back("caller's section lost");
    const auto failedForm = [&](int file) {
        return files[file] == expected.failed[file] ||
               files[file] == expected.failedOnRecords[file];
    };
    const bool thisRun = (files[0] == expected.records[0] && files[1] == expected.records[1]) ||
                         (failedForm(0) && failedForm(1));
    if (ended && whole && !thisRun) breaks.push_back("END.TXT without this run's result files");
    for (const std::string& name : folder.names()) {
        if (kRunFiles.count(name) != 0 ||
            std::find(before.begin(), before.end(), name) != before.end())
            continue;
        // A removal that fails for good (not a deletion failed once, which a second try mends) is
        // named in the log; the next run removes the file.
        const bool once = fault.mode == "once" && fault.call.function.starts_with("DeleteFile");
        const bool named = log.find("Cannot delete file") != std::string::npos &&
                           log.find(name) != std::string::npos;
        if (named && !once) continue;
        breaks.push_back("stray file");
        std::cerr << fault.name() << ": stray " << name << ", exit " << result.exitCode << ", "
                  << shown(result.errors) << "\n";
    }
    return breaks;
}

// Of each function's calls at most this many are failed, spread evenly over them, the first and
// the last among them: the code pages' conversions alone make about a hundred calls alike.
constexpr size_t kCallsPerFunction = 12;

std::vector<Call> sampled(const std::vector<Call>& calls) {
    std::map<std::string, long> count;
    for (const Call& call : calls)
        count[call.function] = std::max(count[call.function], call.number);
    std::vector<Call> kept;
    for (const Call& call : calls) {
        const long all = count[call.function];
        const long every = (all + kCallsPerFunction - 2) / (kCallsPerFunction - 1);
        if (all <= long(kCallsPerFunction) || call.number == all || (call.number - 1) % every == 0)
            kept.push_back(call);
    }
    return kept;
}

// The faults of a sweep: the calls of a plain run failed once and from them on; in runs with
// corvane.ini held, each write cut short, failed once and from it on, and each call that sets a
// file's end or position failed once.
std::vector<Fault> faultsToSweep() {
    std::vector<Fault> faults;
    const std::vector<Call> plain = traceCalls(Scene::Plain);
    const std::vector<Call> chosen = sampled(plain);
    std::cout << "traced: " << plain.size() << " calls of a plain run, " << chosen.size()
              << " of them failed\n";
    for (const Call& call : chosen) {
        for (const char* mode : {"once", "on"}) faults.push_back({Scene::Plain, call, mode});
    }
    for (const Call& call : traceCalls(Scene::Held)) {
        if (call.function == "WriteFile") {
            for (const char* mode : {"short", "once", "on"})
                faults.push_back({Scene::Held, call, mode});
        } else if (call.function == "SetEndOfFile" || call.function == "SetFilePointerEx") {
            faults.push_back({Scene::Held, call, "once"});
        }
    }
    return faults;
}

TEST(WindowsFaults, EveryCallOfARunFailedKeepsItsPromises) {
    if (setting("CORVANE_TEST_FAULT_LAUNCH").empty() || !underWine()) {
        GTEST_SKIP() << "Corvane.exe under Wine with fault_launch.exe only";
    }
    const auto started = std::chrono::steady_clock::now();
    const Expected expected = expectedFiles();
    std::vector<Fault> faults = faultsToSweep();
    ASSERT_GT(faults.size(), 100u) << "the traced runs listed too few calls";
    // CORVANE_TEST_FAULTS_NAMED=TEXT keeps the faults whose name holds TEXT, to look at a few.
    const std::string named = setting("CORVANE_TEST_FAULTS_NAMED");
    std::erase_if(
        faults, [&](const Fault& fault) { return fault.name().find(named) == std::string::npos; });
    std::vector<std::vector<std::string>> breaks(faults.size());
    std::atomic<size_t> next = 0;
    std::vector<std::thread> workers;
    const unsigned parallel = std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u);
    for (unsigned worker = 0; worker < parallel; ++worker) {
        workers.emplace_back([&] {
            for (size_t run = next++; run < faults.size(); run = next++)
                breaks[run] = breaksOf(faults[run], expected);
        });
    }
    for (std::thread& worker : workers) worker.join();

    // The table: runs and holds, each kind of break with its runs.
    std::map<std::string, int> kinds;  // kind: runs
    size_t held = 0, beforeMain = 0;
    for (size_t run = 0; run < faults.size(); ++run) {
        const Fault& fault = faults[run];
        if (breaks[run].empty()) ++held;
        for (const std::string& kind : breaks[run]) {
            std::cout << "  " << fault.name() << ": " << kind;
            if (fault.call.beforeMain) {
                ++beforeMain;
                std::cout << " (before main, left out)\n";
                continue;
            }
            ++kinds[kind];
            std::cout << "\n";
            ADD_FAILURE() << fault.name() << ": " << kind;
        }
    }
    std::cout << "fault sweep: " << faults.size() << " runs, " << held << " held, in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                  started)
                     .count()
              << " s with " << parallel << " side by side\n";
    for (const auto& [kind, runs] : kinds) std::cout << "  " << kind << ": " << runs << " runs\n";
    if (beforeMain > 0) std::cout << "  before main (left out): " << beforeMain << "\n";
}

// Asio's own machinery failing: the completion wait (GetQueuedCompletionStatus) from the first
// wait after the receive has started, the receive still pending, its server answering only
// later; and the completion port's wake-up (PostQueuedCompletionStatus), which Asio posts to
// stop its context. The first ends the run as a transfer failure does, at once, not at the 30 s
// without a byte; the second costs the run nothing.
TEST(WindowsFaults, TheIoLibrarysOwnFailuresNeverEndTheProcess) {
    if (setting("CORVANE_TEST_FAULT_LAUNCH").empty() || !underWine()) {
        GTEST_SKIP() << "Corvane.exe under Wine with fault_launch.exe only";
    }
    const Expected expected = expectedFiles();
    const std::vector<Call> calls = traceCalls(Scene::Plain);
    const auto receive = std::find_if(calls.begin(), calls.end(),
                                      [](const Call& call) { return call.function == "WSARecv"; });
    const auto wait = std::find_if(receive, calls.end(), [](const Call& call) {
        return call.function == "GetQueuedCompletionStatus";
    });
    ASSERT_NE(wait, calls.end()) << "no completion wait after a receive in the trace";
    const struct {
        const char* name;
        std::string fault;
        bool silent;               // the server reads the request and never answers
        const std::string* files;  // what corvane.ini and usecard.ini then hold
    } cases[] = {
        {"the completion wait under a pending receive",
         "GetQueuedCompletionStatus " + std::to_string(wait->number) + " on", true,
         expected.failed},
        // Needed by nothing but the context's stop: the records are had.
        {"every wake-up of the completion port", "PostQueuedCompletionStatus 1 on", false,
         expected.records},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder at(tenRecords(), kCorvaneBefore, kUsecardBefore);
        // A silent server answers only a moment after the request, when the failed run has long
        // left the receive: its bytes must land in memory the run still owns, or nowhere.
        std::optional<std::chrono::steady_clock::time_point> asked;
        at.server = std::make_unique<LoopbackServer>(
            ServerScript{.reply = tenRecords(), .holdReply = [&asked, silent = c.silent](size_t) {
                             if (!silent) return false;
                             if (!asked) asked = std::chrono::steady_clock::now();
                             return std::chrono::steady_clock::now() - *asked < 300ms;
                         }});
        at.folder->write("FormSaveCard.ini", settingsFor(at.server->port(), "RPCUNATTENDED=1\r\n"));
        const auto started = std::chrono::steady_clock::now();
        const ProgramResult result = launch(at, {"CORVANE_FAULT=" + c.fault});
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_TRUE(at.folder->exists("END.TXT"));
        EXPECT_EQ(result.errors.find("query failed: ") != std::string::npos, c.silent)
            << result.errors;
        EXPECT_EQ(at.folder->read("corvane.ini"), c.files[0]);
        EXPECT_EQ(at.folder->read("usecard.ini"), c.files[1]);
    }
}

}  // namespace
