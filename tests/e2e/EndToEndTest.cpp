// Each case in tests/data/e2e is one run of the real program against a loopback server: the
// arguments (args, one a line), the server's reply bytes (reply), files in the application folder
// before the run (before/), and files expected after it (expected/, with "request" for the exact
// bytes the server received). "@PORT@" in any of them stands for the server's port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "SampleServerProcess.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kCases = fs::path(TEST_DATA_DIR) / "e2e";

// Binary mode keeps CR LF and bytes outside ASCII as they are in the fixture. A file that cannot
// be opened gives an empty string, not an error.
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

// An empty line is an empty argument, while the newline at the end of the file adds none:
// "1\n\n3\n" gives "1", "" and "3". A carriage return would stay in its argument.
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
    // A directory is listed in no particular order; sorting keeps the order of the tests the same
    // on each machine.
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is the name of a case's folder below kCases.
class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, RunMatchesItsFixture) {
    const fs::path caseFolder = kCases / GetParam();
    LoopbackServer server({readFile(caseFolder / "reply")});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    // before/ may be left out of a case; expected/ may not, as listing a missing folder throws.
    if (fs::exists(caseFolder / "before")) {
        for (const auto& file : fs::directory_iterator(caseFolder / "before")) {
            folder.write(file.path().filename(), withPort(readFile(file.path()), server.port()));
        }
    }

    const ProgramResult result = runProgram(installProgram(folder.path()), argumentsOf(caseFolder));

    // Checked first and fatally: the exit code and the files tell nothing while the program may
    // still be running.
    ASSERT_TRUE(result.finished) << "the run did not end";
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_TRUE(folder.exists("END.TXT")) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    // The reply file is only the run's working file and must be gone by the time END.TXT hands the
    // results over.
    EXPECT_FALSE(folder.exists("temp.adpheadlines.xml"));
    // Only the files named here are compared, so another file that the run leaves goes unnoticed
    // unless it is checked above.
    for (const auto& file : fs::directory_iterator(caseFolder / "expected")) {
        const std::string name = file.path().filename();
        const std::string expected = withPort(readFile(file.path()), server.port());
        if (name == "request") {
            // All requests are joined before the comparison, so a second, unexpected query fails
            // the case as well.
            std::string received;
            for (const auto& request : server.requests()) received += request;
            EXPECT_EQ(received, expected) << "request";
        } else {
            EXPECT_EQ(folder.read(name), expected) << name;
        }
    }
}

// GoogleTest takes only letters, digits and underscores in these names, so "no-reply" would become
// "noreply". Two folders that differ only in their hyphens would clash.
INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd, testing::ValuesIn(caseNames()), [](const auto& info) {
    std::string name = info.param;
    std::erase(name, '-');
    return name;
});

// Sends a raw request to a loopback port and gives back the reply's status line.
std::string statusLineOf(unsigned short port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // A failed connection or a short write leaves the reply empty, and the caller's comparison
    // then fails.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[512];
        // Reads until the server closes its side; a server that kept the connection open would
        // block the test here.
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, got);
    }
    ::close(fd);
    // Without a line end, find gives npos and the whole reply comes back.
    return reply.substr(0, reply.find("\r\n"));
}

TEST(EndToEndRun, AgainstTheSampleServer) {
    SampleServer server;
    const struct {
        std::vector<std::string> arguments;
        std::string corvane;
    } cases[] = {
        {{"8800123", "1001", "4321"},
         "[result]\r\ncard_no=8800123\r\namt=   1201\r\ncon=ok\r\nnote=\r\n"},
        {{"8800456", "5000", "4321"},
         "[result]\r\namt=0\r\ncon=ok\r\nnote=\r\ncard_no=8800456\r\n"},
    };
    // One server answers both runs, each in a fresh folder, so no file of the first can pass for a
    // result of the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const ProgramResult result = runProgram(installProgram(folder.path()), c.arguments);
        EXPECT_TRUE(result.finished);
        if (!result.finished) continue;
        EXPECT_EQ(folder.read("corvane.ini"), c.corvane);
        // The third argument, 4321, is absent here: url.txt keeps pin_code empty. That the server
        // does receive it is checked in ArgumentBytesReachTheFilesUnchanged.
        EXPECT_EQ(folder.read("url.txt"), "http://127.0.0.1:" + std::to_string(server.port()) +
                                              "/crm/addcash.jsp?card_id=" + c.arguments[0] +
                                              "&&last_id=" + c.arguments[1] +
                                              "&&pin_code=&&mch_no=\r\n");
        EXPECT_EQ(folder.read("END.TXT"), "");
    }
    EXPECT_EQ(statusLineOf(server.port(), "GET /other?x HTTP/1.1\r\nHost: x\r\n\r\n"),
              "HTTP/1.1 404 Not Found");
}

