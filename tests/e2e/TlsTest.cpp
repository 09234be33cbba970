// Runs of the real program over TLS (RPCTLS=1), with certificates of a test CA made at test time
// and servers offering chosen protocol versions: a trusted server gives the records and receives
// the plain run's request, byte for byte; every server the program must not trust, one that
// speaks no TLS or only a protocol older than TLS 1.2, and every TLS setting that is not
// understood, gives the failure outcome with its reason on standard error and in the log, and
// the server never sees the request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "LoopbackServer.h"
#include "ProgramRun.h"
#include "RunLogLines.h"
#include "RunSettings.h"
#include "SampleServerProcess.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "TlsLoopbackServer.h"

namespace {

using namespace std::chrono_literals;

const std::string kOkBody = "<r><l><item><ADD_CASH>5</ADD_CASH></item></l></r>";
const std::string kOkReply =
    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kOkBody.size()) + "\r\n\r\n" + kOkBody;
const std::vector<std::string> kArguments = {"8800123", "1001", "4321"};

// The application folder with FormSaveCard.ini for a server on the port, its [SET] lines added,
// and the test CA's certificate as shop-ca.pem.
void prepare(const TempFolder& folder, unsigned short port, const std::string& lines) {
    folder.write("FormSaveCard.ini", settingsFor(port, lines));
    std::filesystem::copy_file(testCertificates().caFile, folder.file("shop-ca.pem"));
}

ProgramResult runIn(const TempFolder& folder) {
    const ProgramResult result = runProgram(installProgram(folder.path()), kArguments, 180s);
    EXPECT_TRUE(result.finished) << "the run did not end";
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(folder.read("END.TXT"), "");
    return result;
}

// The largest RPCCAFILE a run reads.
constexpr size_t kMaxCaFile = 1 << 20;

// shop-ca.pem made `size` bytes long by blank lines after its certificate.
void padCaFile(const TempFolder& folder, size_t size) {
    const std::string pem = folder.read("shop-ca.pem");
    folder.write("shop-ca.pem", pem + std::string(size - pem.size(), '\n'));
}

std::string expectedRequest(unsigned short port) {
    return "GET /crm/addcash.jsp?card_id=8800123&&last_id=1001&&pin_code=4321&&mch_no=M01 "
           "HTTP/1.1\r\n"
           "Content-Type: text/html\r\nHost: 127.0.0.1:" +
           std::to_string(port) +
           "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy "
           "Library)\r\n\r\n";
}

TEST(Tls, TrustedServerGivesTheRecords) {
    const ServerCertificate& certificate = testCertificates().trusted;
    SampleServer server({"--cert", certificate.chain, "--key", certificate.key});
    for (const std::string host : {"127.0.0.1", "localhost", "LOCALHOST"}) {
        SCOPED_TRACE(host);
        TempFolder folder;
        prepare(folder, server.port(),
                "RPCHOST=" + host + "\r\nRPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n");
        runIn(folder);
        EXPECT_EQ(folder.read("corvane.ini"),
                  "[result]\r\ncard_no=8800123\r\namt=   1201\r\ncon=ok\r\nnote=\r\n")
            << host;
        EXPECT_EQ(folder.read("url.txt"),
                  "https://" + host + ":" + std::to_string(server.port()) +
                      "/crm/addcash.jsp?card_id=8800123&&last_id=1001&&pin_code=&&mch_no=\r\n");
    }
}

TEST(Tls, TrustedServerGivesTheRecordsWithACaFileOfOneMiB) {
    TlsLoopbackServer server(kOkReply, testCertificates().trusted);
    TempFolder folder;
    prepare(folder, server.port(), "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n");
    padCaFile(folder, kMaxCaFile);
    const ProgramResult result = runIn(folder);
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=      5\r\ncon=ok\r\nnote=\r\n")
        << result.errors;
}

// The system's roots, without RPCCAFILE: OpenSSL finds them in the folder SSL_CERT_DIR names in
// place of the system's.
TEST(Tls, SystemRootsAreTrusted) {
    if (underWine()) GTEST_SKIP() << "Windows keeps its roots in its certificate store";
    TlsLoopbackServer server(kOkReply, testCertificates().trusted);
    TempFolder folder;
    prepare(folder, server.port(), "RPCTLS=1\r\n");
    const ProgramResult result = runProgram(installProgram(folder.path()), kArguments, 180s,
                                            {{"SSL_CERT_DIR=" + testCertificates().caFolder}, {}});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos) << result.errors;
}

