// The protocol the integrators' pages give a calling program, followed step by step against the
// real program: END.TXT removed before the start, then either the process waited for or, by a
// caller that can only poll, END.TXT polled for and the card checked. Each rule, and what it
// gives where runs overlap.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "Eventually.h"
#include "FolderWatch.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Longer than any run here takes; the polls below end as soon as their condition holds.
constexpr auto kPollLimit = 120s;

// One value of [result] in a result file's text.
std::string resultValue(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size() + 2;
    return text.substr(begin, text.find('\r', begin) - begin);
}

// The card the run that wrote the folder's files was given: card_no after con=ok; after con=no,
// where a failed transfer writes no card_no, url.txt's card_id (written by the same run first).
std::string cardOfTheResult(const TempFolder& folder) {
    const std::string result = folder.read("corvane.ini");
    if (resultValue(result, "con") == "ok") return resultValue(result, "card_no");
    const std::string url = folder.read("url.txt");
    const size_t at = url.find("card_id=");
    return at == std::string::npos ? "" : url.substr(at + 8, url.find("&&", at) - at - 8);
}

// A caller that can only poll: it waits for END.TXT and takes corvane.ini once the result is the
// card it passed; an END.TXT with another card's result is not its run's, and it polls on.
// Nothing when no such result came within the limit.
std::optional<std::string> polledResult(const TempFolder& folder, const std::string& card) {
    if (!eventually([&] { return folder.exists("END.TXT") && cardOfTheResult(folder) == card; },
                    kPollLimit)) {
        return std::nullopt;
    }
    return folder.read("corvane.ini");
}

// A folder whose last run, for card 8800111, found records: its END.TXT and result files stay.
struct LaneAfterAnEarlierRun {
    explicit LaneAfterAnEarlierRun(unsigned short port) {
        folder.write("FormSaveCard.ini", settingsFor(port));
        program = installProgram(folder.path());
        const ProgramResult earlier = runProgram(program, {"8800111", "0", "1"}, kPollLimit);
        EXPECT_EQ(earlier.exitCode, 0) << earlier.errors;
        EXPECT_EQ(resultValue(folder.read("corvane.ini"), "card_no"), "8800111");
        EXPECT_TRUE(folder.exists("END.TXT"));
    }
    TempFolder folder;
    std::string program;
};

// Rule 1 and a caller that polls: END.TXT removed before the start can only come back from the
// new run, so the first END.TXT seen is the new card's.
TEST(PollingCaller, RemovesEndTxtStartsPollsAndReadsItsOwnRun) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "records");
        LoopbackServer server({.reply = kRecordsReply});
        LaneAfterAnEarlierRun lane(server.port());
        // A refusing port: con=no, and no card_no written; url.txt tells the run's card.
        if (refused) lane.folder.write("FormSaveCard.ini", settingsFor(1));
        fs::remove(lane.folder.file("END.TXT"));
        const RunningProgram run = startProgram(lane.program, {"8800222", "0", "1"});
        const bool ended = eventually([&] { return lane.folder.exists("END.TXT"); }, kPollLimit);
        EXPECT_TRUE(ended) << refused;
        if (!ended) continue;
        const std::string result = lane.folder.read("corvane.ini");
        EXPECT_EQ(resultValue(result, "con"), refused ? "no" : "ok");
        EXPECT_EQ(cardOfTheResult(lane.folder), "8800222") << result;
        // A failed transfer leaves the earlier card in corvane.ini: card_no alone would mislead.
        EXPECT_EQ(resultValue(result, "card_no"), refused ? "8800111" : "8800222");
        EXPECT_EQ(waitProgram(run, kPollLimit).exitCode, 0);
    }
}

// Rule 3: a polling caller that gives up on a slow run ends it before it starts the next, then
// removes END.TXT and polls; the card in the result is the one it passed.
TEST(PollingCaller, EndsTheOlderRunBeforeItStartsTheNext) {
    std::atomic<bool> released = false;
    LoopbackServer server({.reply = kRecordsReply, .holdReply = [&](size_t connection) {
                               return connection == 1 && !released;
                           }});
    LaneAfterAnEarlierRun lane(server.port());
    fs::remove(lane.folder.file("END.TXT"));
    const RunningProgram slow = startProgram(lane.program, {"8800222", "0", "1"});
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 2; }, kPollLimit))
        << "it never asked";
    ::kill(slow.pid, SIGKILL);
    const ProgramResult ended = waitProgram(slow, kPollLimit);
    ASSERT_TRUE(ended.finished);
    EXPECT_FALSE(lane.folder.exists("END.TXT")) << "a killed run writes none";
    released = true;

    fs::remove(lane.folder.file("END.TXT"));
    const RunningProgram next = startProgram(lane.program, {"8800333", "0", "1"});
    const std::optional<std::string> result = polledResult(lane.folder, "8800333");
    ASSERT_TRUE(result.has_value()) << "no END.TXT with the card passed";
    EXPECT_EQ(resultValue(*result, "con"), "ok");
    EXPECT_EQ(resultValue(*result, "amt"), "    500");
    EXPECT_EQ(waitProgram(next, kPollLimit).exitCode, 0);
}

