// Runs with nobody at the screen, as a point-of-sale program starts them: each run hands back its
// own result (result files, then END.TXT, exit code 0) or nothing (no END.TXT, exit code 1), in
// bounded time, whatever its folder holds and whatever its arguments are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Eventually.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "SampleServerProcess.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string okResult(const std::string& card, const std::string& amount) {
    return "[result]\r\ncard_no=" + card + "\r\namt=" + amount + "\r\ncon=ok\r\nnote=\r\n";
}

// The goal for a run's peak memory whatever its side files hold; the sanitizers' own bookkeeping
// comes on top of it.
#ifdef CORVANE_SANITIZED
constexpr long kPeakMemoryLimitKiB = 1200 * 1024;
#else
constexpr long kPeakMemoryLimitKiB = 400 * 1024;
#endif

std::string readWholeFileOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool isRegularFile(const TempFolder& folder, const std::string& name) {
    return fs::is_regular_file(fs::symlink_status(folder.file(name)));
}

std::string cardOf(const std::string& result) {
    const size_t at = result.find("card_no=");
    return at == std::string::npos ? "" : result.substr(at + 8, result.find('\r', at) - at - 8);
}

// Two runs started together: the one that started later ends with END.TXT and its card in the
// result files; the earlier one either ended before the later one started, or leaves the folder
// to it without END.TXT.
TEST(Unattended, RunsStartedTogetherLeaveTheLaterCard) {
    SampleServer server;
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    // The program's files, then what the runs write.
    std::vector<std::string> names = folder.names();
    names.insert(names.end(), {"END.TXT", "corvane.ini", "corvane.log", "url.txt", "usecard.ini"});
    std::sort(names.begin(), names.end());
    // Each card with its own sum: 250.5 - 50 + 1000 after record 1001, 300 + 120 after 0.
    const std::vector<std::vector<std::string>> cards{{"8800123", "1001", "1"},
                                                      {"8800456", "0", "2"}};
    const std::vector<std::string> results{okResult("8800123", "   1201"),
                                           okResult("8800456", "    420")};
    size_t logged = 0;
    for (int pair = 0; pair < 30; ++pair) {
        const RunningProgram a = startProgram(program, cards[0], kOffscreen);
        const RunningProgram b = startProgram(program, cards[1], kOffscreen);
        const ProgramResult ends[] = {waitProgram(a, 400s), waitProgram(b, 400s)};
        ASSERT_TRUE(ends[0].finished && ends[1].finished) << "pair " << pair;
        const std::string corvane = folder.read("corvane.ini");
        int written = 0;
        for (size_t run = 0; run < 2; ++run) {
            if (ends[run].exitCode == 0) {
                ++written;
                continue;
            }
            EXPECT_EQ(ends[run].exitCode, 1) << "pair " << pair << ends[run].errors;
            EXPECT_NE(ends[run].errors.find("a newer run took over"), std::string::npos)
                << ends[run].errors;
            // The card that ended last is the one in the files.
            EXPECT_EQ(corvane, results[1 - run]) << "pair " << pair;
        }
        EXPECT_GE(written, 1) << "pair " << pair;
        EXPECT_TRUE(corvane == results[0] || corvane == results[1]) << "pair " << pair << corvane;
        EXPECT_EQ(folder.read("usecard.ini"), corvane) << "pair " << pair;
        EXPECT_EQ(folder.read("END.TXT"), "") << "pair " << pair;
        EXPECT_EQ(folder.names(), names) << "pair " << pair;
        // Each run its own line, however close together they ran; a run that finds the newer one
        // after its line for exit code 0, while it writes END.TXT, adds a second with exit code 1.
        // A run's lines are told by its card (the process ids of Corvane.exe are Wine's own).
        const std::vector<RunLogLine> lines = runLogLines(folder);
        const std::vector<RunLogLine> pairLines(lines.begin() + std::min(logged, lines.size()),
                                                lines.end());
        logged = lines.size();
        size_t ofTheRuns = 0;
        for (size_t run = 0; run < 2; ++run) {
            const std::string card = "card=\"" + cards[run][0] + "\"";
            std::vector<std::string> exits;
            for (const RunLogLine& line : pairLines) {
                const size_t at = line.fields.find(" exit=");
                if (line.fields.starts_with(card)) exits.push_back(line.fields.substr(at + 6, 1));
            }
            const std::string code = std::to_string(ends[run].exitCode);
            EXPECT_TRUE(exits == std::vector<std::string>{code} ||
                        (code == "1" && exits == std::vector<std::string>{"0", "1"}))
                << "pair " << pair << " run " << run << ": " << exits.size() << " lines";
            ofTheRuns += exits.size();
        }
        EXPECT_EQ(pairLines.size(), ofTheRuns) << "pair " << pair;
    }
}

