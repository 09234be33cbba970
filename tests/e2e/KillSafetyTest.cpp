// The program killed at random moments of a run that writes both result files: each file is
// always whole, either as it was before some write or as that write left it, and the next run
// succeeds.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "files/IniFile.h"
#include "query/ReplyFile.h"

namespace {

using namespace std::chrono_literals;

// Enough random moments to land in each write of a run many times over.
constexpr int kKills = 80;

const std::string kBefore = "[result]\r\ncard_no=7700999\r\namt=0\r\ncon=no\r\nnote=\r\n";

// Every content a result file has, in order, while a run that finds records writes it.
std::vector<std::string> statesOfARecordsRun() {
    std::vector<std::string> states{kBefore};
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"card_no", "8800123"},
                                     {"amt", "    500"},
                                     {"con", "ok"},
                                     {"note", ""}}) {
        states.push_back(withKeyWritten(states.back(), "result", key, value));
    }
    return states;
}

TEST(KillSafety, ResultFilesAreNeverTorn) {
    const std::string body =
        "<r><l><item><ADD_CASH>200</ADD_CASH></item><item><ADD_CASH>300</ADD_CASH></item></l></r>";
    LoopbackServer server({.reply = "HTTP/1.1 200 OK\r\n\r\n" + body, .lifetime = 300s});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    const std::vector<std::string> arguments{"8800123", "1000", "4321"};
    const std::vector<std::string> states = statesOfARecordsRun();
    const std::set<std::string> valid(states.begin(), states.end());

    // How long a whole run takes here sets the range of the moments to kill it at.
    folder.write("corvane.ini", kBefore);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runProgram(program, arguments).finished);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(folder.read("corvane.ini"), states.back());

    std::mt19937 random(4711);
    std::uniform_int_distribution<long long> moment(0, runTime.count() * 3 / 2);
    // A count, not a time budget: a busy machine makes each run slower, never the test weaker.
    for (int kills = 0; kills < kKills; ++kills) {
        folder.write("corvane.ini", kBefore);
        folder.write("usecard.ini", kBefore);
        const RunningProgram child = startProgram(program, arguments);
        ASSERT_GT(child.pid, 0) << "the program could not be started";
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child.pid, SIGKILL);
        waitProgram(child, 10s);
        for (const char* name : {"corvane.ini", "usecard.ini"}) {
            ASSERT_TRUE(valid.count(folder.read(name)))
                << name << " torn after kill " << kills << ":\n"
                << folder.read(name);
        }
    }

    const ProgramResult result = runProgram(program, arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(folder.read("corvane.ini"), states.back());
    EXPECT_EQ(folder.read("usecard.ini"), states.back());
    EXPECT_EQ(folder.read("END.TXT"), "");
}

// A killed run's reply file holds that card's records; the next run removes it before anything
// else, so not even a run whose transfer fails leaves it. One that cannot go (a folder of that
// name) is named on standard error, and the run goes on.
TEST(KillSafety, AReplyFileLeftByAKilledRunGoesWithTheNextRun) {
    const std::string left = "<r><l><item><MASTERCARD_ID>7700999</MASTERCARD_ID></item></l></r>";
    for (const bool folderOfThatName : {false, true}) {
        SCOPED_TRACE(folderOfThatName ? "a folder of that name" : "a reply file");
        LoopbackServer server({.reply = "HTTP/1.1 503 Service Unavailable\r\n\r\n"});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        if (folderOfThatName) {
            std::filesystem::create_directory(folder.file(kReplyFileName));
        } else {
            folder.write(kReplyFileName, left);
        }
        const ProgramResult result =
            runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 60s);
        EXPECT_TRUE(result.finished);
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(folder.read("END.TXT"), "");
        EXPECT_NE(folder.read("corvane.ini").find("amt=0\r\ncon=no\r\n"), std::string::npos);
        EXPECT_EQ(folder.exists(kReplyFileName), folderOfThatName);
        EXPECT_EQ(result.errors.find("Cannot delete file \"") != std::string::npos,
                  folderOfThatName)
            << result.errors;
    }
}

}  // namespace
