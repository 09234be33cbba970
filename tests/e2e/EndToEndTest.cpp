// Each case in tests/data/e2e is one run of the real program against a loopback server: the
// arguments (args, one a line), the server's reply bytes (reply), files in the application folder
// before the run (before/), and files expected after it (expected/, with "request" for the exact
// bytes the server received). "@PORT@" in any of them stands for the server's port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(TEST_DATA_DIR) / "e2e";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string withPort(std::string text, unsigned short port) {
    for (size_t at; (at = text.find("@PORT@")) != std::string::npos;) {
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

std::vector<std::string> argumentsOf(const fs::path& caseFolder) {
    std::vector<std::string> arguments;
    std::istringstream lines(readFile(caseFolder / "args"));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    return arguments;
}

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCases))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, RunMatchesItsFixture) {
    const fs::path caseFolder = kCases / GetParam();
    LoopbackServer server({readFile(caseFolder / "reply")});
    TempFolder folder;
    folder.write("FormSaveCard.ini", "[SET]\r\nRPCPORT=" + std::to_string(server.port()) + "\r\n");
    if (fs::exists(caseFolder / "before")) {
        for (const auto& file : fs::directory_iterator(caseFolder / "before")) {
            folder.write(file.path().filename(), withPort(readFile(file.path()), server.port()));
        }
    }

    const ProgramResult result = runProgram(installProgram(folder.path()), argumentsOf(caseFolder));

    ASSERT_TRUE(result.finished) << "the run did not end";
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(folder.exists("END.TXT"));
    EXPECT_EQ(folder.read("END.TXT"), "");
    EXPECT_FALSE(folder.exists("temp.adpheadlines.xml"));
    for (const auto& file : fs::directory_iterator(caseFolder / "expected")) {
        const std::string name = file.path().filename();
        const std::string expected = withPort(readFile(file.path()), server.port());
        if (name == "request") {
            std::string received;
            for (const auto& request : server.requests()) received += request;
            EXPECT_EQ(received, expected) << "request";
        } else {
            EXPECT_EQ(folder.read(name), expected) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd, testing::ValuesIn(caseNames()), [](const auto& info) {
    std::string name = info.param;
    std::erase(name, '-');
    return name;
});

TEST(EndToEndRun, NoServerStillEndsTheRun) {
    const unsigned short closedPort = [] { return LoopbackServer({""}).port(); }();
    TempFolder folder;
    folder.write("FormSaveCard.ini", "[SET]\r\nRPCPORT=" + std::to_string(closedPort) + "\r\n");
    const ProgramResult result = runProgram(installProgram(folder.path()), {"1", "2", "3"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n");
    EXPECT_EQ(folder.read("END.TXT"), "");
}

}  // namespace