struct NewerRunCase {
    const char* name;
    std::string reply;  // what the server sends every run
    int newer;          // how many runs start after the first
};

void PrintTo(const NewerRunCase& c, std::ostream* out) {
    *out << c.name;
}

class NewerRun : public testing::TestWithParam<NewerRunCase> {};

// A cashier gives up on a slow run and starts the next card, maybe another: the first run waits
// for a server that holds its reply back until every newer run has started. The caller of the
// newest run, polling END.TXT from the moment that run has started (it removes the END.TXT left
// in the folder), always reads the newest card; every older run ends with exit code 1.
TEST_P(NewerRun, TakesOverFromOneThatWaitsOnTheServer) {
    const NewerRunCase& c = GetParam();
    std::atomic<bool> released = false;
    LoopbackServer server({.reply = c.reply, .holdReply = [&](size_t connection) {
                               return connection == 0 && !released;
                           }});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    std::vector<RunningProgram> runs{startProgram(program, {"8800100", "1", "2"}, kOffscreen)};
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; })) << c.name;
    std::string newest;
    for (int run = 1; run <= c.newer; ++run) {
        folder.write("END.TXT", "");
        newest = "88002" + std::to_string(run) + "0";
        runs.push_back(startProgram(program, {newest, "1", "2"}, kOffscreen));
        ASSERT_TRUE(eventually([&] { return !folder.exists("END.TXT"); })) << c.name;
    }
    released = true;
    ASSERT_TRUE(eventually([&] { return folder.exists("END.TXT"); })) << c.name;
    EXPECT_EQ(cardOf(folder.read("corvane.ini")), newest) << c.name;
    for (size_t run = 0; run < runs.size(); ++run) {
        const ProgramResult result = waitProgram(runs[run], 400s);
        ASSERT_TRUE(result.finished) << c.name;
        const bool last = run + 1 == runs.size();
        EXPECT_EQ(result.exitCode, last ? 0 : 1) << c.name << " run " << run << result.errors;
        if (!last) {
            EXPECT_NE(result.errors.find("a newer run took over"), std::string::npos)
                << c.name << result.errors;
        }
    }
    EXPECT_EQ(cardOf(folder.read("corvane.ini")), newest) << c.name;
    EXPECT_EQ(folder.read("END.TXT"), "") << c.name;
    // Only the first and the newest run asked the server.
    EXPECT_EQ(server.requests().size(), 2u) << c.name;
    // Each run its line; an older one's says why it handed back nothing.
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), runs.size()) << c.name;
    for (const RunLogLine& line : lines) {
        const bool older = !line.fields.starts_with("card=\"" + newest + "\"");
        EXPECT_EQ(line.fields.substr(line.fields.find(" exit="), 7), older ? " exit=1" : " exit=0")
            << c.name << ": " << line.fields;
        EXPECT_EQ(line.fields.ends_with(R"( reason="a newer run took over the folder.")"), older)
            << c.name << ": " << line.fields;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewerRun,
    testing::Values(NewerRunCase{"Records", kRecordsReply, 1},
                    NewerRunCase{"RecordsTwoNewerRuns", kRecordsReply, 2},
                    NewerRunCase{"NoRecords", "HTTP/1.1 200 OK\r\n\r\n<r><l/></r>", 1},
                    NewerRunCase{"NotXml", "HTTP/1.1 200 OK\r\n\r\n<html><p>item<br></html>", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A newer run that ended without ever holding the folder (ended by its caller while it waited,
// or given up after its wait) took nothing over: the older run hands back its own card, with
// END.TXT and exit code 0, as if the newer one had never started.
TEST(Unattended, ANewerRunThatEndedWhileItWaitedLeavesTheOlderOneItsResult) {
    std::atomic<bool> released = false;
    LoopbackServer server({.reply = kRecordsReply, .holdReply = [&](size_t) { return !released; }});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    const RunningProgram older = startProgram(program, {"8800123", "1", "2"}, kOffscreen);
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; }));
    folder.write("END.TXT", "");
    const RunningProgram newer = startProgram(program, {"8800456", "1", "2"}, kOffscreen);
    // Its start is marked before it removes END.TXT.
    ASSERT_TRUE(eventually([&] { return !folder.exists("END.TXT"); }));
    ::kill(newer.pid, SIGKILL);
    ASSERT_TRUE(waitProgram(newer, 60s).finished);
    released = true;
    const ProgramResult result = waitProgram(older, 400s);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_EQ(folder.read("corvane.ini"), okResult("8800123", "    500"));
    EXPECT_EQ(server.requests().size(), 1u);
}

// Whether the process is in a pause of its own (a sleep system call). Before a run holds its
// folder, its only pause is between two tries for the folder, after it found the folder held.
bool pausing(pid_t pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;  // stays so for a process that is running, not in a system call
    call >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

// A run removes the END.TXT left in its folder at once, and waits for the folder without
// touching anything else.
TEST(Unattended, ARunWaitsForTheFolderAndTouchesNothingMeanwhile) {
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    folder.write("END.TXT", "");
    const std::string program = installProgram(folder.path());
    std::vector<std::string> untouched = folder.names();
    std::erase(untouched, "END.TXT");
    const int held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const RunningProgram running = startProgram(program, {"8800123", "1", "2"}, kOffscreen);
    ASSERT_TRUE(eventually([&] { return !folder.exists("END.TXT"); }));
    // Once it pauses, it has tried for the folder and found it held; all it did so far is seen.
    ASSERT_TRUE(eventually([&] { return pausing(running.pid); }));
    EXPECT_EQ(folder.names(), untouched);
    EXPECT_TRUE(server.requests().empty());
    ::close(held);
    const ProgramResult result = waitProgram(running, 400s);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(folder.read("corvane.ini"), okResult("8800123", "    500"));
}

// A failure that keeps the result files from being written, on a screen nobody sees.
struct LeavingCase {
    const char* name;
    std::function<void(const TempFolder&)> prepare;
    const char* message;  // a part of the report on standard error
};

void PrintTo(const LeavingCase& c, std::ostream* out) {
    *out << c.name;
}

const LeavingCase kLeaving[] = {
    {"ReadOnlyCorvaneIni",
     [](const TempFolder& folder) {
         folder.write("corvane.ini", "[result]\r\n");
         ::chmod(folder.file("corvane.ini").c_str(), 0444);
     },
     "Unable to write to "},
    {"FolderUrlTxt", [](const TempFolder& folder) { fs::create_directory(folder.file("url.txt")); },
     "url.txt\". Is a directory."},
    {"FolderCorvaneIni",
     [](const TempFolder& folder) { fs::create_directory(folder.file("corvane.ini")); },
     "Unable to write to "},
    {"FolderUsecardIni",
     [](const TempFolder& folder) { fs::create_directory(folder.file("usecard.ini")); },
     "Unable to write to "},
    {"FolderEndTxt",
     [](const TempFolder& folder) {
         fs::remove(folder.file("END.TXT"));
         fs::create_directory(folder.file("END.TXT"));
     },
     "END.TXT\". Is a directory."},
};

// A report up to the system's own words, which Wine gives as Windows does.
std::string withoutSystemWords(const std::string& report) {
    const size_t words = report.find(". ");
    return underWine() && words != std::string::npos ? report.substr(0, words + 2) : report;
}

class UnattendedFailure : public testing::TestWithParam<LeavingCase> {};

// The test command runs it under Wine without a display: nobody can answer there either.
TEST_P(UnattendedFailure, WithNobodyToAnswerEndsTheRunWithoutEndTxt) {
    if (underWine() && std::getenv("DISPLAY") != nullptr) GTEST_SKIP() << "Wine, no display";
    const LeavingCase& c = GetParam();
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    folder.write("END.TXT", "");
    c.prepare(folder);
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 20s, kOffscreen);
    ASSERT_TRUE(result.finished) << c.name << ": the run waited for somebody";
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_FALSE(isRegularFile(folder, "END.TXT")) << c.name;
    EXPECT_NE(result.errors.find(withoutSystemWords(c.message)), std::string::npos)
        << c.name << result.errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedFailure, testing::ValuesIn(kLeaving),
                         [](const auto& info) { return std::string(info.param.name); });

// Entries beside the program that are no regular files: a link to a file outside the folder, a
// dangling link, a FIFO. Each fails as its file's own rules say; nothing outside is written.
struct EntryCase {
    const char* name;
    const char* kind;  // "link", "dangling", "fifo"
    int exitCode;
    const char* con;  // the outcome in corvane.ini; empty when none is written
};

// The entry's name and kind as a test's name, a word in capitals as a word: "MCH_NO.TXT" as
// "fifo" is MchNoTxtAsFifo, "FormSaveCard.ini" as "link" FormSaveCardIniAsLink.
std::string entryCaseName(const EntryCase& c) {
    std::string name, word;
    const auto endWord = [&] {
        const bool capitals = std::none_of(word.begin(), word.end(),
                                           [](unsigned char byte) { return std::islower(byte); });
        for (size_t at = 0; at < word.size(); ++at) {
            const auto byte = static_cast<unsigned char>(word[at]);
            name += static_cast<char>(at == 0    ? std::toupper(byte)
                                      : capitals ? std::tolower(byte)
                                                 : byte);
        }
        word.clear();
    };
    for (const char byte : std::string(c.name) + " as " + c.kind) {
        if (std::isalnum(static_cast<unsigned char>(byte))) {
            word += byte;
        } else {
            endWord();
        }
    }
    endWord();
    return name;
}

void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.name << " as " << c.kind;
}

