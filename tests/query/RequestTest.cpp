#include <gtest/gtest.h>

#include "FakeWindow.h"
#include "LoopbackServer.h"
#include "query/HttpClient.h"
#include "query/HttpRequest.h"
#include "query/RequestUrl.h"
#include "shell/Failure.h"

namespace {

using namespace std::chrono_literals;

const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string expectedRequest(const std::string& target, const std::string& hostLine) {
    return "GET " + target + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + hostLine +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

struct RunState {
    std::string card, lastId, pin, merchant;
};

void fill(FakeWindow& window, const RunState& state, unsigned short port) {
    window.setText(Field::EdPort, std::to_string(port));
    window.setText(Field::ED_CARD, state.card);
    window.setText(Field::Ed_Lastid, state.lastId);
    window.MerchantNo = state.merchant;
}

TEST(Request, GoesOutByteForByte) {
    const struct {
        RunState state;
        std::string target;
    } cases[] = {
        {{"1234", "5678", "", "NONE"},
         "/crm/addcash.jsp?card_id=1234&&last_id=5678&&pin_code=&&mch_no=NONE"},
        {{"", "", "", ""}, "/crm/addcash.jsp?card_id=&&last_id=&&pin_code=&&mch_no="},
        {{"12 34", "5%6+7", "\xE5\xAF\x86", "x"},
         "/crm/addcash.jsp?card_id=12 34&&last_id=5%6+7&&pin_code=\xE5\xAF\x86&&mch_no=x"},
        {{"a\\b", "1", "2", "3"}, "/crm/addcash.jsp?card_id=a/b&&last_id=1&&pin_code=2&&mch_no=3"},
        {{"1#2", "3", "4", "5"}, "/crm/addcash.jsp?card_id=1"},
        {{"1\r\nX-Forged: yes", "2", "3", "4"},
         "/crm/addcash.jsp?card_id=1%0D%0AX-Forged: yes&&last_id=2&&pin_code=3&&mch_no=4"},
    };
    for (const auto& c : cases) {
        LoopbackServer server({kOkReply});
        FakeWindow window("/nowhere/");
        fill(window, c.state, server.port());
        EXPECT_EQ(window.IdHTTP1.Get(BuildRequestUrl(window, c.state.pin)), "ok");
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0],
                  expectedRequest(c.target, "127.0.0.1:" + std::to_string(server.port())));
    }
}

TEST(Request, HostLineAndTargetFromTheUrl) {
    const CodePage utf8("UTF-8");
    const struct {
        std::string url, host, port, hostLine, target;
    } cases[] = {
        {"http://127.0.0.1:80/crm/addcash.jsp?a=1", "127.0.0.1", "80", "127.0.0.1",
         "/crm/addcash.jsp?a=1"},
        {"http://127.0.0.1:/crm/addcash.jsp?a=1", "127.0.0.1", "", "127.0.0.1",
         "/crm/addcash.jsp?a=1"},
        {"http://user:pw@pos:8080/crm/addcash.jsp?a=1", "pos", "8080", "pos:8080",
         "/crm/addcash.jsp?a=1"},
        {"http://LocalHost:8080/crm/addcash.jsp?a=1#x?y", "LocalHost", "8080", "LocalHost:8080",
         "/crm/addcash.jsp?a=1"},
    };
    for (const auto& c : cases) {
        const RequestTarget request = splitUrl(c.url, utf8);
        EXPECT_EQ(request.host, c.host) << c.url;
        EXPECT_EQ(request.port, c.port) << c.url;
        EXPECT_EQ(request.target, c.target) << c.url;
        EXPECT_EQ(requestHead(request), expectedRequest(c.target, c.hostLine)) << c.url;
    }
}

TEST(Request, BackslashAsSecondByteOfADoubleByteCharacterStays) {
    // 0xA5 0x5C is one Big5 character whose second byte is a backslash.
    const RequestTarget request =
        splitUrl("http://h:1/crm/addcash.jsp?card_id=\xA5\x5C\\x", CodePage("BIG5"));
    EXPECT_EQ(request.target, "/crm/addcash.jsp?card_id=\xA5\x5C/x");
}

TEST(Request, LocalhostInAnyCaseIsTheLoopbackAddress) {
    LoopbackServer server({kOkReply});
    HttpClient client;
    EXPECT_EQ(
        client.Get("http://LOCALHOST:" + std::to_string(server.port()) + "/crm/addcash.jsp?x"),
        "ok");
    const std::string hostLine = "\r\nHost: LOCALHOST:" + std::to_string(server.port()) + "\r\n";
    EXPECT_NE(server.requests().at(0).find(hostLine), std::string::npos);
}

TEST(Transfer, FailuresBeforeAnyReply) {
    HttpClient client;
    EXPECT_THROW(client.Get("http://127.0.0.1:80x/crm/addcash.jsp?a"), TransferFailure);
    EXPECT_THROW(client.Get("http://no-such-host.invalid:8080/crm/addcash.jsp?a"), TransferFailure);
    const unsigned short closedPort = [] {
        LoopbackServer probe({kOkReply});
        return probe.port();
    }();
    EXPECT_THROW(
        client.Get("http://127.0.0.1:" + std::to_string(closedPort) + "/crm/addcash.jsp?a"),
        TransferFailure);
}

TEST(Transfer, RedirectIsNotFollowed) {
    LoopbackServer server({"HTTP/1.1 302 Found\r\nLocation: /crm/addcash.jsp?again\r\n\r\n"});
    HttpClient client;
    EXPECT_THROW(
        client.Get("http://127.0.0.1:" + std::to_string(server.port()) + "/crm/addcash.jsp?a"),
        TransferFailure);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Transfer, WaitsAreBounded) {
    HttpClient client;
    client.setLimits({1000ms, 300ms, 2000ms, {}});
    {
        LoopbackServer silent({.reply = "", .answer = false});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(
            client.Get("http://127.0.0.1:" + std::to_string(silent.port()) + "/crm/addcash.jsp?a"),
            TransferFailure);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    {
        // A byte every 100 ms never trips the idle limit; the limit for the whole transfer ends it.
        LoopbackServer trickle({.reply = "HTTP/1.1 200 OK\r\n\r\n" + std::string(100, 'x'),
                                .pieceSize = 1,
                                .pieceDelay = 100ms});
        EXPECT_THROW(
            client.Get("http://127.0.0.1:" + std::to_string(trickle.port()) + "/crm/addcash.jsp?a"),
            TransferFailure);
    }
}

TEST(Transfer, PiecesMakeTheSameBody) {
    LoopbackServer server(
        {.reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         .pieceSize = 2,
         .pieceDelay = 1ms});
    HttpClient client;
    EXPECT_EQ(
        client.Get("http://127.0.0.1:" + std::to_string(server.port()) + "/crm/addcash.jsp?a"),
        "abc");
}

}  // namespace
