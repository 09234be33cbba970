// RPCUNATTENDED=1 on a display somebody could look at (Xvfb: the test's own for the Linux
// program, the one Wine's desktop runs on for Corvane.exe): nothing waits for a person. A failure
// that would show the box and keep the window open ends the run by itself, exit code 1 without
// END.TXT and the reason on standard error and in the log, and no window is ever mapped; a normal
// run is as without the setting. Without it the box waits as before.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Eventually.h"
#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The failures a run can be given from outside; an END.TXT that cannot be written after the
// result files is the run tests' (a fault of the folder in the middle of a run).
const struct FailureCase {
    const char* name;
    std::function<void(TempFolder&)> prepare;
    std::string report;  // how the report starts, before the file's path as the system spells it
    std::string file;
} kFailures[] = {
    {"url.txt a folder", [](TempFolder& folder) { fs::create_directory(folder.file("url.txt")); },
     "Cannot create file ", "url.txt"},
    {"read-only corvane.ini",
     [](TempFolder& folder) {
         folder.write("corvane.ini", "[result]\r\n");
         makeReadOnly(folder.file("corvane.ini"));
     },
     "Unable to write to ", "corvane.ini"},
};

TEST(UnattendedSetting, AFailureEndsTheRunWithoutAWindow) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no display";
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port(), "RPCUNATTENDED=1\r\n"));
        const std::string program = installProgram(folder.path());
        c.prepare(folder);
        MapWatch maps(display.name());
        const ProgramResult result =
            runProgram(program, {"8800123", "1", "2"}, 60s, display.options());
        EXPECT_TRUE(result.finished) << c.name << ": it waited for somebody";
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 1) << c.name << result.errors;
        EXPECT_FALSE(fs::is_regular_file(folder.file("END.TXT"))) << c.name;
        const size_t reported = result.errors.rfind("Corvane: " + c.report);
        EXPECT_NE(reported, std::string::npos) << c.name << result.errors;
        if (reported == std::string::npos) continue;
        EXPECT_NE(result.errors.find(c.file, reported), std::string::npos) << result.errors;
        const std::vector<RunLogLine> lines = runLogLines(folder);
        EXPECT_EQ(lines.size(), 1u) << c.name;
        if (lines.size() != 1u) continue;
        const std::string& logged = lines[0].fields;
        EXPECT_TRUE(logged.starts_with("unattended=1 ")) << logged;
        const size_t reason = logged.find("exit=1 reason=\"" + c.report);
        EXPECT_NE(reason, std::string::npos) << logged;
        EXPECT_NE(logged.find(c.file, reason), std::string::npos) << logged;
        EXPECT_EQ(maps.mappedSoFar(), 0) << c.name << ": a window came on screen";
    }
}