const EntryCase kEntries[] = {
    {"MCH_NO.TXT", "fifo", 0, "ok"},
    {"MCH_NO.TXT", "link", 0, "ok"},
    {"FormSaveCard.ini", "fifo", 0, "no"},
    {"FormSaveCard.ini", "link", 0, "no"},
    {"url.txt", "fifo", 1, ""},
    {"url.txt", "link", 1, ""},
    {"url.txt", "dangling", 1, ""},
    // The reply file's name is the program's own: whatever stands there is a dead run's, removed
    // (the link, never its target) once the folder is held.
    {"temp.adpheadlines.xml", "fifo", 0, "ok"},
    {"temp.adpheadlines.xml", "link", 0, "ok"},
    {"temp.adpheadlines.xml", "dangling", 0, "ok"},
    {"corvane.ini", "fifo", 1, ""},
    {"corvane.ini", "link", 1, ""},
    {"usecard.ini", "dangling", 1, "no"},
    {"END.TXT", "fifo", 0, "ok"},
    {"END.TXT", "link", 0, "ok"},
};

class EntryBesideTheProgram : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryBesideTheProgram, IsUsedOnlyAsARegularFile) {
    const EntryCase& c = GetParam();
    const std::string label = std::string(c.name) + " as " + c.kind;
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    TempFolder outside;
    outside.write("target", settingsFor(server.port()));
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    fs::remove(folder.file(c.name));
    if (std::string(c.kind) == "fifo") {
        ASSERT_EQ(::mkfifo(folder.file(c.name).c_str(), 0644), 0);
    } else {
        fs::create_symlink(outside.file(std::string(c.kind) == "link" ? "target" : "missing"),
                           folder.file(c.name));
    }
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 30s, kOffscreen);
    ASSERT_TRUE(result.finished) << label << ": the run blocked";
    EXPECT_EQ(result.exitCode, c.exitCode) << label << result.errors;
    EXPECT_EQ(outside.names(), std::vector<std::string>{"target"}) << label;
    EXPECT_EQ(outside.read("target"), settingsFor(server.port())) << label;
    EXPECT_EQ(isRegularFile(folder, "END.TXT"), c.exitCode == 0) << label;
    const bool written = std::string(c.con).size() > 0 && isRegularFile(folder, "corvane.ini");
    EXPECT_EQ(written, std::string(c.con).size() > 0) << label;
    if (written) {
        EXPECT_NE(folder.read("corvane.ini").find(std::string("con=") + c.con), std::string::npos)
            << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryBesideTheProgram, testing::ValuesIn(kEntries),
                         [](const auto& info) { return entryCaseName(info.param); });

