/*
 * Holds a certificate's facts against fixed rules for key size, SHA-1 signatures and the CA mark;
 * both entry points return a failure text, or empty text where the rule is met.
 */
#include "query/CertificatePolicy.h"

#include "text/Messages.h"

namespace {

constexpr unsigned kMinimumRsaBits = 2048;
constexpr unsigned kMinimumEcBits = 256;

bool weakKey(const CertificateFacts& certificate) {
    switch (certificate.key) {
        case CertificateFacts::Key::Rsa:
            // The minimum itself passes: 2048 bits are enough, 2047 are not.
            return certificate.keyBits < kMinimumRsaBits;
        case CertificateFacts::Key::Ec:
            return certificate.keyBits < kMinimumEcBits;
        case CertificateFacts::Key::Other:
            break;
    }
    return false;
}

}  // namespace

// The key is judged before the signature, so a certificate failing both reports its key. Being the
// root excuses a SHA-1 signature, not a short key.
std::string weakAlgorithm(const CertificateFacts& certificate, bool serverCertificate, bool root) {
    if (weakKey(certificate)) {
        return serverCertificate ? message::kServerKeyTooWeak : message::kCaKeyTooWeak;
    }
    if (certificate.signedWithSha1 && !root) return message::kSha1Signature;
    return "";
}

std::string wrongRole(const CertificateFacts& certificate, bool serverCertificate) {
    return serverCertificate && certificate.ca ? message::kServerCertificateIsCa : "";
}
