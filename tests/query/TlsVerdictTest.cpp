// The TLS verdict without sockets: chains made by scripts/test-certificates.sh, read by this
// build's own reader (OpenSSL on Linux, Crypt32 on Windows) and judged as a handshake that the
// platform's chain engine trusted would be, at a time within the files' validity; then the
// verdict's steps and their order over facts made by hand.
#include "query/TlsVerdict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "query/CertificateFacts.h"

namespace {

using Key = CertificateFacts::Key;

// The time trustedHandshake judges at unless told otherwise. Being fixed, it keeps the validity
// cases independent of the day the tests run.
constexpr std::int64_t k2030 = 1893456000;  // 2030-01-01 00:00:00 UTC
// The start of the not-yet-valid fixture's validity, later than k2030, which is why that chain is
// refused at the default time.
constexpr std::int64_t k2100 = 4102444800;  // 2100-01-01 00:00:00 UTC

// Each character adds six bits at the low end, and as soon as eight are held the oldest eight
// leave as a byte. Line breaks and the "=" padding are not in the alphabet and are skipped. For
// "QUI=": 16 and 20 make 12 bits, giving 65 ("A") with 4 left; 8 makes them 10, giving 66 ("B"),
// and the last 2 bits are dropped.
std::string base64Decoded(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0, count = 0;
    for (const char c : text) {
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Bits already written are not cleared: the mask hides them here, and later shifts
            // push them out of the unsigned value, where overflow is well defined.
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// The certificates of a fixture's PEM file, DER, in the file's order.
std::vector<std::string> fixture(const std::string& name) {
    // A file that cannot be opened leaves the text empty and so gives an empty list, not an error.
    // Callers guard against that with an assertion or with at().
    std::ifstream file(std::string(TEST_DATA_DIR) + "/certificates/" + name + ".pem",
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string pem = text.str();
    std::vector<std::string> certificates;
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
        const size_t body = at + begin.size();
        // The text between the markers still has its line breaks; the decoder skips them.
        certificates.push_back(base64Decoded(pem.substr(body, pem.find(end, body) - body)));
    }
    return certificates;
}

// Keeps the file's order, which the tests index by: the server's certificate first, the root last.
// The "leaf" file holds just these two, at 0 and 1.
std::vector<CertificateFacts> chainFacts(const std::string& name) {
    std::vector<CertificateFacts> chain;
    for (const std::string& der : fixture(name)) chain.push_back(certificateFactsOfDer(der));
    return chain;
}

// A TLS 1.2 session with ECDHE whose chain the platform's engine trusted.
HandshakeFacts trustedHandshake(std::vector<CertificateFacts> chain, std::int64_t now = k2030) {
    // Members not set here keep their defaults, and the Accepted case below shows that a good
    // chain passes with them. Tests start from this and change single facts.
    HandshakeFacts handshake;
    handshake.tls12OrNewer = true;
    handshake.forwardSecret = true;
    handshake.chain = std::move(chain);
    // Set whatever the chain holds, so that a poor key, usage, date or name in a fixture is left
    // for tlsVerdict to find.
    handshake.trust = ChainTrust::Trusted;
    handshake.now = now;
    return handshake;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The pointers refer to literals and constant arrays, which outlive the registered cases.
struct FixtureCase {
    const char* name;
    const char* file;  // in tests/data/certificates
    const char* host;
    const char* verdict;  // empty: accepted
};

// GoogleTest finds this through the type's namespace, so it has to stay beside the struct; without
// it a failing case would not be shown by its name.
void PrintTo(const FixtureCase& fixtureCase, std::ostream* out) {
    *out << fixtureCase.name;
}

class TlsVerdictOfFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(TlsVerdictOfFixtures, AsThisBuildReadsTheCertificates) {
    const FixtureCase& c = GetParam();
    const std::vector<CertificateFacts> chain = chainFacts(c.file);
    // Without this a missing file would be judged as a server that sent no certificate, and the
    // failure would hide its cause.
    ASSERT_FALSE(chain.empty()) << c.file;
    EXPECT_EQ(tlsVerdict(trustedHandshake(chain), c.host), c.verdict);
}

// "EE" speaks of the server's certificate and "CA" of those above it. The digest's reason says
// "CA" even for the server's certificate, because a CA made the signature on it.
const char kServerWeak[] = "EE certificate key too weak";
const char kCaWeak[] = "CA certificate key too weak";
const char kCaNotAllowed[] = "CA certificate key type not allowed";
const char kWeakDigest[] = "CA signature digest algorithm too weak";
const char kPurpose[] = "unsuitable certificate purpose";
const char kDamaged[] = "invalid or inconsistent certificate extension";

INSTANTIATE_TEST_SUITE_P(
    Chains, TlsVerdictOfFixtures,
    testing::Values(
        FixtureCase{"EcP256", "leaf", "localhost", ""},
        FixtureCase{"EcP256ByAddress", "leaf", "127.0.0.1", ""},
        FixtureCase{"Rsa2048", "rsa2048-leaf", "localhost", ""},
        FixtureCase{"ThroughAnIntermediate", "intermediate", "localhost", ""},
        FixtureCase{"ThroughAP384Intermediate", "p384-intermediate", "localhost", ""},
        FixtureCase{"ThroughAnRsaPss2048Intermediate", "pss2048-intermediate", "localhost", ""},
        FixtureCase{"UnderASha1SignedRoot", "under-sha1-root", "localhost", ""},
        FixtureCase{"Rsa1024", "rsa1024-leaf", "localhost", kServerWeak},
        FixtureCase{"EcP224", "p224-leaf", "localhost", "EE certificate key type not allowed"},
        FixtureCase{"Ed25519", "ed25519-leaf", "localhost", "EE certificate key type not allowed"},
        FixtureCase{"Md5SignedServerCertificate", "md5-leaf", "localhost", kWeakDigest},
        FixtureCase{"Md5SignedIntermediate", "md5-intermediate", "localhost", kWeakDigest},
        FixtureCase{"Sha1SignedServerCertificate", "sha1-leaf", "localhost", kWeakDigest},
        FixtureCase{"Dsa1024Intermediate", "dsa1024-intermediate", "localhost", kCaNotAllowed},
        FixtureCase{"RsaPss1024Intermediate", "pss1024-intermediate", "localhost", kCaWeak},
        FixtureCase{"Secp256k1Intermediate", "k256-intermediate", "localhost", kCaNotAllowed},
        FixtureCase{"IntermediateForClientsOnly", "client-intermediate", "localhost", kPurpose},
        FixtureCase{"ServerCertificateForClientsOnly", "client-leaf", "localhost", kPurpose},
        FixtureCase{"ServerKeyThatCannotSign", "encipher-leaf", "localhost", kPurpose},
        FixtureCase{"ServerKeyUsageUnreadable", "damaged-usage-leaf", "localhost", kDamaged},
        FixtureCase{"IntermediateThatSignsNoCertificates", "sign-less-intermediate", "localhost",
                    kPurpose},
        FixtureCase{"IntermediateThatIsNoCa", "not-ca-intermediate", "localhost",
                    "invalid CA certificate"},
        FixtureCase{"RootAllowingNoIntermediate", "below-pathlen0", "localhost",
                    "path length constraint exceeded"},
        FixtureCase{"Expired", "expired-leaf", "localhost", "certificate has expired"},
        FixtureCase{"NotYetValid", "not-yet-valid-leaf", "localhost",
                    "certificate is not yet valid"},
        FixtureCase{"CaCertificateAsTheServers", "ca-leaf", "localhost",
                    "the server's certificate is a CA certificate"},
        FixtureCase{"OtherName", "other-name-leaf", "localhost", "hostname mismatch"},
        FixtureCase{"OtherAddress", "other-name-leaf", "127.0.0.1", "IP address mismatch"},
        FixtureCase{"SubjectNameOnly", "no-names-leaf", "localhost", "hostname mismatch"},
        FixtureCase{"NameForAnAddress", "leaf", "127.0.0.2", "IP address mismatch"},
        FixtureCase{"AnotherName", "leaf", "crm.localhost", "hostname mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

// What each build's reader makes of the certificates the policy turns on, the same on both.
TEST(CertificateFactsOfDer, KeysSignaturesUsagesValidityAndNames) {
    const CertificateFacts leaf = chainFacts("leaf").at(0);
    EXPECT_EQ(leaf.key, Key::Ec);
    // Curves and signature algorithms are held as dotted object identifiers in text, so one
    // expectation serves both platforms' readers.
    EXPECT_EQ(leaf.curve, "1.2.840.10045.3.1.7");
    EXPECT_EQ(leaf.signature, "1.2.840.10045.4.3.2");
    EXPECT_FALSE(leaf.ca);
    EXPECT_EQ(leaf.notBefore, 1735689600);  // 2025-01-01
    EXPECT_EQ(leaf.notAfter, 4891363200);   // 2125-01-01
    EXPECT_EQ(leaf.dnsNames, std::vector<std::string>{"localhost"});
    // Addresses are raw bytes in network order. The length is given because the literal holds zero
    // bytes, at the first of which the string would otherwise end.
    EXPECT_EQ(leaf.addresses, std::vector<std::string>{std::string("\x7F\0\0\x01", 4)});
    // A usage extension that is absent restricts nothing: this certificate has neither and is
    // accepted in the EcP256 case.
    EXPECT_FALSE(leaf.hasKeyUsage);
    EXPECT_FALSE(leaf.hasExtendedKeyUsage);
    EXPECT_FALSE(leaf.damagedExtension);
    // An extension that cannot be read is noted as a fact and does not make the reader throw, so
    // the verdict can refuse it with a reason of its own.
    EXPECT_TRUE(chainFacts("damaged-usage-leaf").at(0).damagedExtension);

    const CertificateFacts root = chainFacts("leaf").at(1);
    EXPECT_TRUE(root.ca);
    // -1 means that no path length is stated; 0, as in the below-pathlen0 root further down, is a
    // real limit that allows no intermediate.
    EXPECT_EQ(root.pathLength, -1);
    EXPECT_TRUE(root.hasKeyUsage);
    EXPECT_TRUE(root.keyCertSign);
    EXPECT_FALSE(root.digitalSignature);

    const CertificateFacts pss = chainFacts("pss1024-intermediate").at(1);
    EXPECT_EQ(pss.key, Key::RsaPss);
    EXPECT_EQ(pss.keyBits, 1024u);
    const CertificateFacts pssSigned = chainFacts("pss2048-intermediate").at(0);
    EXPECT_EQ(pssSigned.signature, "1.2.840.113549.1.1.10");
    // The PSS identifier is the same for every digest, so the digest is kept apart from it.
    EXPECT_EQ(pssSigned.signatureDigest, "2.16.840.1.101.3.4.2.1");

    EXPECT_EQ(chainFacts("rsa2048-leaf").at(0).key, Key::Rsa);
    EXPECT_EQ(chainFacts("rsa2048-leaf").at(0).keyBits, 2048u);
    // A key kind without a value of its own is read as Other, which the verdict refuses by its
    // type whatever its size.
    EXPECT_EQ(chainFacts("dsa1024-intermediate").at(1).key, Key::Other);
    EXPECT_EQ(chainFacts("p384-intermediate").at(1).curve, "1.3.132.0.34");
    EXPECT_EQ(chainFacts("k256-intermediate").at(1).curve, "1.3.132.0.10");
    EXPECT_EQ(chainFacts("md5-leaf").at(0).signature, "1.2.840.113549.1.1.4");
    EXPECT_EQ(chainFacts("below-pathlen0").at(2).pathLength, 0);

    const CertificateFacts client = chainFacts("client-intermediate").at(1);
    // The two facts count together: the extension is there and does not list server
    // authentication. The second alone would also be true of a certificate without the extension.
    EXPECT_TRUE(client.hasExtendedKeyUsage);
    EXPECT_FALSE(client.serverAuthentication);
    EXPECT_EQ(chainFacts("not-yet-valid-leaf").at(0).notBefore, k2100);
}

TEST(CertificateFactsOfDer, BytesThatAreNoCertificateAreRefused) {
    // The three inputs fail at different depths: nothing at all, well-formed DER that is merely a
    // sequence holding the integer 1, and a real certificate cut off in the middle.
    const std::string der = fixture("leaf").at(0);
    for (const std::string& bytes :
         {std::string(), std::string("\x30\x03\x02\x01\x01", 5), der.substr(0, der.size() / 2)}) {
        // Only the common base class is asked for, so each platform's reader may throw a type of
        // its own.
        EXPECT_THROW(certificateFactsOfDer(bytes), std::exception) << bytes.size();
    }
}

// The steps in their order: each case fails one step and those after it, so its reason is that of
// the first.
TEST(TlsVerdict, StepsInTheirOrder) {
    const std::vector<CertificateFacts> good = chainFacts("leaf");
    struct Case {
        const char* name;
        // A plain function pointer, so the cases' lambdas cannot capture anything; they work on
        // the handshake they are given.
        void (*change)(HandshakeFacts&);
        const char* verdict;
    };
    const Case cases[] = {
        {"Accepted", [](HandshakeFacts&) {}, ""},
        {"ProtocolUnknown",
         [](HandshakeFacts& h) {
             h.protocolKnown = false;
             // The empty chain would be refused as well, with "the server sent no certificate";
             // the protocol's reason has to come first.
             h.chain.clear();
         },
         "cannot tell the session's protocol"},
        {"OlderThanTls12",
         [](HandshakeFacts& h) {
             h.tls12OrNewer = false;
             h.forwardSecret = false;
         },
         "unsupported protocol"},
        {"NoForwardSecrecy",
         [](HandshakeFacts& h) {
             h.forwardSecret = false;
             // A 1024-bit RSA key would by itself give the reason of a weak server key, which must
             // not be reached here.
             h.chain[0].keyBits = 1024;
             h.chain[0].key = Key::Rsa;
         },
         "the server chose a key exchange without forward secrecy (TLS 1.2 with ECDHE is needed)"},
        {"NoCertificate", [](HandshakeFacts& h) { h.chain.clear(); },
         "the server sent no certificate"},
        {"WeakKeyBeforeUsage",
         [](HandshakeFacts& h) {
             // The weak key is the root's and the unsuitable usage the server's: the root's key is
             // judged before the usage of a certificate below it.
             h.chain[1].keyBits = 1024;
             h.chain[1].key = Key::Rsa;
             h.chain[0].hasExtendedKeyUsage = true;
         },
         "CA certificate key too weak"},
        {"UsageBeforeTrust",
         [](HandshakeFacts& h) {
             // The leaf has no extended key usage, so serverAuthentication is false; setting this
             // flag alone makes it a certificate meant for other purposes.
             h.chain[0].hasExtendedKeyUsage = true;
             h.trust = ChainTrust::SignatureFailure;
         },
         "unsuitable certificate purpose"},
        {"DamagedExtensionBeforeTrust",
         [](HandshakeFacts& h) {
             h.chain[1].damagedExtension = true;
             h.trust = ChainTrust::IssuerUnknown;
         },
         "invalid or inconsistent certificate extension"},
        {"AnyUsage",
         [](HandshakeFacts& h) {
             h.chain[0].hasExtendedKeyUsage = true;
             h.chain[0].serverAuthentication = true;
         },
         ""},
        {"SignatureFailureBeforeValidity",
         [](HandshakeFacts& h) {
             h.trust = ChainTrust::SignatureFailure;
             // Time 0 lies before the leaf's notBefore and would by itself give "certificate is
             // not yet valid".
             h.now = 0;
         },
         "certificate signature failure"},
        {"IssuerUnknown", [](HandshakeFacts& h) { h.trust = ChainTrust::IssuerUnknown; },
         "unable to get issuer certificate"},
        {"SelfSigned",
         [](HandshakeFacts& h) {
             h.trust = ChainTrust::UntrustedRoot;
             // Leaves the server's certificate alone in the chain. The same trust result is worded
             // by the chain's length: one certificate is itself self-signed, while with two, as in
             // the next case, the self-signed one is in the chain.
             h.chain.pop_back();
         },
         "self-signed certificate"},
        {"SelfSignedInTheChain", [](HandshakeFacts& h) { h.trust = ChainTrust::UntrustedRoot; },
         "self-signed certificate in certificate chain"},
        {"OtherTrustInItsEnginesWords",
         [](HandshakeFacts& h) {
             h.trust = ChainTrust::Other;
             // The engine's text is passed on unchanged; the next case leaves it empty and gets
             // the general reason instead.
             h.trustText = "certificate revoked";
         },
         "certificate revoked"},
        {"OtherTrustWithoutWords", [](HandshakeFacts& h) { h.trust = ChainTrust::Other; },
         "cannot check the certificate chain"},
        {"ExpiredRootBeforeSslPolicy",
         [](HandshakeFacts& h) {
             // One second past the end is expired, and the root's dates count like the server's.
             // Both ends belong to the validity: the cases below pass with now equal to the leaf's
             // notAfter or notBefore, and fail one second before the latter.
             h.chain[1].notAfter = h.now - 1;
             h.sslPolicy = "untrusted root certificate";
         },
         "certificate has expired"},
        {"ValidToTheSecond", [](HandshakeFacts& h) { h.now = h.chain[0].notAfter; }, ""},
        {"ValidFromTheSecond", [](HandshakeFacts& h) { h.now = h.chain[0].notBefore; }, ""},
        {"NotYetValidBySecond", [](HandshakeFacts& h) { h.now = h.chain[0].notBefore - 1; },
         "certificate is not yet valid"},
        {"SslPolicyBeforeRole",
         [](HandshakeFacts& h) {
             // This text too becomes the verdict as it stands, ahead of the CA role set on the
             // next line.
             h.sslPolicy = "untrusted root certificate";
             h.chain[0].ca = true;
         },
         "untrusted root certificate"},
        {"RoleBeforeName",
         [](HandshakeFacts& h) {
             h.chain[0].ca = true;
             // Without names the host could not match either; the role's reason shows that names
             // are looked at after it.
             h.chain[0].dnsNames.clear();
         },
         "the server's certificate is a CA certificate"},
        {"NameNotInTheCertificate", [](HandshakeFacts& h) { h.chain[0].dnsNames = {"other"}; },
         "hostname mismatch"},
        {"WildcardName", [](HandshakeFacts& h) { h.chain[0].dnsNames = {"*.example"}; },
         "hostname mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the change edits it in place and must not carry over.
        HandshakeFacts handshake = trustedHandshake(good);
        c.change(handshake);
        EXPECT_EQ(tlsVerdict(handshake, "localhost"), c.verdict);
    }
}

// Allow-lists: what they do not name is refused, wherever it stands but for the root's signature.
TEST(TlsVerdict, KeysAndSignaturesByAllowList) {
    // Rows about keys carry an accepted signature and rows about signatures an accepted key, so
    // each refusal has one cause. RSA is tried at 2048 bits and one bit below. Digests known to be
    // weak get a reason of their own, while whatever else is not listed, an empty identifier
    // included, is "not allowed". The digest column matters to the PSS rows, where an empty one
    // stands for the SHA-1 default.
    const struct {
        const char* name;
        CertificateFacts::Key key;
        unsigned bits;
        const char* curve;
        const char* signature;
        const char* digest;
        const char* asServer;  // the verdict with these facts in the server's certificate
    } cases[] = {
        {"Rsa2048", Key::Rsa, 2048, "", "1.2.840.113549.1.1.11", "", ""},
        {"Rsa2047", Key::Rsa, 2047, "", "1.2.840.113549.1.1.11", "", "EE certificate key too weak"},
        {"RsaPss2048", Key::RsaPss, 2048, "", "1.2.840.113549.1.1.12", "", ""},
        {"RsaPss1024", Key::RsaPss, 1024, "", "1.2.840.113549.1.1.12", "",
         "EE certificate key too weak"},
        {"P384", Key::Ec, 384, "1.3.132.0.34", "1.2.840.10045.4.3.3", "", ""},
        {"P521", Key::Ec, 521, "1.3.132.0.35", "1.2.840.10045.4.3.4", "", ""},
        {"Secp256k1", Key::Ec, 256, "1.3.132.0.10", "1.2.840.10045.4.3.2", "",
         "EE certificate key type not allowed"},
        {"EcWithoutCurve", Key::Ec, 256, "", "1.2.840.10045.4.3.2", "",
         "EE certificate key type not allowed"},
        {"OtherKey", Key::Other, 4096, "", "1.2.840.10045.4.3.2", "",
         "EE certificate key type not allowed"},
        {"Md2", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.113549.1.1.2", "",
         "CA signature digest algorithm too weak"},
        {"Md5", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.113549.1.1.4", "",
         "CA signature digest algorithm too weak"},
        {"Sha1Ecdsa", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.10045.4.1", "",
         "CA signature digest algorithm too weak"},
        {"Sha1Dsa", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.10040.4.3", "",
         "CA signature digest algorithm too weak"},
        {"PssSha256", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.113549.1.1.10",
         "2.16.840.1.101.3.4.2.1", ""},
        {"PssSha1ByDefault", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.113549.1.1.10", "",
         "CA signature digest algorithm too weak"},
        {"PssUnknownDigest", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.113549.1.1.10",
         "1.2.3.4", "certificate signature algorithm not allowed"},
        {"DsaSha256", Key::Ec, 256, "1.2.840.10045.3.1.7", "2.16.840.1.101.3.4.3.2", "",
         "certificate signature algorithm not allowed"},
        {"Sha224Rsa", Key::Ec, 256, "1.2.840.10045.3.1.7", "1.2.840.113549.1.1.14", "",
         "certificate signature algorithm not allowed"},
        {"UnknownSignature", Key::Ec, 256, "1.2.840.10045.3.1.7", "", "",
         "certificate signature algorithm not allowed"},
    };
    // Read once; every handshake below takes a copy, so no case sees another's changes.
    const std::vector<CertificateFacts> good = chainFacts("leaf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the server's certificate takes the row's facts here; the root keeps its good ones,
        // and the second handshake does it the other way round.
        HandshakeFacts server = trustedHandshake(good);
        server.chain[0].key = c.key;
        server.chain[0].keyBits = c.bits;
        server.chain[0].curve = c.curve;
        server.chain[0].signature = c.signature;
        server.chain[0].signatureDigest = c.digest;
        EXPECT_EQ(tlsVerdict(server, "localhost"), c.asServer);
        // The root's own signature is not judged; its key is, in a CA's words.
        HandshakeFacts root = trustedHandshake(good);
        root.chain[1].key = c.key;
        root.chain[1].keyBits = c.bits;
        root.chain[1].curve = c.curve;
        root.chain[1].signature = c.signature;
        std::string asRoot = c.asServer;
        // Derives the root's verdict from the server's: "EE certificate key too weak" becomes "CA
        // certificate key too weak". Reasons about the signature do not begin with "EE " and turn
        // into an empty verdict, which is acceptance.
        if (asRoot.rfind("EE ", 0) == 0) {
            asRoot.replace(0, 2, "CA");
        } else {
            asRoot.clear();
        }
        EXPECT_EQ(tlsVerdict(root, "localhost"), asRoot);
    }
}

TEST(TlsVerdict, AddressesOfBothVersions) {
    HandshakeFacts handshake = trustedHandshake(chainFacts("leaf"));
    // 2001:db8::1 as its 16 bytes: 4 of prefix, 11 zeros and a final 1. It is added after the
    // leaf's own IPv4 address.
    handshake.chain[0].addresses.push_back(std::string("\x20\x01\x0d\xb8", 4) +
                                           std::string(11, '\0') + "\x01");
    EXPECT_EQ(tlsVerdict(handshake, "2001:db8::1"), "");
    EXPECT_EQ(tlsVerdict(handshake, "2001:db8::2"), "IP address mismatch");
    // The IPv4 address still matches beside the new one, so the whole list is searched, each entry
    // by its own length and bytes.
    EXPECT_EQ(tlsVerdict(handshake, "127.0.0.1"), "");
    // An address is never matched against the names.
    handshake.chain[0].dnsNames = {"127.0.0.2"};
    EXPECT_EQ(tlsVerdict(handshake, "127.0.0.2"), "IP address mismatch");
}

}  // namespace
