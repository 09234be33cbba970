// One installed program linked into each lane's folder: a run started through the link, however
// it was started, reads and writes the files of the lane's folder and leaves the installed
// program's folder as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How the calling program starts the program linked into the lane's folder.
enum class Start { ByFullPath, ByRelativePath, ThroughTheLoader };

struct StartCase {
    const char* name;
    Start start;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class StartPath : public testing::TestWithParam<StartCase> {};

TEST_P(StartPath, ARunThroughALinkWorksInTheLanesFolder) {
    LoopbackServer server({
        .reply = "HTTP/1.1 200 OK\r\n\r\n<r><l><item><ADD_CASH>200</ADD_CASH></item></l></r>",
    });
    TempFolder install, lane;
    const std::string installed = installProgram(install.path());
    const std::vector<std::string> installedNames = install.names();
    fs::create_symlink(installed, lane.file("Corvane"));
    lane.write("FormSaveCard.ini", settingsFor(server.port()));
    lane.write("END.TXT", "");

    const std::vector<std::string> arguments = {"8800123", "1", "2"};
    ProgramResult result;
    switch (GetParam().start) {
        case Start::ByFullPath:
            result = runProgram(lane.file("Corvane"), arguments);
            break;
        case Start::ByRelativePath:
            result = runProgram("./Corvane", arguments, 60s, {{}, lane.path()});
            break;
        case Start::ThroughTheLoader: {
            const std::string loader = dynamicLoaderOf(installed);
            if (loader.empty()) GTEST_SKIP() << "no dynamic loader";
            std::vector<std::string> loaded = {lane.file("Corvane")};
            loaded.insert(loaded.end(), arguments.begin(), arguments.end());
            result = runProgram(loader, loaded);
            break;
        }
    }

    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(lane.read("END.TXT"), "");
    EXPECT_EQ(lane.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=    200\r\ncon=ok\r\nnote=\r\n");
    EXPECT_TRUE(lane.exists("usecard.ini"));
    EXPECT_NE(lane.read("url.txt").find("/crm/addcash.jsp?"), std::string::npos);
    EXPECT_EQ(install.names(), installedNames);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartPath,
                         testing::Values(StartCase{"ByFullPath", Start::ByFullPath},
                                         StartCase{"ByRelativePath", Start::ByRelativePath},
                                         StartCase{"ThroughTheLoader", Start::ThroughTheLoader}),
                         [](const auto& info) { return std::string(info.param.name); });

// The loader can give the program any argv[0]: a bare name leaves the program's own folder (never
// the loader's), and a path that names no program file is refused before any file is touched.
TEST(StartPath, TheLoadersArgv0IsTakenAsTheStartPath) {
#if !defined(__GLIBC__) || __GLIBC__ * 100 + __GLIBC_MINOR__ < 233
    GTEST_SKIP() << "no --argv0 in this loader";
#endif
    const struct {
        const char* name;
        const char* argv0;
        bool inLane;         // argv0 is a name in the lane's folder
        const char* errors;  // nothing: the run works in the folder of the installed program
    } cases[] = {
        {"bare name", "Corvane", false, nullptr},
        {"gone", "gone", true,
         "Corvane: Cannot find the program's own path. No such file or directory\n"},
        {"folder", "", true, "Corvane: Cannot find the program's own path. Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = "HTTP/1.1 200 OK\r\n\r\n<r><l/></r>"});
        TempFolder install, lane;
        const std::string installed = installProgram(install.path());
        const std::string loader = dynamicLoaderOf(installed);
        if (loader.empty()) GTEST_SKIP() << "no dynamic loader";
        install.write("FormSaveCard.ini", settingsFor(server.port()));
        const std::vector<std::string> installedNames = install.names();
        const std::string argv0 = c.inLane ? lane.file(c.argv0) : c.argv0;
        const ProgramResult result =
            runProgram(loader, {"--argv0", argv0, installed, "8800123", "1", "2"});
        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_TRUE(lane.names().empty()) << c.name;
        if (c.errors == nullptr) {
            EXPECT_EQ(result.exitCode, 0) << c.name << result.errors;
            EXPECT_EQ(install.read("END.TXT"), "") << c.name;
            EXPECT_EQ(server.requests().size(), 1u) << c.name;
        } else {
            EXPECT_EQ(result.exitCode, 1) << c.name;
            EXPECT_EQ(result.errors, c.errors) << c.name;
            EXPECT_EQ(install.names(), installedNames) << c.name;
            EXPECT_TRUE(server.requests().empty()) << c.name;
        }
    }
}

}  // namespace