// Settings that cannot be trusted may have meant RPCUNATTENDED=1: a contradiction of it, or a
// settings file that is there but cannot be read, refuses the query and waits for nobody, also
// where the refusal itself cannot be handed over (a read-only corvane.ini).
TEST(UnattendedSetting, SettingsThatCannotBeTrustedWaitForNobody) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no display";
    const struct {
        const char* name;
        std::function<void(TempFolder&, unsigned short port)> prepare;
        std::string refusal;  // how the report of the refusal starts
    } cases[] = {
        {"RPCUNATTENDED=1 after RPCUNATTENDED=0",
         [](TempFolder& folder, unsigned short port) {
             folder.write("FormSaveCard.ini",
                          settingsFor(port, "RPCUNATTENDED=0\r\nRPCUNATTENDED=1\r\n"));
         },
         "FormSaveCard.ini gives RPCUNATTENDED more than once: \"0\", then \"1\""},
        {"a folder named FormSaveCard.ini",
         [](TempFolder& folder, unsigned short) {
             fs::create_directory(folder.file("FormSaveCard.ini"));
         },
         "Cannot open file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        const std::string program = installProgram(folder.path());
        c.prepare(folder, server.port());
        folder.write("corvane.ini", "[result]\r\n");
        makeReadOnly(folder.file("corvane.ini"));
        MapWatch maps(display.name());
        const ProgramResult result =
            runProgram(program, {"8800123", "1", "2"}, 60s, display.options());
        EXPECT_TRUE(result.finished) << "it waited for somebody";
        EXPECT_EQ(result.exitCode, 1) << result.errors;
        EXPECT_FALSE(fs::exists(folder.file("END.TXT")));
        EXPECT_TRUE(server.requests().empty());
        const size_t refused = result.errors.find("Corvane: query failed: " + c.refusal);
        EXPECT_NE(refused, std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("Corvane: Unable to write to ", refused), std::string::npos)
            << result.errors;
        const std::vector<RunLogLine> lines =
            folder.exists("corvane.log") ? runLogLines(folder) : std::vector<RunLogLine>();
        EXPECT_EQ(lines.size(), 1u);
        for (const RunLogLine& line : lines) {
            const size_t reason =
                line.fields.find("exit=1 reason=\"query failed: " + quotedAsLogged(c.refusal));
            EXPECT_NE(reason, std::string::npos) << line.fields;
            EXPECT_NE(line.fields.find(" Unable to write to ", reason), std::string::npos)
                << line.fields;
        }
        EXPECT_EQ(maps.mappedSoFar(), 0) << "a window came on screen";
    }
}

// The setting changes nothing where nothing fails, and shows nothing either.
TEST(UnattendedSetting, ANormalRunIsUnchanged) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no display";
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port(), "RPCUNATTENDED=1\r\n"));
    const std::string program = installProgram(folder.path());
    MapWatch maps(display.name());
    const ProgramResult result = runProgram(program, {"8800123", "1", "2"}, 60s, display.options());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=    500\r\ncon=ok\r\nnote=\r\n");
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].fields.starts_with("unattended=1 card=\"8800123\"")) << lines[0].fields;
    EXPECT_EQ(maps.mappedSoFar(), 0);
}

// Without the setting, or with it "0", the box comes and waits for somebody, as before; the watch
// that sees nothing above sees it here.
TEST(UnattendedSetting, WithoutItTheBoxWaitsForSomebody) {
    for (const std::string more : {"", "RPCUNATTENDED=0\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(more));
        // A display of the case's own where the test may start one (Wine keeps the one it found).
        const TestDisplay display;
        EXPECT_FALSE(display.name().empty()) << "no display";
        if (display.name().empty()) continue;
        LoopbackServer server({.reply = kRecordsReply});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port(), more));
        const std::string program = installProgram(folder.path());
        fs::create_directory(folder.file("url.txt"));
        MapWatch maps(display.name());
        // A box of an earlier case that the X server has not taken away yet is not this run's.
        const std::string boxes = "search --onlyvisible --name '^Corvane$'";
        const std::vector<std::string> before = xdotoolLines(display.name(), boxes);
        const RunningProgram running =
            startProgram(program, {"8800123", "1", "2"}, display.options());
        std::string box;
        eventually([&] {
            for (const std::string& window : xdotoolLines(display.name(), boxes)) {
                if (std::find(before.begin(), before.end(), window) == before.end()) box = window;
            }
            return !box.empty();
        });
        const int mapped = maps.mappedSoFar();
        ::kill(running.pid, SIGKILL);
        const ProgramResult result = waitProgram(running, 30s);
        EXPECT_FALSE(box.empty()) << more << " no error box: " << result.errors;
        EXPECT_GE(mapped, 1) << more;
        EXPECT_FALSE(folder.exists("END.TXT")) << more;
        // The X server takes the killed program's box away in its own time: the next case's
        // search must not find this one.
        EXPECT_TRUE(eventually([&] {
            return xdotool(display.name(), "search --onlyvisible --name '^Corvane$'").empty();
        })) << more
            << ": the box stays after its program was killed";
    }
}

}  // namespace
