/*
 * Follows the query's HTTP request from the settings to the bytes on the wire, and checks how a
 * transfer fails. Tests fill a RunState with stateOf and turn it into a URL with BuildRequestUrl,
 * or write the URL out. They then take it apart with splitUrl and requestHead, without a socket,
 * or send it through an HttpClient to a LoopbackServer and look at what arrived there. A server's
 * port is known once the server exists, so a test makes its server before the URL that names it.
 */
#include <gtest/gtest.h>

#include <optional>

#include "LoopbackServer.h"
#include "query/HttpClient.h"
#include "query/HttpRequest.h"
#include "query/SocketConnection.h"
#include "run/RequestUrl.h"
#include "text/Failure.h"

namespace {

using namespace std::chrono_literals;

// Content-Length is the length of "ok": a longer body here needs the number changed with it. Tests
// take a returned "ok" as the sign that the transfer finished.
const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// TLS linked into the tests' own process.
OpenTlsStream linkedTls() {
    // Gives the opener's address and opens nothing; socketConnector is handed this function
    // itself.
    return &openTlsStream;
}

// A client over the network, within the limits given: the program's own unless a test sets its
// own small.
HttpClient clientWithin(const TransferLimits& limits = kTransferLimits) {
    return HttpClient(socketConnector(limits, &linkedTls));
}

std::string expectedRequest(const std::string& target, const std::string& hostLine) {
    return "GET " + target + " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + hostLine +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

// The cases fill this by position: {"1234", "5678", "", "NONE"} is a card, a last id, an empty pin
// and a merchant.
struct Values {
    std::string card, lastId, pin, merchant;
};

// The pin is left out, since BuildRequestUrl takes it as an argument of its own. The host is not
// set either: tests that need another one set Edhost afterwards, the rest expect the state's
// initial 127.0.0.1.
RunState stateOf(const Values& values, const std::string& port) {
    RunState state;
    state[Field::EdPort] = port;
    state[Field::ED_CARD] = values.card;
    state[Field::Ed_Lastid] = values.lastId;
    state.MerchantNo = values.merchant;
    return state;
}

TEST(Request, GoesOutByteForByte) {
    // Values go out unescaped: blank, percent, plus and bytes above 0x7F arrive as they were
    // typed. Three things do change: a backslash becomes a slash, CR and LF become %0D%0A so that
    // a value cannot start a header line, and "#" begins the fragment, so "1#2" sends card_id=1
    // and drops the parameters after it.
    const struct {
        Values values;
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
        SCOPED_TRACE(c.target);
        // A server for each case, so that its request list holds this case's request alone.
        LoopbackServer server({kOkReply});
        const RunState state = stateOf(c.values, std::to_string(server.port()));
        HttpClient client = clientWithin();
        EXPECT_EQ(client.Get(BuildRequestUrl(state, c.values.pin)), "ok");
        EXPECT_EQ(server.requests().size(), 1u);
        // The check above does not end the test, so the remaining cases still run; this keeps
        // index 0 from being read in an empty list.
        if (server.requests().size() != 1u) continue;
        EXPECT_EQ(server.requests()[0],
                  expectedRequest(c.target, "127.0.0.1:" + std::to_string(server.port())));
    }
}

TEST(Request, PortTextReadsAsItsNumber) {
    // The cases share one server, whose count at the end shows whether a refused port text reached
    // it after all.
    LoopbackServer server({kOkReply});
    const std::string port = std::to_string(server.port());
    const struct {
        std::string portText;
        bool connects;
    } cases[] = {
        {"0" + port, true},  {"000" + port, true},
        {"65536", false},    {"99999999999999999999" + port, false},
        {"+" + port, false}, {port + " ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portText);
        HttpClient client = clientWithin();
        const std::string url = BuildRequestUrl(stateOf({"1", "2", "", "3"}, c.portText), "");
        if (c.connects) {
            EXPECT_EQ(client.Get(url), "ok") << c.portText;
        } else {
            EXPECT_THROW(client.Get(url), TransferFailure) << c.portText;
        }
    }
    // Two is the number of cases marked as connecting. The assertion ends the test here because
    // the next check reads the first request.
    ASSERT_EQ(server.requests().size(), 2u) << "a bad port text connected";
    EXPECT_NE(server.requests()[0].find("\r\nHost: 127.0.0.1:0" + port + "\r\n"),
              std::string::npos);
}

TEST(Request, TargetIsTheResourceWhateverTheHostTextHolds) {
    RunState state = stateOf({"1", "2", "", "3"}, "9");
    // The slash ends the host, so the ":9" that follows it is no longer read as a port: the port
    // comes out empty, and neither "abc" nor "9" shows in the target.
    state[Field::Edhost] = "127.0.0.1/abc";
    const RequestTarget request = splitUrl(BuildRequestUrl(state, "4"), CodePage("UTF-8"));
    EXPECT_EQ(request.host, "127.0.0.1");
    EXPECT_EQ(request.port, "");
    EXPECT_EQ(request.target, "/crm/addcash.jsp?card_id=1&&last_id=2&&pin_code=4&&mch_no=3");
    EXPECT_EQ(requestHead(request), expectedRequest(request.target, "127.0.0.1"));
}

TEST(Request, HostLineAndTargetFromTheUrl) {
    const CodePage utf8("UTF-8");
    // Port 80 and an empty port are both left out of the Host line, user and password are dropped,
    // the host keeps its letter case, and the fragment is cut off even where it holds a "?" of its
    // own.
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
        SCOPED_TRACE(c.url);
        const RequestTarget request = splitUrl(c.url, utf8);
        EXPECT_EQ(request.host, c.host) << c.url;
        EXPECT_EQ(request.port, c.port) << c.url;
        EXPECT_EQ(request.target, c.target) << c.url;
        EXPECT_EQ(requestHead(request), expectedRequest(c.target, c.hostLine)) << c.url;
    }
}

// TLS changes the scheme of the URL and nothing of the request.
TEST(Request, HttpsSchemeAsksForTlsAndTheSameRequest) {
    const CodePage utf8("UTF-8");
    const struct {
        std::string url;
        bool tls;
    } cases[] = {
        {"http://h:1/crm/addcash.jsp?a=1", false},
        {"https://h:1/crm/addcash.jsp?a=1", true},
        {"HTTPS://h:1/crm/addcash.jsp?a=1", true},
        {"http://https://h:1/crm/addcash.jsp?a=1", false},
        {"h:1/crm/addcash.jsp?a=https://x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(splitUrl(c.url, utf8).tls, c.tls) << c.url;
    }

    // Both URLs come from one state with only tlsSetting changed in between, so a difference
    // between the two heads could come from that setting alone.
    RunState state = stateOf({"1", "2", "", "3"}, "9");
    const RequestTarget plain = splitUrl(BuildRequestUrl(state, "4"), utf8);
    state.tlsSetting = "1";
    const std::string url = BuildRequestUrl(state, "4");
    EXPECT_EQ(url,
              "https://127.0.0.1:9/crm/addcash.jsp?card_id=1&&last_id=2&&pin_code=4&&mch_no=3");
    const RequestTarget secure = splitUrl(url, utf8);
    EXPECT_TRUE(secure.tls);
    EXPECT_EQ(requestHead(secure), requestHead(plain));
}

TEST(Request, BackslashAsSecondByteOfADoubleByteCharacterStays) {
    // 0xA5 0x5C is one Big5 character whose second byte is a backslash.
    const RequestTarget request =
        splitUrl("http://h:1/crm/addcash.jsp?card_id=\xA5\x5C\\x", CodePage("BIG5"));
    // The first 0x5C belongs to the character begun by 0xA5 and stays; the one before "x" stands
    // alone and turns into a slash. Without the code page the two could not be told apart.
    EXPECT_EQ(request.target, "/crm/addcash.jsp?card_id=\xA5\x5C/x");
}

TEST(Request, LocalhostInAnyCaseIsTheLoopbackAddress) {
    LoopbackServer server({kOkReply});
    HttpClient client = clientWithin();
    EXPECT_EQ(
        client.Get("http://LOCALHOST:" + std::to_string(server.port()) + "/crm/addcash.jsp?x"),
        "ok");
    // The name is connected to as the loopback address, but the Host line still carries it as
    // written.
    const std::string hostLine = "\r\nHost: LOCALHOST:" + std::to_string(server.port()) + "\r\n";
    EXPECT_NE(server.requests().at(0).find(hostLine), std::string::npos);
}

TEST(Transfer, FailuresBeforeAnyReply) {
    HttpClient client = clientWithin();
    EXPECT_THROW(client.Get("http://127.0.0.1:80x/crm/addcash.jsp?a"), TransferFailure);
    // The .invalid domain is reserved and never resolves, so this one fails at the lookup.
    EXPECT_THROW(client.Get("http://no-such-host.invalid:8080/crm/addcash.jsp?a"), TransferFailure);
    // The probe is destroyed when the lambda returns, which leaves a port number that nothing
    // listens on any more.
    const unsigned short closedPort = [] {
        LoopbackServer probe({kOkReply});
        return probe.port();
    }();
    EXPECT_THROW(
        client.Get("http://127.0.0.1:" + std::to_string(closedPort) + "/crm/addcash.jsp?a"),
        TransferFailure);
}

// The settings' host and port, as the URL takes them apart: the host ends at its first colon, so
// an IPv6 address leaves the rest to the port, which is then no number and refuses the transfer
// before anything connects; an empty port goes to port 80.
TEST(Transfer, HostAndPortAsTheUrlTakesThemApart) {
    // For "::1" and "8080" the URL holds "::1:8080": cut at the first colon, the host is empty and
    // ":1:8080" is the port text the failure quotes.
    const struct {
        std::string host, port;
        std::optional<ConnectionTarget> reached;  // nothing: refused before connecting
        std::string failure;
    } cases[] = {
        {"::1", "8080", std::nullopt, "':1:8080' is not a valid integer value"},
        {"192.168.1.20", "", ConnectionTarget{"192.168.1.20", 80, false, ""}, "reached"},
        {"crm.shop.example", "8443", ConnectionTarget{"crm.shop.example", 8443, false, ""},
         "reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " " + c.port);
        RunState state = stateOf({"1", "2", "", "3"}, c.port);
        state[Field::Edhost] = c.host;
        std::optional<ConnectionTarget> reached;
        // Stands in for the network: it notes the target and throws, so "reached" tells a transfer
        // that got as far as connecting from one refused earlier.
        HttpClient client([&](const ConnectionTarget& target) -> std::unique_ptr<Connection> {
            reached = target;
            throw TransferFailure("reached");
        });
        try {
            client.Get(BuildRequestUrl(state, "4"));
            ADD_FAILURE() << "no failure";
        } catch (const TransferFailure& failure) {
            EXPECT_EQ(failure.what(), c.failure);
        }
        EXPECT_EQ(reached.has_value(), c.reached.has_value());
        // Keeps an empty optional from being read when the check above has failed.
        if (reached && c.reached) {
            EXPECT_EQ(reached->host, c.reached->host);
            EXPECT_EQ(reached->port, c.reached->port);
        }
    }
}

TEST(Transfer, RedirectIsNotFollowed) {
    // Location leads back to this same server, so a redirect that was followed would show as a
    // second request.
    LoopbackServer server({"HTTP/1.1 302 Found\r\nLocation: /crm/addcash.jsp?again\r\n\r\n"});
    HttpClient client = clientWithin();
    EXPECT_THROW(
        client.Get("http://127.0.0.1:" + std::to_string(server.port()) + "/crm/addcash.jsp?a"),
        TransferFailure);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Servers that never answer, or too slowly, against limits set small: each ends at its own limit
// with its reason, not at the server's pace.
TEST(Transfer, WaitsAreBounded) {
    const struct {
        const char* name;
        ServerScript script;
        std::string reason;
    } cases[] = {
        {"never answers", {.reply = "", .answer = false}, "Read timed out"},
        // A byte every 100 ms never trips the idle limit; the limit for the whole transfer ends it.
        {"one byte at a time",
         {.reply = "HTTP/1.1 200 OK\r\n\r\n" + std::string(300, 'x'),
          .pieceSize = 1,
          .pieceDelay = 100ms},
         "Read timed out"},
    };
    // The silent server trips the 300 ms idle limit. The slow one pauses 100 ms, below that limit,
    // and its 319 bytes would take about 32 s, so the 2 s for the whole transfer end it. Both give
    // the same reason, hence the check of the elapsed time.
    HttpClient client = clientWithin(
        {.lookup = 1000ms, .connect = 1000ms, .handshake = 1000ms, .idle = 300ms, .whole = 2000ms});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.script);
        const auto start = std::chrono::steady_clock::now();
        try {
            client.Get("http://127.0.0.1:" + std::to_string(server.port()) + "/crm/addcash.jsp?a");
            ADD_FAILURE() << c.name << ": the transfer did not fail";
        } catch (const TransferFailure& failure) {
            EXPECT_EQ(failure.what(), c.reason) << c.name;
        }
        // Past the limit for the whole transfer, never near the server's own pace (30 s).
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.name;
    }
}

// A server that takes the TLS greeting and never answers: the handshake ends at its own limit,
// long before the idle one.
TEST(Transfer, TlsHandshakeEndsAtItsLimit) {
    // Only the handshake's limit is small, and the reason names the handshake, so no time needs
    // measuring.
    HttpClient client = clientWithin(
        {.lookup = 10s, .connect = 10s, .handshake = 300ms, .idle = 30s, .whole = 120s});
    LoopbackServer silent({.reply = "", .answer = false});
    try {
        client.Get("https://127.0.0.1:" + std::to_string(silent.port()) + "/crm/addcash.jsp?a");
        ADD_FAILURE() << "the transfer did not fail";
    } catch (const TransferFailure& failure) {
        EXPECT_STREQ(failure.what(), "TLS handshake failed: timed out");
    }
}

TEST(Transfer, PiecesMakeTheSameBody) {
    // Pieces of two bytes cut through line ends and chunk sizes: the status line has 15
    // characters, so its CR leaves with the last of them and its LF with the next header's first
    // letter.
    LoopbackServer server(
        {.reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         .pieceSize = 2,
         .pieceDelay = 1ms});
    HttpClient client = clientWithin();
    EXPECT_EQ(
        client.Get("http://127.0.0.1:" + std::to_string(server.port()) + "/crm/addcash.jsp?a"),
        "abc");
}

}  // namespace
