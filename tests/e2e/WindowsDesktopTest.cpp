// Corvane.exe as a Windows desktop runs it, under Wine: where no window can be made (Wine without
// a display, a window station without a desktop) the run goes on without one and ends by itself;
// a folder reached by two spellings is still one folder to the runs in it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Eventually.h"
#include "FolderWatch.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string okResult(const std::string& card) {
    return "[result]\r\ncard_no=" + card + "\r\namt=    500\r\ncon=ok\r\nnote=\r\n";
}

// The test command runs these with Wine's server started without a display.
TEST(NoDesktop, RunEndsByItselfWithItsResults) {
    if (!underWine() || std::getenv("DISPLAY") != nullptr) GTEST_SKIP() << "Wine, no display";
    LoopbackServer server({kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const ProgramResult result = runProgram(installProgram(folder.path()), {"8800123", "0", "1"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("corvane.ini"), okResult("8800123"));
    EXPECT_EQ(folder.read("END.TXT"), "");
    // Said once, in plain words: no stale error of an earlier call taken for the reason.
    EXPECT_EQ(result.errors,
              "Corvane: no display to show the window on: the run goes on without it\r\n");
}

// A failure that keeps the window open where a person could mend it ends the run here.
TEST(NoDesktop, FailureThatWouldKeepTheWindowOpenEndsTheRun) {
    if (!underWine() || std::getenv("DISPLAY") != nullptr) GTEST_SKIP() << "Wine, no display";
    LoopbackServer server({kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    folder.write("corvane.ini", "[result]\r\n");
    makeReadOnly(folder.file("corvane.ini"));
    const ProgramResult result = runProgram(installProgram(folder.path()), {"8800123", "0", "1"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_FALSE(folder.exists("END.TXT"));
    EXPECT_NE(result.errors.find("Unable to write to"), std::string::npos) << result.errors;
    // The missing display is said once, whatever else the run reports.
    const size_t said = result.errors.find("no display to show the window on");
    EXPECT_NE(said, std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("no display", said + 1), std::string::npos) << result.errors;
}

bool stillRunning(const RunningProgram& program) {
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return info.si_pid == 0;
}

// The place of the first event from `from` on about a name that starts with `name` (a temporary
// file of it too), of one of the kinds in `mask`; the end when there is none.
size_t firstAbout(const std::vector<FolderEvent>& events, size_t from, const std::string& name,
                  std::uint32_t mask = IN_ALL_EVENTS) {
    for (size_t at = from; at < events.size(); ++at) {
        if (events[at].name.starts_with(name) && (events[at].mask & mask) != 0) return at;
    }
    return events.size();
}

// Two runs, the second started by another spelling of the first one's folder: the second touches
// no file before the first has ended. The first run's reply is held back until the second has
// started (it removes END.TXT as it does), then drawn out; the folder's events tell the order.
void runsByTwoSpellingsTakeTurns(const std::string& folder, const std::string& secondProgram) {
    std::atomic<bool> secondStarted = false;
    LoopbackServer server(
        {.reply = kRecordsReply,
         .pieceSize = 8,
         .pieceDelay = 250ms,
         .lifetime = 120s,
         .holdReply = [&](size_t connection) { return connection == 0 && !secondStarted; }});
    std::ofstream(folder + "FormSaveCard.ini", std::ios::binary) << settingsFor(server.port());
    const std::string program = installProgram(folder);
    const RunningProgram first = startProgram(program, {"1111", "0", "1"});
    ASSERT_TRUE(eventually([&] { return !server.requests().empty() || !stillRunning(first); }));
    ASSERT_EQ(server.requests().size(), 1u);
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.watching());
    std::ofstream(folder + "END.TXT", std::ios::binary).flush();
    const RunningProgram second = startProgram(secondProgram, {"2222", "0", "2"});
    ASSERT_TRUE(eventually([&] { return !fs::exists(folder + "END.TXT"); }));
    secondStarted = true;
    const ProgramResult firstResult = waitProgram(first, 60s);
    const ProgramResult secondResult = waitProgram(second, 60s);
    ASSERT_TRUE(firstResult.finished && secondResult.finished);
    // One folder by either spelling: the newer run took it over, so the first leaves END.TXT to it.
    EXPECT_EQ(firstResult.exitCode, 1) << firstResult.errors;
    EXPECT_NE(firstResult.errors.find("a newer run took over the folder"), std::string::npos)
        << firstResult.errors;
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.errors;
    // From the second run's start on, the first run's log line (the last file it writes) comes
    // before anything of the second's: its url.txt is its first file.
    const std::vector<FolderEvent>& events = watch.events();
    const size_t secondStart = firstAbout(events, 0, "END.TXT", IN_DELETE) + 1;
    const size_t firstLogLine = firstAbout(events, secondStart, "corvane.log");
    const size_t secondUrl = firstAbout(events, secondStart, "url.txt");
    ASSERT_LE(secondStart, events.size());
    EXPECT_LT(firstLogLine, secondUrl);
    EXPECT_LT(secondUrl, events.size());
    // The second run wrote last. (Under Wine the first run's drawn-out transfer stalls while the
    // second waits for the folder, and ends as a failure; its outcome is not what this checks.)
    std::ifstream result(folder + "corvane.ini", std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(result), {}};
    for (const char* line : {"card_no=2222\r\n", "amt=    500\r\n", "con=ok\r\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << written;
    }
}

TEST(WindowsDesktop, RunsReachingOneFolderByTwoSpellingsTakeTurns) {
    if (!underWine()) GTEST_SKIP() << "Corvane.exe under Wine";
    TempFolder parent;
    const std::string folder = parent.path() + "lane/";
    fs::create_directory(folder);
    fs::create_directory_symlink(folder, parent.path() + "link");
    runsByTwoSpellingsTakeTurns(folder, parent.path() + "link/Corvane.exe");
}

// A drive letter that leads into the folder, as subst gives one: under Wine a drive is an entry
// of the prefix's dosdevices folder (Wine's subst makes none that another process sees).
TEST(WindowsDesktop, RunsReachingOneFolderByADriveLetterTakeTurns) {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!underWine() || prefix == nullptr) GTEST_SKIP() << "Corvane.exe under Wine";
    const fs::path drive = fs::path(prefix) / "dosdevices" / "y:";
    ASSERT_FALSE(fs::exists(fs::symlink_status(drive))) << drive << " is taken";
    TempFolder folder;
    fs::create_directory_symlink(folder.path(), drive);
    const struct Removed {
        fs::path drive;
        ~Removed() { fs::remove(drive); }
    } removed{drive};
    runsByTwoSpellingsTakeTurns(folder.path(), "Y:\\Corvane.exe");
}

}  // namespace