// Rule 3 with only a process id: a caller that kept no handle ends the older run as the page
// shows it (OpenProcess, the program's path checked, TerminateProcess); no END.TXT of that run
// comes, and the next run hands back its own card.
TEST(PollingCaller, EndsTheOlderRunFromItsProcessId) {
    const char* endRun = std::getenv("CORVANE_TEST_END_RUN");
    if (!underWine() || endRun == nullptr) GTEST_SKIP() << "Corvane.exe and end_run_by_pid.exe";
    std::atomic<bool> released = false;
    LoopbackServer server({.reply = kRecordsReply, .holdReply = [&](size_t connection) {
                               return connection == 1 && !released;
                           }});
    LaneAfterAnEarlierRun lane(server.port());
    fs::remove(lane.folder.file("END.TXT"));
    std::string windowsProgram = "Z:" + lane.program;
    std::replace(windowsProgram.begin(), windowsProgram.end(), '/', '\\');
    const RunningProgram caller = startProgram(endRun, {windowsProgram, "8800222", "0", "1"});
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 2; }, kPollLimit))
        << "it never asked";
    fs::create_directory(lane.folder.file("end-now"));
    const ProgramResult ended = waitProgram(caller, kPollLimit);
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.exitCode, 0) << ended.errors;
    EXPECT_EQ(ended.output, "ended\r\n") << ended.errors;
    released = true;
    EXPECT_FALSE(lane.folder.exists("END.TXT")) << "an ended run writes none";

    const RunningProgram next = startProgram(lane.program, {"8800333", "0", "1"});
    const std::optional<std::string> result = polledResult(lane.folder, "8800333");
    ASSERT_TRUE(result.has_value()) << "no END.TXT with the card passed";
    EXPECT_EQ(waitProgram(next, kPollLimit).exitCode, 0);
}

// A stale END.TXT, left because the caller did not remove it, stands beside the earlier card's
// result: the card check passes it by and waits for the new run's.
TEST(PollingCaller, TheCardCheckPassesByAStaleEndTxt) {
    LoopbackServer server({.reply = kRecordsReply});
    LaneAfterAnEarlierRun lane(server.port());
    ASSERT_NE(cardOfTheResult(lane.folder), "8800222");
    const RunningProgram run = startProgram(lane.program, {"8800222", "0", "1"});
    const std::optional<std::string> result = polledResult(lane.folder, "8800222");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(resultValue(*result, "con"), "ok");
    EXPECT_EQ(waitProgram(run, kPollLimit).exitCode, 0);
}

// Rule 2, where runs overlap: a caller starts the next card while the older run still waits on
// the server. Waiting for each process tells them apart: the older ends with exit code 1 and
// writes no END.TXT, the newer with 0, END.TXT and its own card, whichever ends first.
TEST(PollingCaller, OverlappingRunsAreToldApartByTheirProcesses) {
    std::atomic<bool> released = false;
    LoopbackServer server({.reply = kRecordsReply, .holdReply = [&](size_t connection) {
                               return connection == 1 && !released;
                           }});
    LaneAfterAnEarlierRun lane(server.port());
    fs::remove(lane.folder.file("END.TXT"));
    const RunningProgram older = startProgram(lane.program, {"8800222", "0", "1"});
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 2; }, kPollLimit))
        << "it never asked";
    // An END.TXT of the test's own goes when the newer process runs; only then is the older run
    // let go, so that it ends after the newer one has started, as where a caller gave up on it.
    lane.folder.write("END.TXT", "");
    const RunningProgram newer = startProgram(lane.program, {"8800333", "0", "1"});
    ASSERT_TRUE(eventually([&] { return !lane.folder.exists("END.TXT"); }, kPollLimit));
    released = true;
    const ProgramResult newerEnd = waitProgram(newer, kPollLimit);
    const ProgramResult olderEnd = waitProgram(older, kPollLimit);

    EXPECT_EQ(newerEnd.exitCode, 0) << newerEnd.errors;
    EXPECT_EQ(olderEnd.exitCode, 1) << olderEnd.errors;
    EXPECT_NE(olderEnd.errors.find("a newer run took over the folder"), std::string::npos)
        << olderEnd.errors;
    EXPECT_TRUE(lane.folder.exists("END.TXT"));
    EXPECT_EQ(resultValue(lane.folder.read("corvane.ini"), "card_no"), "8800333");
}

