// Corvane.exe as a Windows desktop runs it, under Wine: where no window can be made (Wine without
// a display, a window station without a desktop) the run goes on without one and ends by itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

const std::string kRecordsReply =
    "HTTP/1.1 200 OK\r\n\r\n<r><l><item><ADD_CASH>200</ADD_CASH></item>"
    "<item><ADD_CASH>300</ADD_CASH></item></l></r>";

bool underWine() {
    return std::getenv("CORVANE_TEST_LAUNCHER") != nullptr;
}

std::string settingsFor(unsigned short port) {
    return "[SET]\r\nRPCPORT=" + std::to_string(port) + "\r\n";
}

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
    EXPECT_NE(result.errors.find("cannot create the window"), std::string::npos) << result.errors;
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
}

}  // namespace
