// With a display somebody looks at (Xvfb here; under Wine the one its desktop runs on), a failure
// that keeps the result files from being written is shown in the error box, the window stays open,
// and its button runs the query again.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Display, TheWindowStaysOpenAndItsButtonQueriesAgain) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no display";
    LoopbackServer server({
        .reply = "HTTP/1.1 200 OK\r\n\r\n<r><l><item><ADD_CASH>12</ADD_CASH>"
                 "</item></l></r>",
    });
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    folder.write("END.TXT", "");
    fs::create_directory(folder.file("url.txt"));
    const RunningProgram running =
        startProgram(installProgram(folder.path()), {"8800123", "1", "2"}, display.options());

    // The error box, titled with the program's name, waits for somebody.
    const std::string box =
        xdotool(display.name(), "search --sync --onlyvisible --name '^Corvane$'");
    ASSERT_FALSE(box.empty()) << "no error box";
    EXPECT_FALSE(folder.exists("END.TXT"));
    EXPECT_TRUE(server.requests().empty());
    xdotool(display.name(), "windowfocus --sync " + box + " key Return");

    // The window stays open; once the cause is gone, its button runs the query again. Only a
    // window still open can take the click that gives the query, its files and exit code 0.
    const std::string window =
        xdotool(display.name(), "search --sync --onlyvisible --name '^FormCorvane$'");
    ASSERT_FALSE(window.empty()) << "no window";
    fs::remove(folder.file("url.txt"));
    xdotool(display.name(), "mousemove --window " + window + " 139 19 click 1");

    const ProgramResult result = waitProgram(running, 30s);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << "the window did not stay open for its button: "
                                  << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=     12\r\ncon=ok\r\nnote=\r\n");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A box waits for somebody, and a caller may end the run after its own wait: the reason is on
// standard error and in the log before the box appears, and the log's last line tells the end the
// run then has (exit code 1, no END.TXT).
TEST(Display, TheReasonIsOutBeforeTheBoxWaits) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no display";
    LoopbackServer server({.reply = kRecordsReply});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    fs::create_directory(folder.file("url.txt"));
    const RunningProgram running =
        startProgram(installProgram(folder.path()), {"8800123", "1", "2"}, display.options());
    const std::string box =
        xdotool(display.name(), "search --sync --onlyvisible --name '^Corvane$'");
    const std::vector<RunLogLine> lines =
        folder.exists("corvane.log") ? runLogLines(folder) : std::vector<RunLogLine>{};
    ::kill(running.pid, SIGKILL);
    const ProgramResult result = waitProgram(running, 30s);
    ASSERT_FALSE(box.empty()) << "no error box: " << result.errors;
    const std::string reason =
        "Cannot create file \"" + spelledByTheProgram(folder.file("url.txt")) + "\"";
    EXPECT_NE(result.errors.find(reason), std::string::npos) << result.errors;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].fields.find(" exit=1 reason=\"" + quotedAsLogged(reason)), std::string::npos)
        << lines[0].fields;
    EXPECT_FALSE(folder.exists("END.TXT"));
}

// A window module that cannot be loaded (a broken file or none), in a run that succeeds or fails.
struct ModuleCase {
    const char* name;
    const char* module;  // nothing: no module file at all
    bool failure;
    int exitCode;
    const char* loaderWords;  // after the module's path in the window's failure
};

void PrintTo(const ModuleCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowModule : public testing::TestWithParam<ModuleCase> {};

// The window module is loaded only when a person must see something: a run that succeeds never
// touches it, and a run that fails without one ends by itself, saying why.
TEST_P(WindowModule, IsLoadedOnlyWhenNeeded) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const ModuleCase& c = GetParam();
    LoopbackServer server({.reply = "HTTP/1.1 200 OK\r\n\r\n<r><l/></r>"});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const std::string program = installProgram(folder.path());
    fs::remove(folder.file("libCorvaneWindow.so"));
    if (c.module != nullptr) folder.write("libCorvaneWindow.so", c.module);
    if (c.failure) fs::create_directory(folder.file("url.txt"));
    const ProgramResult result =
        runProgram(program, {"8800123", "1", "2"}, 30s, {{"DISPLAY=" + display.name()}, {}});
    ASSERT_TRUE(result.finished) << c.name;
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << result.errors;
    EXPECT_EQ(folder.exists("END.TXT"), !c.failure) << c.name;
    if (c.failure) {
        const std::string why = "Cannot load the window: " + folder.file(c.loaderWords);
        EXPECT_NE(result.errors.find(why), std::string::npos) << c.name << result.errors;
        EXPECT_NE(result.errors.find("url.txt"), std::string::npos) << c.name << result.errors;
    } else {
        EXPECT_EQ(result.errors, "") << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowModule,
    testing::Values(ModuleCase{"SuccessBrokenModule", "not a library", false, 0, ""},
                    ModuleCase{"SuccessNoModule", nullptr, false, 0, ""},
                    ModuleCase{"FailureBrokenModule", "not a library", true, 1,
                               "libCorvaneWindow.so: file too short"},
                    ModuleCase{"FailureNoModule", nullptr, true, 1,
                               "libCorvaneWindow.so: cannot open shared object file"}),
    [](const auto& info) { return std::string(info.param.name); });

// One installed program linked into a lane's folder: its window module stays beside the installed
// program, and a failure in the lane's folder is shown all the same, also where the link was
// started through the dynamic loader.
TEST(Display, TheWindowModuleIsFoundBesideTheLinkedProgram) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    for (const bool throughTheLoader : {false, true}) {
        SCOPED_TRACE(throughTheLoader ? "through the loader" : "by the link");
        LoopbackServer server({.reply = "HTTP/1.1 200 OK\r\n\r\n<r><l/></r>"});
        TempFolder install, lane;
        const std::string installed = installProgram(install.path());
        EXPECT_TRUE(install.exists("libCorvaneWindow.so"));
        if (!install.exists("libCorvaneWindow.so")) continue;
        const std::vector<std::string> installedNames = install.names();
        fs::create_symlink(installed, lane.file("Corvane"));
        lane.write("FormSaveCard.ini", settingsFor(server.port()));
        fs::create_directory(lane.file("url.txt"));
        std::vector<std::string> command = {lane.file("Corvane"), "8800123", "1", "2"};
        if (throughTheLoader) {
            const std::string loader = dynamicLoaderOf(installed);
            if (loader.empty()) GTEST_SKIP() << "no dynamic loader";
            command.insert(command.begin(), loader);
        }
        const RunningProgram running =
            startProgram(command.front(), {command.begin() + 1, command.end()},
                         {{"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"}, {}});

        const std::string box =
            xdotool(display.name(), "search --sync --onlyvisible --name '^Corvane$'");
        ::kill(running.pid, SIGTERM);
        const ProgramResult result = waitProgram(running, 30s);
        EXPECT_FALSE(box.empty()) << throughTheLoader << " no error box: " << result.errors;
        EXPECT_EQ(result.errors.find("Cannot load the window"), std::string::npos)
            << throughTheLoader << result.errors;
        EXPECT_FALSE(lane.exists("END.TXT")) << throughTheLoader;
        EXPECT_EQ(install.names(), installedNames) << throughTheLoader;
    }
}

}  // namespace