// Two tills in one folder, each waiting for its own process as rule 2 says: till A's run ends
// with exit code 0 and END.TXT, but before A reads its files till B's run has written the same
// folder's (as when A reads 400 ms after its process ended and B started 300 ms after A). Exit code
// and END.TXT pass; only the card comparison tells A the result is B's: card_no after con=ok,
// url.txt's card_id after con=no, where card_no is still A's own.
TEST(PollingCaller, TwoTillsInOneFolderAreCaughtByTheCardComparison) {
    for (const bool refusedForB : {false, true}) {
        SCOPED_TRACE(refusedForB ? "refused for B" : "records for B");
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const std::string program = installProgram(folder.path());
        fs::remove(folder.file("END.TXT"));
        const ProgramResult tillA = runProgram(program, {"8800111", "0", "1"}, kPollLimit);
        EXPECT_EQ(tillA.exitCode, 0) << tillA.errors;
        if (tillA.exitCode != 0) continue;
        if (refusedForB) folder.write("FormSaveCard.ini", settingsFor(1));
        const ProgramResult tillB = runProgram(program, {"8800222", "0", "1"}, kPollLimit);
        EXPECT_EQ(tillB.exitCode, 0) << tillB.errors;
        if (tillB.exitCode != 0) continue;

        // A now reads: everything rule 2 looks at says "your result".
        EXPECT_TRUE(folder.exists("END.TXT"));
        if (!folder.exists("END.TXT")) continue;
        const std::string result = folder.read("corvane.ini");
        EXPECT_EQ(resultValue(result, "con"), refusedForB ? "no" : "ok");
        EXPECT_EQ(resultValue(result, "card_no"), refusedForB ? "8800111" : "8800222");
        // The comparison the page asks for catches B's card.
        EXPECT_EQ(cardOfTheResult(folder), "8800222") << refusedForB;
        EXPECT_NE(cardOfTheResult(folder), "8800111") << refusedForB;
    }
}

// A caller that ends a run at the earliest moment the page allows, the instant END.TXT is made
// (inotify tells it), never loses the run's log line: it is written, with exit code 0, before
// END.TXT. The table of ended runs and lost lines goes to the test's output.
TEST(PollingCaller, ARunEndedAtItsEndTxtHasItsLogLine) {
    constexpr int kRuns = 20;
    LoopbackServer server({.reply = kRecordsReply, .lifetime = 600s});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    int ended = 0, lost = 0, finishedFirst = 0;
    for (int run = 0; run < kRuns; ++run) {
        fs::remove(folder.file("END.TXT"));
        FolderWatch watch(folder.path());
        ASSERT_TRUE(watch.watching());
        const RunningProgram running = startProgram(program, {"8800123", "0", "1"});
        ASSERT_GT(running.pid, 0);
        const auto made = [&] {
            for (const FolderEvent& event : watch.events()) {
                if (event.name == "END.TXT" && (event.mask & IN_CREATE) != 0) return true;
            }
            return false;
        };
        // Polled without a pause: the end comes at once.
        const auto deadline = std::chrono::steady_clock::now() + kPollLimit;
        while (!made() && std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_TRUE(made()) << "run " << run << " made no END.TXT";
        ::kill(running.pid, SIGKILL);
        const ProgramResult result = waitProgram(running, kPollLimit);
        ASSERT_TRUE(result.finished);
        result.signal == SIGKILL ? ++ended : ++finishedFirst;
        const std::vector<RunLogLine> lines =
            folder.exists("corvane.log") ? runLogLines(folder) : std::vector<RunLogLine>{};
        if (lines.size() != static_cast<size_t>(run + 1 - lost)) {
            ++lost;
            continue;
        }
        EXPECT_TRUE(lines.back().fields.ends_with(" exit=0")) << lines.back().fields;
    }
    std::cout << "runs ended at END.TXT: " << kRuns << " (killed " << ended
              << ", ended by itself first " << finishedFirst << "), log lines lost: " << lost
              << "\n";
    EXPECT_EQ(lost, 0);
}

}  // namespace