// Hard links beside the program to files outside its folder: nothing is written through one.
// url.txt and corvane.log, written where they stand, are refused as a symbolic link is; the files
// the run replaces or removes (the result files, END.TXT, a reply file) lose the link and leave
// the outside file's bytes as they were.
TEST(Unattended, NothingIsWrittenThroughAHardLink) {
    const struct {
        const char* name;
        std::vector<std::string> linked;
        int exitCode;
        const char* report;  // how the refusal's report starts; nullptr: none
    } cases[] = {
        {"url.txt", {"url.txt"}, 1, "Corvane: Cannot create file \""},
        {"corvane.log", {"corvane.log"}, 0, "Corvane: Cannot write the log \""},
        {"the files replaced or removed",
         {"corvane.ini", "usecard.ini", "END.TXT", "temp.adpheadlines.xml"},
         0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        TempFolder outside;
        // Nobody answers a box on Wine's desktop either.
        folder.write("FormSaveCard.ini", settingsFor(server.port(), "RPCUNATTENDED=1\r\n"));
        const std::string program = installProgram(folder.path());
        for (const std::string& name : c.linked) {
            outside.write(name, "another program's " + name + "\r\n");
            fs::create_hard_link(outside.file(name), folder.file(name));
        }
        const ProgramResult result = runProgram(program, {"8800123", "1", "2"}, 30s, kOffscreen);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        for (const std::string& name : c.linked) {
            EXPECT_EQ(outside.read(name), "another program's " + name + "\r\n") << name;
        }
        EXPECT_EQ(isRegularFile(folder, "END.TXT"), c.exitCode == 0);
        if (c.report != nullptr) {
            const std::string refusal =
                c.report + spelledByTheProgram(folder.file(c.linked[0])) +
                "\". Not a regular file of its own: another name links to it";
            EXPECT_NE(result.errors.find(refusal), std::string::npos) << result.errors;
        } else {
            // A replaced file keeps what it held, as any other: the bytes its names shared.
            for (const std::string name : {"corvane.ini", "usecard.ini"}) {
                EXPECT_EQ(folder.read(name),
                          "another program's " + name + "\r\n" + okResult("8800123", "    500"));
            }
            EXPECT_EQ(fs::hard_link_count(folder.file("corvane.ini")), 1u);
            EXPECT_EQ(fs::hard_link_count(folder.file("END.TXT")), 1u);
            EXPECT_FALSE(folder.exists("temp.adpheadlines.xml"));
        }
    }
}

TEST(Unattended, LineBreaksInArgumentsForgeNoLine) {
    const std::string forged = "8800111\r\n[result]\r\namt=99999\r\ncon=ok";
    for (size_t position = 0; position < 3; ++position) {
        for (const std::string& value : {forged, std::string("1\nforged=1"), std::string("1\r2")}) {
            SCOPED_TRACE(testing::Message()
                         << "argument " << position << ": " << testing::PrintToString(value));
            LoopbackServer server({.reply = kRecordsReply});
            TempFolder folder;
            folder.write("FormSaveCard.ini", settingsFor(server.port()));
            std::vector<std::string> arguments{"8800123", "1", "2"};
            arguments[position] = value;
            const ProgramResult result =
                runProgram(installProgram(folder.path()), arguments, 30s, kOffscreen);
            EXPECT_TRUE(result.finished);
            if (!result.finished) continue;
            EXPECT_EQ(result.exitCode, 0);
            for (const char* name : {"corvane.ini", "usecard.ini", "url.txt"}) {
                const std::string text = folder.read(name);
                size_t lines = 0;
                for (const char c : text) lines += c == '\n';
                const size_t expected = std::string(name) == "url.txt" ? 1 : 5;
                EXPECT_EQ(lines, expected) << name << " for argument " << position << ":\n" << text;
                EXPECT_EQ(text.find('\r'), text.find("\r\n")) << name;
            }
            EXPECT_EQ(server.requests().size(), 1u);
            if (server.requests().size() != 1u) continue;
            const std::string request = server.requests()[0];
            EXPECT_EQ(request.find("\r\n"), request.find(" HTTP/1.1\r\n") + 9);
        }
    }
}

// Writes a file of a head, a piece repeated up to about 100 MiB, and a tail, a piece at a time:
// the test's own memory would otherwise count in the run's, which starts as its copy.
void writeLarge(const TempFolder& folder, const std::string& name, const std::string& head,
                const std::string& piece, const std::string& tail) {
    constexpr size_t kSize = 100u << 20;
    std::string block;
    while (block.size() < (1u << 20)) block += piece;
    std::ofstream out(folder.file(name), std::ios::binary);
    out << head;
    for (size_t written = 0; written < kSize; written += block.size()) out << block;
    out << tail;
}

constexpr auto kLargeFileRunLimit = 400s;

struct LargeFileCase {
    const char* name;  // the case's
    const char* file;
    std::string head, piece, tail;
};

void PrintTo(const LargeFileCase& c, std::ostream* out) {
    *out << c.name;
}

class LargeSideFile : public testing::TestWithParam<LargeFileCase> {};

// Side files of 100 MiB: a run reads only what it needs of them, in one buffer at most.
TEST_P(LargeSideFile, StaysWithinBounds) {
    const LargeFileCase& c = GetParam();
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string tail = c.tail == "@SETTINGS@" ? settingsFor(server.port()) : c.tail;
    writeLarge(folder, c.file, c.head, c.piece, tail);
    // Only a guard against a run that never ends: a busy machine under the sanitizers takes
    // minutes over these files, and the server answers for its whole lifetime.
    const ProgramResult result = runProgram(installProgram(folder.path()), {"8800123", "1", "2"},
                                            kLargeFileRunLimit, kOffscreen);
    ASSERT_TRUE(result.finished) << c.file;
    EXPECT_EQ(result.exitCode, 0) << c.file << result.errors;
    EXPECT_LE(result.peakMemoryKiB, kPeakMemoryLimitKiB) << c.file;
    EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeSideFile,
    testing::Values(LargeFileCase{"FormSaveCardIni", "FormSaveCard.ini", "", "\r\n", "@SETTINGS@"},
                    LargeFileCase{"CorvaneIni", "corvane.ini", "[result]", "\r\n", ""},
                    LargeFileCase{"UsecardIni", "usecard.ini", "", "\r\n", "[result]\r\nnote=x"},
                    LargeFileCase{"MchNoTxtOfDigits", "MCH_NO.TXT", "", "7", ""},
                    LargeFileCase{"MchNoTxtOfLineBreaks", "MCH_NO.TXT", "4711\r\n", "\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A program whose own path the system cannot tell (its folder's path is longer than any path
// the system hands out) must not take the working folder for its own.
TEST(Unattended, WithoutItsOwnPathTheRunEndsAndTouchesNothing) {
    TempFolder base;
    int folder = ::open(base.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string level(200, 'd');
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(::mkdirat(folder, level.c_str(), 0755), 0);
        const int next = ::openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    ASSERT_EQ(::mkdirat(folder, "app", 0755), 0);
    {
        const std::string program = readWholeFileOf(CORVANE_PROGRAM);
        const int out = ::openat(folder, "app/Corvane", O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
        ASSERT_EQ(::write(out, program.data(), program.size()),
                  static_cast<ssize_t>(program.size()));
        ::close(out);
    }
    // The working folder is the deep one; the program sits in its "app" folder.
    ASSERT_EQ(::fchdir(folder), 0);
    ::close(folder);
    const ProgramResult result =
        runProgram("app/Corvane", {"8800123", "1", "2"}, 30s, {{"QT_QPA_PLATFORM=offscreen"}, "."});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
    for (const auto& entry : fs::directory_iterator("app"))
        names.push_back(entry.path().filename());
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("Cannot find the program's own path"), std::string::npos)
        << result.errors;
    EXPECT_EQ(names, (std::vector<std::string>{"app", "Corvane"}));
}

}  // namespace
