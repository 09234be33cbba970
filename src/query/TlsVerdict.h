#pragma once
// Whether a finished handshake may carry the request: the one policy of both programs, over the
// facts each platform's TLS gathered. In this order, the first failure its reason:
//   1. the session: TLS 1.2 or newer, with an ephemeral key exchange (forward secrecy);
//   2. every certificate of the chain as built: its key by an allow-list (RSA and RSA-PSS of 2048
//      bits or more; EC on P-256, P-384 or P-521; nothing else), then its signature by an
//      allow-list (RSA, RSA-PSS or ECDSA with SHA-256, -384 or -512; SHA-1 only on the root, whose
//      signature on itself proves nothing), then its usages and constraints (every extension one
//      the platform's library can read, a CA's key usages allow signing certificates, extended key
//      usages wherever given allow server authentication, the server's key usages allow signing,
//      each certificate above the server's a CA whose path length holds);
//   3. the chain's trust as the platform's chain engine judged it, signatures and issuers only;
//   4. every certificate of the chain within its validity at the handshake's time;
//   5. the platform's SSL policy, where it has one (Windows);
//   6. the server's certificate no CA's: the CA/Browser Forum's rules forbid CA:TRUE there;
//   7. the host: an address among the certificate's IP addresses, a name among its DNS names; the
//      subject's common name never counts.
// The texts are OpenSSL's where it has one for the rule, so that both programs say the same.
#include <cstdint>
#include <string>
#include <vector>

struct CertificateFacts {
    enum class Key { Rsa, RsaPss, Ec, Other };
    Key key = Key::Other;
    unsigned keyBits = 0;   // an RSA or RSA-PSS key's modulus; an EC key is judged by its curve
    std::string curve;      // an EC key's named curve, as a dotted object identifier
    std::string signature;  // the issuer's signature algorithm, as a dotted identifier
    std::string signatureDigest;  // RSA-PSS only: the digest its parameters name
    bool ca = false;              // basic constraints CA:TRUE
    int pathLength = -1;          // basic constraints' path length; -1: none
    bool hasKeyUsage = false;
    bool digitalSignature = false, keyCertSign = false;  // of the key usages, where given
    bool hasExtendedKeyUsage = false;
    bool serverAuthentication = false;  // among the extended key usages, or any usage
    bool damagedExtension = false;  // an extension the library cannot read: it limits unknowably
    std::int64_t notBefore = 0, notAfter = 0;  // seconds since 1970, UTC
    std::vector<std::string> dnsNames;         // of the subject alternative names, ASCII alone
    std::vector<std::string> addresses;        // of the subject alternative names, 4 or 16 bytes
};

// The platform's chain engine on the chain, besides the policy: how it got on to a root.
enum class ChainTrust {
    Trusted,
    SignatureFailure,  // a signature does not verify with its issuer's key
    IssuerUnknown,     // the chain stops short of a root
    UntrustedRoot,     // it ends in a self-signed certificate that is no trusted root
    Other,             // another reason: `HandshakeFacts::trustText` words it
};

struct HandshakeFacts {
    bool protocolKnown = true;
    bool tls12OrNewer = false;
    bool forwardSecret = false;
    std::vector<CertificateFacts> chain;  // as built: the server's certificate first
    ChainTrust trust = ChainTrust::Other;
    std::string trustText;  // the engine's own words, for ChainTrust::Other
    std::string sslPolicy;  // the platform's SSL policy's refusal; empty: accepted or none
    std::int64_t now = 0;   // seconds since 1970, UTC
};

// Empty where the session may carry the request to `host` (a name, or an address as the URL
// writes it); else why not.
std::string tlsVerdict(const HandshakeFacts& handshake, const std::string& host);