TEST(EndToEndRun, ArgumentBytesReachTheFilesUnchanged) {
    // No byte from E9 on forms a valid UTF-8 sequence, so converting the argument to text and back
    // could change or drop it.
    const std::string invalidUtf8 = "88\xE9\xFF\x80\xC3";
    // 40,001 bytes, with the odd byte last, so that a card cut short anywhere is noticed.
    const std::string longCard = std::string(40'000, '1') + "\xE9";
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        SCOPED_TRACE(locale);
        for (const std::string& card : {invalidUtf8, longCard}) {
            SCOPED_TRACE(testing::Message() << "a card of " << card.size() << " bytes");
            const std::string label = std::string(locale) + ", " + std::to_string(card.size());
            LoopbackServer server(
                {"HTTP/1.1 200 OK\r\n\r\n<r><l><item><ADD_CASH>5</ADD_CASH>"
                 "</item></l></r>"});
            TempFolder folder;
            folder.write("FormSaveCard.ini", settingsFor(server.port()));
            const ProgramResult result =
                runProgram(installProgram(folder.path()), {card, "\xA4\x40", "\xFE"}, 60s,
                           {{locale, "QT_QPA_PLATFORM=offscreen"}, {}});
            EXPECT_TRUE(result.finished) << label;
            if (!result.finished) continue;
            EXPECT_EQ(result.exitCode, 0) << label;
            const std::string query = "card_id=" + card + "&&last_id=\xA4\x40&&pin_code=";
            EXPECT_EQ(server.requests().size(), 1u) << label;
            // The check above does not stop the test, so this guards the index below.
            if (server.requests().size() != 1u) continue;
            // The request carries the third argument after pin_code=, while url.txt, checked next,
            // has "&&" straight after it.
            EXPECT_NE(server.requests()[0].find(query + "\xFE&&"), std::string::npos) << label;
            EXPECT_NE(folder.read("url.txt").find(query + "&&"), std::string::npos) << label;
            // The line ends on both sides make this the whole line: nothing is added to the card
            // or cut from it.
            EXPECT_NE(folder.read("corvane.ini").find("\r\ncard_no=" + card + "\r\n"),
                      std::string::npos)
                << label;
        }
    }
}

// On Windows with Big5 as the system code page: a Big5 reply reads, and a double-byte character
// whose second byte is 0x5C (a backslash) passes whole, never taken for a separator.
TEST(EndToEndRun, Big5SystemCodePageUnderWine) {
    if (!underWine()) GTEST_SKIP() << "a Windows code page";
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"Big5\"?><r><l><item><BILL_DATE>\xA4\x47\xA4\x51"
        "</BILL_DATE><ADD_CASH>12.5</ADD_CASH><FLAG>\xC0\x78\xAD\xC8</FLAG></item></l></r>";
    LoopbackServer server({"HTTP/1.1 200 OK\r\n\r\n" + body});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    // "許功" in UTF-8 on the command line is B3 5C A5 5C in Big5.
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"\xE8\xA8\xB1\xE5\x8A\x9F", "1", "2"}, 60s,
                   {{"LANG=zh_TW.UTF-8", "LC_ALL=zh_TW.UTF-8"}, {}});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const std::string card = "\xB3\x5C\xA5\x5C";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("?card_id=" + card + "&&last_id=1&&"), std::string::npos)
        << server.requests()[0];
    EXPECT_NE(folder.read("url.txt").find("?card_id=" + card + "&&"), std::string::npos);
    // 12.5 is written as 13, a half rounded up, and padded with blanks to seven characters.
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=" + card + "\r\namt=     13\r\ncon=ok\r\nnote=\r\n");
    // The log keeps the card in the system code page too.
    const std::vector<RunLogLine> lines = runLogLines(folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].fields.starts_with("card=\"" + card + "\" last_id=\"1\" outcome=\"records\""))
        << lines[0].fields;
}

TEST(EndToEndRun, NoServerStillEndsTheRun) {
    // The temporary server is destroyed as the lambda returns, which leaves a port number that was
    // just in use and on which it no longer listens.
    const unsigned short closedPort = [] { return LoopbackServer({""}).port(); }();
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(closedPort));
    const ProgramResult result = runProgram(installProgram(folder.path()), {"1", "2", "3"});
    ASSERT_TRUE(result.finished);
    // A query that fails is still a finished run: the failure is told by con=no and amt=0, without
    // a card_no line, and END.TXT still appears for the caller.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n");
    EXPECT_EQ(folder.read("END.TXT"), "");
}

}  // namespace
