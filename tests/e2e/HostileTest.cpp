// Hostile servers and replies against the real program: every run ends within the program's
// own limits, with final result files saying "no", END.TXT and exit code 0.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <sstream>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "query/ReplyFile.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Ties a test name to a maker of the server's script. The name becomes part of the gtest name
// through the generator at the end of the instantiation, so it has to be unique and hold letters,
// digits or underscores. The maker is a plain function pointer, so a lambda given for it cannot
// capture anything.
struct HostileCase {
    const char* name;
    ServerScript (*script)();  // made when the case runs: some replies are large
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it a failing
// case would show the struct's raw bytes.
void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

// The length is taken from the string's size in bytes, so a body with a NUL or broken UTF-8 is
// still announced correctly and reaches the XML reading whole.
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

// Each entity refers ten times to the one before it: a holds 10 items, b 100, c 1,000, and so on
// to j with 10 to the power of 10. A document below 1 KB would thus expand to tens of gigabytes if
// the reference to j were fully resolved.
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
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 180s);
    // These are EXPECT checks because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a string.
    EXPECT_TRUE(result.finished) << "the run did not end";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(folder.exists("END.TXT"));
    // A program that asked again after a bad reply would fail here.
    EXPECT_LE(server.requests().size(), 1u);
    // A missing file comes back as an empty text, which expectFailureOutcome then reports as a
    // mismatch.
    return folder.exists("corvane.ini") ? folder.read("corvane.ini") : "";
}

void expectFailureOutcome(const ServerScript& script) {
    const std::string failed = "amt=0\r\ncon=no\r\nnote=\r\n";
    const std::string corvane = runAgainst(script);
    // Compares the file's last 22 bytes, so the lines before amt are not judged. The min keeps the
    // subtraction from wrapping round: for an empty file it gives substr(0), which differs from
    // the expected text, instead of a position past the end that would throw.
    EXPECT_EQ(corvane.substr(corvane.size() - std::min(corvane.size(), failed.size())), failed);
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, RunEndsWithAFailureOutcome) {
    expectFailureOutcome(GetParam().script());
}

// Takes the reply by value and moves it on, so a body of many megabytes is not copied into the
// script.
ServerScript replying(std::string reply) {
    return {.reply = std::move(reply)};
}

// Adds whole header lines until the reply has reached 2 MiB, and never the blank line that would
// end the headers.
std::string endlessHeaders() {
    std::string reply = "HTTP/1.1 200 OK\r\n";
    while (reply.size() < (2u << 20)) reply += "X-More: 0123456789abcdef\r\n";
    return reply;
}

