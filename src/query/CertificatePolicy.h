#pragma once
// What the program asks of a server's certificate chain beyond a trusted path, the same on every
// platform whatever its own verifier lets through: RSA keys of 2048 bits or more, elliptic-curve
// keys of 256 bits or more, no signature by SHA-1 below the root (a root's signature on itself
// proves nothing either way), and a server certificate that is no CA's: the CA/Browser Forum's
// rules forbid CA:TRUE in a server's certificate, and browsers refuse one. The failure texts are
// OpenSSL's own where it has one for the rule.
#include <string>

struct CertificateFacts {
    enum class Key { Rsa, Ec, Other };
    Key key = Key::Other;
    unsigned keyBits = 0;
    bool signedWithSha1 = false;
    bool ca = false;  // basic constraints CA:TRUE
};

// Empty where the certificate at this place of the chain has a key and a signature strong enough;
// else why not. Known from the certificate alone, before its chain is trusted.
std::string weakAlgorithm(const CertificateFacts& certificate, bool serverCertificate, bool root);
// Empty where a certificate of a trusted chain may stand at this place; else why not.
std::string wrongRole(const CertificateFacts& certificate, bool serverCertificate);
