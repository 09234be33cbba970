// The integrators' sample caller (packaging/examples/caller.c) run as a point-of-sale program runs
// it: beside Corvane.exe in a folder of their own, under Wine, against the sample server. It
// starts Corvane.exe, waits for it, checks END.TXT against the exit code and prints [result] of
// corvane.ini. CORVANE_TEST_CALLER names caller.exe, CORVANE_TEST_PROGRAM Corvane.exe and
// CORVANE_TEST_LAUNCHER wine; the Windows tests set them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ProgramRun.h"
#include "RunSettings.h"
#include "SampleServerProcess.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A loopback port bound but never listened on: a connection to it is refused.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    unsigned short port() const { return port_; }

  private:
    int fd_;
    unsigned short port_ = 0;
};

// What the folder holds before the caller's run.
enum class Before {
    Nothing,
    EarlierSuccess,  // a run of the caller for card 8800999 that found top-ups
    EndTxtFolder,    // a folder named END.TXT, which no caller can remove
};

struct CallerCase {
    const char* name;
    std::vector<std::string> arguments;
    bool refused;  // the server's port refuses connections
    Before before;
    int exitCode;            // the caller's
    std::string output;      // what the caller prints (its C runtime ends lines with CR LF)
    std::string sent;        // card_id and last_id as url.txt shows them; empty: no run
    std::string errorsHave;  // a piece of standard error, Corvane's reason reaching the caller
};

// clang-format off
const CallerCase kCases[] = {
    {"Records", {"8800123", "1001", "4321"}, false, Before::Nothing, 0,
     "card_no=8800123\r\namt=1201\r\ncon=ok\r\nnote=\r\n", "card_id=8800123&&last_id=1001", ""},
    {"NoRecords", {"8800456", "5000", "4321"}, false, Before::Nothing, 0,
     "card_no=8800456\r\namt=0\r\ncon=ok\r\nnote=\r\n", "card_id=8800456&&last_id=5000", ""},
    // A failed transfer writes no card number: what corvane.ini holds is an earlier card's, and
    // the caller leaves it out.
    {"Refused", {"8800123", "1001", "4321"}, true, Before::Nothing, 1,
     "amt=0\r\ncon=no\r\nnote=\r\n", "card_id=8800123&&last_id=1001",
     "Corvane: query failed: Connection refused"},
    {"RefusedAfterAnEarlierSuccess", {"8800456", "1001", "4321"}, true, Before::EarlierSuccess, 1,
     "amt=0\r\ncon=no\r\nnote=\r\n", "card_id=8800456&&last_id=1001",
     "Corvane: query failed: Connection refused"},
    // An END.TXT that cannot go would pass for this run's: no run is started.
    {"EndTxtThatCannotBeRemoved", {"8800123", "1001", "4321"}, false, Before::EndTxtFolder, 3, "",
     "", "Corvane.exe not started"},
    // Quoted where Corvane.exe would split, backslashes as they are, the empty PIN left out.
    {"SpacesTabsAndBackslashes", {"88 00\\", "a\\b\tc\\\\", ""}, false, Before::Nothing, 0,
     "card_no=88 00\\\r\namt=0\r\ncon=ok\r\nnote=\r\n", "card_id=88 00\\&&last_id=a\\b%09c\\\\", ""},
    // A double quote can never reach Corvane.exe inside an argument: not started at all.
    {"QuoteIsNotPassed", {"88\"00", "1", "2"}, false, Before::Nothing, 3, "", "",
     "an argument cannot hold a double quote"},
};
// clang-format on

void PrintTo(const CallerCase& c, std::ostream* out) {
    *out << c.name;
}

class SampleCaller : public testing::TestWithParam<CallerCase> {};

TEST_P(SampleCaller, StartsWaitsAndReadsTheResult) {
    const char* caller = std::getenv("CORVANE_TEST_CALLER");
    ASSERT_NE(caller, nullptr) << "CORVANE_TEST_CALLER names no caller.exe";
    const CallerCase& c = GetParam();
    const SampleServer server;
    const RefusingPort refusing;
    const unsigned short port = c.refused ? refusing.port() : server.port();
    TempFolder folder;
    installProgram(folder.path());
    fs::copy_file(caller, folder.file("caller.exe"));
    if (c.before == Before::EarlierSuccess) {
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const ProgramResult earlier =
            runProgram(folder.file("caller.exe"), {"8800999", "1001", "4321"}, 120s);
        ASSERT_EQ(earlier.exitCode, 0) << earlier.errors;
        ASSERT_NE(earlier.output.find("card_no=8800999"), std::string::npos) << earlier.output;
    }
    folder.write("FormSaveCard.ini", settingsFor(port));
    if (c.before == Before::EndTxtFolder) fs::create_directory(folder.file("END.TXT"));

    // Longer than Corvane.exe's own limits for an unreachable server.
    const ProgramResult result = runProgram(folder.file("caller.exe"), c.arguments, 120s);

    ASSERT_TRUE(result.finished) << "the caller did not end";
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    EXPECT_EQ(result.output, c.output);
    EXPECT_NE(result.errors.find(c.errorsHave), std::string::npos) << result.errors;
    if (c.before == Before::EarlierSuccess) {
        // The earlier card is still in the file; only the caller's care keeps it from the till.
        EXPECT_NE(folder.read("corvane.ini").find("card_no=8800999"), std::string::npos);
    }
    if (c.sent.empty()) {
        EXPECT_FALSE(folder.exists("url.txt"));
    } else {
        EXPECT_EQ(folder.read("url.txt"), "http://127.0.0.1:" + std::to_string(port) +
                                              "/crm/addcash.jsp?" + c.sent +
                                              "&&pin_code=&&mch_no=\r\n");
        EXPECT_EQ(folder.read("END.TXT"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleCaller, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