// EndlessBody gives no Content-Length, so by HTTP's rules its 65 MiB body lasts until the
// connection closes. NulInTheMiddle needs the s suffix on its literal: converted from a plain
// literal, the string would stop at the NUL and the case would test a cut-off document instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    testing::Values(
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
                // The chunk announces 2^47 - 1 bytes, about 128 TiB, and three follow. Reserving
                // memory by the announced size would fail at once.
                return replying(
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFF\r\nabc");
            }},
        HostileCase{"EntityExpansion", [] { return replying(okReply(entityExpansion())); }},
        HostileCase{"DeepNesting", [] { return replying(okReply(deeplyNested(100000))); }},
        HostileCase{"InvalidUtf8",
                    [] {
                        // C3 opens a two-byte sequence, but 28 is no continuation byte, and FF
                        // occurs nowhere in UTF-8.
                        return replying(
                            okReply("<r><l><item><FLAG>\xC3\x28\xFF</FLAG></item></l></r>"));
                    }},
        HostileCase{
            "NulInTheMiddle",
            [] { return replying(okReply("<r><l><item><FLAG>a\0b</FLAG></item></l></r>"s)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Records of five fields as a membership server sends them.
std::string recordList(int count) {
    std::string xml = "<addcash><list>";
    for (int id = 1; id <= count; ++id) {
        xml += "<item><MASTERBILLID>" + std::to_string(id) +
               "</MASTERBILLID><BILL_DATE>2026-11-01</BILL_DATE><MASTERCARD_ID>9900001"
               "</MASTERCARD_ID><ADD_CASH>1.50</ADD_CASH><FLAG>1</FLAG></item>";
    }
    return xml + "</list></addcash>";
}

// A run on a till short of memory: where the system refuses what the reading asks for, the run
// ends with a failure outcome all the same.
TEST(HostileReply, MemoryTheSystemRefusesEndsAsAFailureOutcome) {
#ifdef CORVANE_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit would leave";
#endif
    if (underWine()) GTEST_SKIP() << "an address space limit is a POSIX process's";
    // The reply is about 24 MB, well within the 160 MiB set below, so the test relies on the
    // program needing much more than the reply's own size. With fewer records or a higher limit
    // the run could succeed, and the checks for a failure would not hold.
    LoopbackServer server({.reply = okReply(recordList(150'000))});
    TempFolder folder;
    folder.write("FormSaveCard.ini", settingsFor(server.port()));
    ProgramOptions shortOfMemory;
    shortOfMemory.addressSpace = size_t{160} << 20;
    const ProgramResult result =
        runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 180s, shortOfMemory);
    ASSERT_TRUE(result.finished);
    // Tells an orderly end from a crash: an allocation failure that nobody caught would abort the
    // process with a signal.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(folder.exists("END.TXT"));
    EXPECT_NE(folder.read("corvane.ini").find("amt=0\r\ncon=no\r\n"), std::string::npos);
    // Other failures leave the same amt and con lines, so the reported reason is what shows that
    // memory ran out.
    EXPECT_NE(result.errors.find("query failed: Out of memory"), std::string::npos)
        << result.errors;
}

// For example, (" a", 2, "=''") gives " a1='' a2=''". The numbers keep the names distinct; XML
// forbids repeating an attribute in one element, and the reply would then be refused for that
// instead.
std::string numbered(const std::string& prefix, int count, const std::string& suffix) {
    std::string text;
    for (int at = 1; at <= count; ++at) text += prefix + std::to_string(at) + suffix;
    return text;
}

// Shapes that the parser checks pair by pair (hours of it for a reply near the transfer cap), or
// merges into a start tag pair by pair without reading on (the attributes a declaration defaults):
// each is refused as the parser reads it, and the run ends with its failure outcome at once.
TEST(HostileReply, ShapesThatCostPairByPairAreRefusedAsTheyAreRead) {
    const std::string records = "<l><item><ADD_CASH>5</ADD_CASH></item></l>";
    const std::string room =
        "query failed: Too many attributes (an element of the reply needs room for more than 1000 "
        "attributes or 1000 namespaces in scope)";
    const std::string declared =
        "query failed: Too many attributes (the reply's document type declares more than 1000 "
        "attributes)";
    // For a count of 2 this gives an ATTLIST with a1 and a2, both defaulting to an empty value,
    // and a root D without attributes of its own. What comes in before stands ahead of the
    // ATTLIST, so an error in it is met first.
    const auto oneDeclaration = [](int count, const std::string& before = "") {
        return "<!DOCTYPE D [" + before + "<!ATTLIST D" + numbered(" a", count, " CDATA \"\"") +
               ">]><D/>";
    };
    // After its first fatal error the parser counts no declaration, but merges what it reads.
    const std::string firstError = "query failed: Double hyphen within comment: <!-- a ";
    // The first two bodies write their attributes or namespaces out in the start tag; the others
    // leave them to the document type, either in one ATTLIST for each attribute or all in a single
    // one.
    const struct {
        const char* name;
        std::string body;
        const std::string& reason;
    } cases[] = {
        {"400,000 attributes of one element",
         "<r" + numbered(" a", 400'000, "=''") + ">" + records + "</r>", room},
        {"200,000 namespace declarations of one element",
         "<r" + numbered(" xmlns:p", 200'000, "='u'") + ">" + records + "</r>", room},
        {"100,000 attributes defaulted by the document's declaration",
         "<!DOCTYPE r [" + numbered("<!ATTLIST r d", 100'000, " CDATA 'x'>") + "]><r>" + records +
             "</r>",
         declared},
        {"200,000 attributes defaulted by one declaration", oneDeclaration(200'000), declared},
        {"400,000 attributes defaulted by one declaration", oneDeclaration(400'000), declared},
        {"400,000 attributes declared after the first fatal error",
         oneDeclaration(400'000, "<!-- a -- b -->"), firstError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server({.reply = okReply(c.body)});
        TempFolder folder;
        folder.write("FormSaveCard.ini", settingsFor(server.port()));
        const ProgramResult result =
            runProgram(installProgram(folder.path()), {"8800123", "1", "2"}, 180s);
        EXPECT_TRUE(result.finished) << c.name;
        // Skips the checks that need a finished run, but lets the remaining shapes still be tried.
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << c.name << result.errors;
        EXPECT_EQ(folder.read("END.TXT"), "") << c.name;
        EXPECT_NE(folder.read("corvane.ini").find("amt=0\r\ncon=no\r\n"), std::string::npos)
            << c.name;
        // The outcome lines are the same for any of these failures; the reason shows which check
        // stopped the parser.
        EXPECT_NE(result.errors.find(c.reason), std::string::npos) << c.name << result.errors;
        EXPECT_FALSE(folder.exists(kReplyFileName)) << c.name;
    }
}

TEST(HostileReply, AnExternalEntityIsNeverOpened) {
    TempFolder secretFolder;
    secretFolder.write("secret.txt", "item 4711");
    // Non-blocking, because in the passing case there is no event and a blocking read would wait
    // for ever. The watch is set after the test's own write, so that write is not reported.
    const int watch = ::inotify_init1(IN_NONBLOCK);
    // Has to be an ASSERT: without a working watch the read below would fail as well, and the test
    // would pass without having observed anything.
    ASSERT_GE(
        ::inotify_add_watch(watch, secretFolder.file("secret.txt").c_str(), IN_OPEN | IN_ACCESS),
        0);
    // The entity is used in FLAG and not just declared, so a parser that resolves external
    // entities would have to open the file. The returned corvane.ini is ignored here; runAgainst
    // still checks how the run ended.
    runAgainst({.reply = okReply("<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" +
                                 secretFolder.file("secret.txt") +
                                 "\">]><r><l><item><FLAG>&s;</FLAG></item></l></r>")});
    // Must have room for at least one event with its name: inotify also fails a read into too
    // small a buffer, which would look like no event.
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the secret file was opened";
    ::close(watch);
}

}  // namespace
