// Hostile servers and replies against the real program: every run ends within the program's
// own limits, with final result files saying "no", END.TXT and exit code 0.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

struct HostileCase {
    const char* name;
    ServerScript (*script)();  // made when the case runs: some replies are large
};

void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string deeplyNested(int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    xml += "item";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    return xml;
}

std::string entityExpansion() {
    std::string xml =
        "<!DOCTYPE r [<!ENTITY a \"item item item item item item item item item item\">";
    std::string previous = "a";
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h", "i", "j"}) {
        xml += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) xml += "&" + previous + ";";
        xml += "\">";
        previous = name;
    }
    return xml + "]><r><l><item><FLAG>&j;</FLAG></item></l></r>";
}

// Runs the program against the script and gives back the corvane.ini it ended with.
std::string runAgainst(const ServerScript& script) {
    LoopbackServer server(script);
    TempFolder folder;
    folder.write("FormSaveCard.ini", "[SET]\r\nRPCPORT=" + std::to_string(server.port()) + "\r\n");
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 180s);
    EXPECT_TRUE(result.finished) << "the run did not end";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(folder.exists("END.TXT"));
    EXPECT_LE(server.requests().size(), 1u);
    return folder.exists("corvane.ini") ? folder.read("corvane.ini") : "";
}

void expectFailureOutcome(const ServerScript& script) {
    const std::string failed = "amt=0\r\ncon=no\r\nnote=\r\n";
    const std::string corvane = runAgainst(script);
    EXPECT_EQ(corvane.substr(corvane.size() - std::min(corvane.size(), failed.size())), failed);
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RunEndsWithAFailureOutcome) {
    expectFailureOutcome(GetParam().script());
}

ServerScript replying(std::string reply) {
    return {.reply = std::move(reply)};
}

std::string endlessHeaders() {
    std::string reply = "HTTP/1.1 200 OK\r\n";
    while (reply.size() < (2u << 20)) reply += "X-More: 0123456789abcdef\r\n";
    return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    testing::Values(
        HostileCase{"NeverAnswers", [] { return ServerScript{.reply = "", .answer = false}; }},
        HostileCase{"OneByteASecond",
                    [] {
                        return ServerScript{
                            .reply = "HTTP/1.1 200 OK\r\n\r\n" + std::string(300, 'x'),
                            .pieceSize = 1,
                            .pieceDelay = 1s};
                    }},
        HostileCase{
            "EndlessBody",
            [] { return replying("HTTP/1.1 200 OK\r\n\r\n" + std::string(65u << 20, 'x')); }},
        HostileCase{"LongHeaderLine",
                    [] {
                        return replying("HTTP/1.1 200 OK\r\nX: " + std::string(20 << 10, 'h') +
                                        "\r\n\r\nok");
                    }},
        HostileCase{"EndlessHeaders", [] { return replying(endlessHeaders()); }},
        HostileCase{
            "RedirectToItself",
            [] {
                return replying(
                    "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/crm/addcash.jsp\r\n\r\n");
            }},
        HostileCase{"ClosesInTheStatusLine", [] { return replying("HTTP/1.1 2"); }},
        HostileCase{
            "HugeChunk",
            [] {
                return replying(
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFF\r\nabc");
            }},
        HostileCase{"EntityExpansion", [] { return replying(okReply(entityExpansion())); }},
        HostileCase{"DeepNesting", [] { return replying(okReply(deeplyNested(100000))); }},
        HostileCase{"InvalidUtf8",
                    [] {
                        return replying(
                            okReply("<r><l><item><FLAG>\xC3\x28\xFF</FLAG></item></l></r>"));
                    }},
        HostileCase{
            "NulInTheMiddle",
            [] { return replying(okReply("<r><l><item><FLAG>a\0b</FLAG></item></l></r>"s)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileReply, AnExternalEntityIsNeverOpened) {
    TempFolder secretFolder;
    secretFolder.write("secret.txt", "item 4711");
    const int watch = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(
        ::inotify_add_watch(watch, secretFolder.file("secret.txt").c_str(), IN_OPEN | IN_ACCESS),
        0);
    runAgainst({.reply = okReply("<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" +
                                 secretFolder.file("secret.txt") +
                                 "\">]><r><l><item><FLAG>&s;</FLAG></item></l></r>")});
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the secret file was opened";
    ::close(watch);
}

}  // namespace