TEST(Tls, RequestInsideTlsIsThePlainOne) {
    TlsLoopbackServer secure(kOkReply, testCertificates().trusted);
    LoopbackServer plain({kOkReply});
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "over TLS" : "plain");
        const unsigned short port = tls ? secure.port() : plain.port();
        TempFolder folder;
        prepare(folder, port, tls ? "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n" : "");
        folder.write("MCH_NO.TXT", "M01\r\n");
        runIn(folder);
        EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos) << tls;
        const auto requests = tls ? secure.requests() : plain.requests();
        EXPECT_EQ(requests.size(), 1u) << tls;
        if (requests.size() != 1u) continue;
        EXPECT_EQ(requests[0], expectedRequest(port)) << tls;
    }
}

// A reply of many TLS records, and a request of several: the same outcome as over plain HTTP.
TEST(Tls, LargeRequestAndReplyCrossManyRecords) {
    std::string body = "<r><l>";
    for (int i = 0; i < 20'000; ++i) body += "<item><ADD_CASH>1</ADD_CASH></item>";
    body += "</l></r>";
    TlsLoopbackServer server(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
        testCertificates().trusted);
    TempFolder folder;
    prepare(folder, server.port(), "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n");
    const std::string card(20'000, '7');  // more than one record, within Windows' command line
    const ProgramResult result = runProgram(installProgram(folder.path()), {card, "1", "2"}, 180s);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(folder.read("corvane.ini").find("\r\namt=  20000\r\ncon=ok\r\n"), std::string::npos)
        << result.errors;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].substr(0, 29 + card.size()),
              "GET /crm/addcash.jsp?card_id=" + card);
}

// Without the key, with no value, or with "0": plain HTTP.
TEST(Tls, SettingsOffStayPlain) {
    for (const std::string lines : {"RPCTLS=0\r\n", "RPCTLS=\r\n", "[OTHER]\r\nRPCTLS=1\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(lines));
        LoopbackServer server({kOkReply});
        TempFolder folder;
        prepare(folder, server.port(), lines);
        folder.write("MCH_NO.TXT", "M01\r\n");
        runIn(folder);
        EXPECT_EQ(server.requests().size(), 1u) << lines;
        if (server.requests().size() != 1u) continue;
        EXPECT_EQ(server.requests()[0], expectedRequest(server.port())) << lines;
        EXPECT_EQ(folder.read("url.txt").substr(0, 7), "http://") << lines;
    }
}

struct AcceptedCase {
    std::string name;
    ServerCertificate TestCertificates::*certificate;
    std::string host;
    TlsOffer offer;
    const char* notUnderWine = nullptr;  // why the case does not apply to Schannel
};

void PrintTo(const AcceptedCase& accepted, std::ostream* out) {
    *out << accepted.name;
}

class TlsAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(TlsAccepted, ServerGetsTheRequestAndGivesTheRecords) {
    const AcceptedCase& accepted = GetParam();
    if (underWine() && accepted.notUnderWine) GTEST_SKIP() << accepted.notUnderWine;
    TlsLoopbackServer server(kOkReply, testCertificates().*accepted.certificate, accepted.offer);
    TempFolder folder;
    prepare(folder, server.port(),
            "RPCHOST=" + accepted.host + "\r\nRPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n");
    const ProgramResult result = runIn(folder);
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=      5\r\ncon=ok\r\nnote=\r\n")
        << result.errors;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("&&pin_code=4321&&"), std::string::npos);
}

std::vector<AcceptedCase> acceptedCases() {
    std::vector<AcceptedCase> cases = {
        {"Tls12", &TestCertificates::trusted, "localhost", {TLS1_2_VERSION, TLS1_2_VERSION, ""}},
        {"Tls13",
         &TestCertificates::trusted,
         "localhost",
         {TLS1_3_VERSION, TLS1_3_VERSION, ""},
         "Schannel's credentials of this kind offer TLS 1.2 only"},
        {"NameInTheAlternativeNames", &TestCertificates::nameOnly, "localhost", {}},
        {"AddressInTheAlternativeNames", &TestCertificates::addressOnly, "127.0.0.1", {}},
        // The shop's CA signed an intermediate that signed the server's certificate; the server
        // sends the intermediate with it.
        {"ThroughAnIntermediateTheServerSends",
         &TestCertificates::viaIntermediate,
         "localhost",
         {}},
    };
    // The suites with forward secrecy that Windows 7's Schannel has, as INTEGRATORS.txt lists
    // them, each the server's only one. (Its CBC suites with SHA-256 and SHA-384 are not here:
    // Wine's Schannel does not offer them.)
    const struct {
        ServerCertificate TestCertificates::*certificate;
        const char* suite;
    } windows7[] = {
        {&TestCertificates::rsa, "ECDHE-RSA-AES128-SHA"},
        {&TestCertificates::rsa, "ECDHE-RSA-AES256-SHA"},
        {&TestCertificates::trusted, "ECDHE-ECDSA-AES128-GCM-SHA256"},
        {&TestCertificates::trusted, "ECDHE-ECDSA-AES256-GCM-SHA384"},
        {&TestCertificates::trusted, "ECDHE-ECDSA-AES128-SHA"},
    };
    for (const auto& offered : windows7) {
        std::string name = "Windows7";
        for (const char* at = offered.suite; *at; ++at) {
            if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
        }
        cases.push_back({name,
                         offered.certificate,
                         "localhost",
                         {TLS1_2_VERSION, TLS1_2_VERSION, offered.suite}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsAccepted, testing::ValuesIn(acceptedCases()),
                         [](const auto& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    ServerCertificate TestCertificates::*certificate;  // none: a plain HTTP server
    std::string lines;                                 // further [SET] lines
    std::string reason;                                // on standard error
    void (*arrange)(const TempFolder&) = nullptr;
    std::string windowsReason = "";  // where Windows words it otherwise
    TlsOffer offer = {};
    // The settings refuse the run before it connects: not even the plain server sees a byte.
    bool connects = true;
};

void PrintTo(const RefusedCase& refused, std::ostream* out) {
    *out << refused.name;
}

const std::string kTrustCa = "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n";
// Key exchange by the certificate's RSA key: a suite the versions before TLS 1.2 share, and that
// OpenSSL offers with them only at security level 0.
const std::string kOldSuite = "AES128-SHA:@SECLEVEL=0";

// Wine's Schannel offers only TLS 1.2 when asked so and fails the handshake itself, with its
// internal error, on a server that answers with an older version; it never gets as far as the
// check of the session's version that guards against a system that lets an old version through.
// A server that takes no suite the program offers.
const std::string kNothingTaken =
    "TLS handshake failed: sslv3 alert handshake failure (SSL routines): the server takes none of "
    "what the program offers (TLS 1.3, or TLS 1.2 with an ECDHE suite)";

const std::string kOldVersionUnderWine = "TLS handshake failed: Schannel status 0x80090304";

// RPCCAFILE with the CA of RSA keys alone, which signs with MD5 where asked.
void trustRsaCa(const TempFolder& folder) {
    std::filesystem::remove(folder.file("shop-ca.pem"));
    std::filesystem::copy_file(testCertificates().rsaCaFile, folder.file("shop-ca.pem"));
}

// A setting that is not understood refuses the run whatever serves the port.
RefusedCase refusedSetting(const char* name, const std::string& lines, const std::string& reason) {
    return {name, nullptr, lines, reason, nullptr, "", {}, false};
}

std::vector<RefusedCase> refusedCases() {
    using certificates = TestCertificates;
    std::vector<RefusedCase> cases = {
        {"OtherName", &certificates::otherName, kTrustCa + "RPCHOST=localhost\r\n",
         "TLS handshake failed: hostname mismatch"},
        {"OtherAddress", &certificates::otherName, kTrustCa,
         "TLS handshake failed: IP address mismatch"},
        {"SelfSigned", &certificates::selfSigned, kTrustCa,
         "TLS handshake failed: self-signed certificate"},
        {"CaNotTrusted", &certificates::trusted, "RPCTLS=1\r\n",
         "TLS handshake failed: unable to get issuer certificate"},
        {"Expired", &certificates::expired, kTrustCa,
         "TLS handshake failed: certificate has expired"},
        {"SubjectNameOnly", &certificates::subjectOnly, kTrustCa + "RPCHOST=localhost\r\n",
         "TLS handshake failed: hostname mismatch"},
        {"AddressForAName", &certificates::addressOnly, kTrustCa + "RPCHOST=localhost\r\n",
         "TLS handshake failed: hostname mismatch"},
        {"NameForAnAddress", &certificates::nameOnly, kTrustCa,
         "TLS handshake failed: IP address mismatch"},
        {"Tls10Only",
         &certificates::rsa,
         kTrustCa,
         "TLS handshake failed: tlsv1 alert protocol version",
         nullptr,
         kOldVersionUnderWine,
         {TLS1_VERSION, TLS1_VERSION, kOldSuite}},
        {"Tls11Only",
         &certificates::rsa,
         kTrustCa,
         "TLS handshake failed: tlsv1 alert protocol version",
         nullptr,
         kOldVersionUnderWine,
         {TLS1_1_VERSION, TLS1_1_VERSION, kOldSuite}},
        {"PlainHttpServer", nullptr, kTrustCa, "TLS handshake failed: wrong version number",
         nullptr, "TLS handshake failed: the server closed the connection"},
        {"CaFileMissing", &certificates::trusted, "RPCTLS=1\r\nRPCCAFILE=none.pem\r\n",
         "Cannot open file"},
        {"CaFileElsewhere", &certificates::trusted, "RPCTLS=1\r\nRPCCAFILE=../shop-ca.pem\r\n",
         "RPCCAFILE names no file of the program's folder: ../shop-ca.pem"},
        {"CaFileWithoutCertificates", &certificates::trusted, "RPCTLS=1\r\nRPCCAFILE=ini.pem\r\n",
         "Extra trusted certificates: ",
         [](const TempFolder& folder) { folder.write("ini.pem", "[SET]\r\n"); }},
        // Blanks around a value are the settings reader's, so " 1" is TLS; against a plain server
        // the handshake fails, and nothing but the client's greeting goes out.
        {"BlankBeforeOne", nullptr, "RPCTLS= 1\r\n", "TLS handshake failed: wrong version number",
         nullptr, "TLS handshake failed: the server closed the connection"},
        {"CaFileOverOneMiB", &certificates::trusted, "RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n",
         "Longer than 1048576 bytes",
         [](const TempFolder& folder) { padCaFile(folder, kMaxCaFile + 1); }},
        refusedSetting("Yes", "RPCTLS=yes\r\n", "RPCTLS must be 0 or 1, not \"yes\""),
        refusedSetting("True", "RPCTLS=true\r\n", "RPCTLS must be 0 or 1, not \"true\""),
        refusedSetting("On", "RPCTLS=on\r\n", "RPCTLS must be 0 or 1, not \"on\""),
        refusedSetting("Two", "RPCTLS=2\r\n", "RPCTLS must be 0 or 1, not \"2\""),
        refusedSetting("LeadingZero", "RPCTLS=01\r\n", "RPCTLS must be 0 or 1, not \"01\""),
        refusedSetting("CaFileWithoutTls", "RPCCAFILE=shop-ca.pem\r\n",
                       "RPCCAFILE is set but TLS is off: RPCTLS=1 turns it on"),
        refusedSetting("CaFileWithTlsOff", "RPCTLS=0\r\nRPCCAFILE=shop-ca.pem\r\n",
                       "RPCCAFILE is set but TLS is off: RPCTLS=1 turns it on"),
    };
    // Forged and weak chains: each the same refusal on both builds.
    const std::vector<RefusedCase> forgedAndWeak = {
        {"CopyOfTheCaNameAndSerial", &certificates::caCopy, kTrustCa,
         "TLS handshake failed: self-signed certificate"},
        {"FakeCaOfThatNameAndSerial", &certificates::fakeCa, kTrustCa,
         "TLS handshake failed: certificate signature failure", nullptr,
         "TLS handshake failed: unable to get issuer certificate"},
        {"SignedByAnotherKey", &certificates::otherKey, kTrustCa,
         "TLS handshake failed: certificate signature failure"},
        {"RsaKeyExchangeOnly",
         &certificates::rsa,
         kTrustCa,
         kNothingTaken,
         nullptr,
         "TLS handshake failed: the server chose a key exchange without forward secrecy",
         {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256:AES128-SHA"}},
        {"Rsa1024", &certificates::rsa1024, kTrustCa,
         "TLS handshake failed: EE certificate key too weak"},
        // Neither OpenSSL nor Wine's Schannel offers a signature on a P-224 key: the server can
        // take no suite, or the handshake fails.
        {"EcP224", &certificates::ec224, kTrustCa, kNothingTaken, nullptr,
         "TLS handshake failed: Schannel status 0x80090304"},
        {"Sha1Signature", &certificates::sha1, kTrustCa,
         "TLS handshake failed: CA signature digest algorithm too weak"},
        {"CaCertificateAsTheServers", &certificates::caLeaf, kTrustCa,
         "TLS handshake failed: the server's certificate is a CA certificate"},
        {"Md5Signature", &certificates::md5Signed, kTrustCa,
         "TLS handshake failed: CA signature digest algorithm too weak", trustRsaCa},
        {"Md5SignedIntermediate", &certificates::md5Intermediate, kTrustCa,
         "TLS handshake failed: CA signature digest algorithm too weak", trustRsaCa},
        {"IntermediateForClientsOnly", &certificates::clientOnlyIntermediate, kTrustCa,
         "TLS handshake failed: unsuitable certificate purpose"},
        // Wine's Schannel refuses the curve in the handshake itself, before the verdict.
        {"Secp256k1Intermediate", &certificates::secp256k1Intermediate, kTrustCa,
         "TLS handshake failed: CA certificate key type not allowed", nullptr,
         "TLS handshake failed: Schannel status 0x80090304"},
        {"Dsa1024Intermediate", &certificates::dsa1024Intermediate, kTrustCa,
         "TLS handshake failed: CA certificate key type not allowed"},
        {"RsaPss1024Intermediate", &certificates::rsaPss1024Intermediate, kTrustCa,
         "TLS handshake failed: CA certificate key too weak"},
        {"NotYetValid", &certificates::notYetValid, kTrustCa,
         "TLS handshake failed: certificate is not yet valid"},
        // A chain ends in a root: an intermediate alone in the file is no end of it.
        {"IntermediateAloneInTheFile", &certificates::viaIntermediate,
         "RPCTLS=1\r\nRPCCAFILE=intermediate.pem\r\n",
         "TLS handshake failed: unable to get issuer certificate",
         [](const TempFolder& folder) {
             std::filesystem::copy_file(testCertificates().intermediateFile,
                                        folder.file("intermediate.pem"));
         }},
    };
    cases.insert(cases.end(), forgedAndWeak.begin(), forgedAndWeak.end());
    // Wine shows a link as the file it points to: links are entries of POSIX systems only.
    if (!underWine()) {
        cases.push_back({"CaFileLink", &certificates::trusted, "RPCTLS=1\r\nRPCCAFILE=link.pem\r\n",
                         "Not a regular file", [](const TempFolder& folder) {
                             std::filesystem::create_symlink(folder.file("shop-ca.pem"),
                                                             folder.file("link.pem"));
                         }});
    }
    return cases;
}

class TlsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(TlsRefused, RunEndsWithAFailureOutcomeAndItsReason) {
    const RefusedCase& refused = GetParam();
    // A plain HTTP server answers at once what it cannot read, as a real one does.
    std::unique_ptr<TlsLoopbackServer> secure;
    std::unique_ptr<LoopbackServer> plain;
    if (refused.certificate) {
        secure = std::make_unique<TlsLoopbackServer>(
            kOkReply, testCertificates().*refused.certificate, refused.offer);
    } else {
        plain = std::make_unique<LoopbackServer>(
            ServerScript{.reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n",
                         .waitForHead = false});
    }
    TempFolder folder;
    prepare(folder, secure ? secure->port() : plain->port(), refused.lines);
    if (refused.arrange) refused.arrange(folder);

    const ProgramResult result = runIn(folder);

    EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n");
    // The program's first line says it; Wine's own TLS library may say its word before.
    EXPECT_NE(result.errors.find("Corvane: query failed: "), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("Corvane: "), result.errors.find("Corvane: query failed: "));
    const std::string& reason =
        underWine() && !refused.windowsReason.empty() ? refused.windowsReason : refused.reason;
    EXPECT_NE(result.errors.find(reason), std::string::npos) << result.errors;
    const std::vector<RunLogLine> logged = runLogLines(folder);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].fields.find(quotedAsLogged(reason)), std::string::npos) << logged[0].fields;
    if (secure) {
        EXPECT_TRUE(secure->requests().empty());
    }
    if (plain) {
        if (!refused.connects) {
            EXPECT_TRUE(plain->requests().empty()) << "it connected";
        }
        for (const auto& request : plain->requests()) {
            EXPECT_EQ(request.find("4321"), std::string::npos) << "the PIN went out in clear";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsRefused, testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A library planted beside Corvane.exe under the name of one that Windows' TLS loads by name
// (schannel.dll, a security provider of Secur32's) is never loaded: the search for such libraries
// stays in the system folder. Loaded, the planted one would leave a file beside itself.
TEST(Tls, ALibraryPlantedBesideTheProgramIsNeverLoaded) {
    const char* planted = std::getenv("CORVANE_TEST_PLANTED_LIBRARY");
    if (!underWine() || planted == nullptr) GTEST_SKIP() << "Corvane.exe and the planted library";
    TlsLoopbackServer server(kOkReply, testCertificates().trusted);
    TempFolder folder;
    prepare(folder, server.port(), kTrustCa);
    std::filesystem::copy_file(planted, folder.file("schannel.dll"));
    runIn(folder);
    EXPECT_EQ(folder.read("corvane.ini"),
              "[result]\r\ncard_no=8800123\r\namt=      5\r\ncon=ok\r\nnote=\r\n");
    EXPECT_FALSE(folder.exists("planted-library-loaded")) << "the planted library was loaded";
}

// TLS code is loaded only by a TLS run: on Linux the module beside the program, on Windows the
// system's TLS libraries. Where it cannot be loaded, the run is refused with the loader's reason,
// like a setting that is not understood, and nothing goes out in clear; a plain run, which never
// loads it, gives its records as before.
TEST(Tls, WithoutItsLibrariesOnlyATlsRunIsRefused) {
    struct Case {
        const char* name;
        const char* module;       // Linux: what stands in the module's place; nothing: no file
        std::string environment;  // Wine: the libraries it must not load
        const char* reason;       // the loader's, after the refusal's first words
    };
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    const std::string disabled =
        "WINEDLLOVERRIDES=" + std::string(overrides ? overrides : "") + ";";
    const std::vector<Case> cases =
        underWine()
            ? std::vector<Case>{{"Secur32Missing", nullptr, disabled + "secur32=d",
                                 "secur32.dll: "},
                                {"Crypt32Missing", nullptr, disabled + "crypt32=d",
                                 "crypt32.dll: "}}
            : std::vector<Case>{
                  {"Missing", nullptr, "", "libCorvaneTls.so: cannot open shared object file"},
                  {"NotALibrary", "[SET]\r\n", "", "libCorvaneTls.so: file too short"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer plain(ServerScript{.reply = kOkReply, .waitForHead = false});
        TempFolder folder;
        prepare(folder, plain.port(), kTrustCa);
        const std::string program = installProgram(folder.path());
        ProgramOptions options;
        if (underWine()) {
            options.environment = {c.environment};
        } else {
            const bool removed = std::filesystem::remove(folder.file("libCorvaneTls.so"));
            EXPECT_TRUE(removed) << "not installed";
            if (!removed) continue;
            if (c.module != nullptr) folder.write("libCorvaneTls.so", c.module);
        }

        const ProgramResult result = runProgram(program, kArguments, 180s, options);

        EXPECT_TRUE(result.finished) << c.name;
        if (!result.finished) continue;
        EXPECT_EQ(result.exitCode, 0) << c.name << result.errors;
        EXPECT_EQ(folder.read("END.TXT"), "") << c.name;
        EXPECT_EQ(folder.read("corvane.ini"), "[result]\r\namt=0\r\ncon=no\r\nnote=\r\n") << c.name;
        const std::string refusal = underWine()
                                        ? "Corvane: query failed: Cannot load Windows' TLS: "
                                        : "Corvane: query failed: Cannot load the TLS module: ";
        EXPECT_EQ(result.errors.find(refusal), 0u) << c.name << result.errors;
        EXPECT_NE(result.errors.find(c.reason), std::string::npos) << c.name << result.errors;
        const std::vector<RunLogLine> logged = runLogLines(folder);
        EXPECT_EQ(logged.size(), 1u) << c.name;
        if (logged.size() != 1u) continue;
        EXPECT_NE(logged[0].fields.find(quotedAsLogged(c.reason)), std::string::npos)
            << logged[0].fields;
        EXPECT_TRUE(plain.requests().empty()) << c.name << ": a request went out";

        folder.write("FormSaveCard.ini", settingsFor(plain.port()));
        const ProgramResult plainRun = runProgram(program, kArguments, 180s, options);
        EXPECT_EQ(plainRun.exitCode, 0) << c.name << plainRun.errors;
        EXPECT_NE(folder.read("corvane.ini").find("con=ok"), std::string::npos)
            << c.name << plainRun.errors;
        EXPECT_EQ(plain.requests().size(), 1u) << c.name;
    }
}

}  // namespace
