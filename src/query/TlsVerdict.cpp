/*
 * Judges a finished handshake by running small checks in a fixed order, each of which answers with
 * an empty string for a pass or with the text of its refusal. `tlsVerdict` drives them and returns
 * the first text that is not empty, so the order decides which of several failures is reported.
 * The checks keep no state and read only the facts passed in. Those that walk the chain take index
 * 0 as the server's certificate and the last index as the root.
 */
#include "query/TlsVerdict.h"

#include <algorithm>
#include <asio/ip/address.hpp>
#include <initializer_list>
#include <string_view>

#include "query/DnsNameMatch.h"
#include "text/Messages.h"

namespace {

using Key = CertificateFacts::Key;

constexpr unsigned kMinimumRsaBits = 2048;

bool among(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The curves of the CA/Browser Forum's rules: P-256, P-384, P-521.
bool allowedKey(const CertificateFacts& certificate) {
    switch (certificate.key) {
        case Key::Rsa:
        case Key::RsaPss:
            return true;
        case Key::Ec:
            return among(certificate.curve,
                         {"1.2.840.10045.3.1.7", "1.3.132.0.34", "1.3.132.0.35"});
        case Key::Other:
            break;
    }
    // Reached by `Key::Other` and by any value without a case, so an unforeseen kind of key is
    // refused.
    return false;
}

// EC keys are left out because `allowedKey` has already pinned their curve. For the rest the bound
// is inclusive: 2048 bits pass, 2047 are weak.
bool weakKey(const CertificateFacts& certificate) {
    return certificate.key != Key::Ec && certificate.keyBits < kMinimumRsaBits;
}

// RSA, RSA-PSS and ECDSA with a digest of the SHA-2 family of 256 bits or more.
bool allowedSignature(const CertificateFacts& certificate) {
    // RSA-PSS has one identifier for all digests, so the digest must be looked up separately; the
    // other algorithms below name theirs in the identifier itself.
    if (certificate.signature == "1.2.840.113549.1.1.10") {
        return among(
            certificate.signatureDigest,
            {"2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2.3"});
    }
    return among(certificate.signature,
                 {"1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13",
                  "1.2.840.10045.4.3.2", "1.2.840.10045.4.3.3", "1.2.840.10045.4.3.4"});
}

// A digest known to be broken: MD2, MD4, MD5 and SHA-1, with RSA, ECDSA, DSA or in RSA-PSS.
bool weakDigest(const CertificateFacts& certificate) {
    return among(certificate.signature,
                 {"1.2.840.113549.1.1.2", "1.2.840.113549.1.1.3", "1.2.840.113549.1.1.4",
                  "1.3.14.3.2.3", "1.2.840.113549.1.1.5", "1.3.14.3.2.29", "1.2.840.10045.4.1",
                  "1.2.840.10040.4.3", "1.3.14.3.2.27"}) ||
           (certificate.signature == "1.2.840.113549.1.1.10" &&
            among(certificate.signatureDigest, {"", "1.3.14.3.2.26"}));
}

std::string sessionFailure(const HandshakeFacts& handshake) {
    // Must come first: with the protocol unknown, `tls12OrNewer` has nothing to say.
    if (!handshake.protocolKnown) return message::kSessionProtocolUnknown;
    if (!handshake.tls12OrNewer) return message::kUnsupportedProtocol;
    if (!handshake.forwardSecret) return message::kNoForwardSecretExchange;
    return "";
}

// Keys first through the whole chain, then signatures: a weak key is the root of the trouble
// wherever it signs.
std::string algorithmFailure(const std::vector<CertificateFacts>& chain) {
    for (size_t at = 0; at < chain.size(); ++at) {
        const bool server = at == 0;
        if (!allowedKey(chain[at])) {
            return server ? message::kServerKeyNotAllowed : message::kCaKeyNotAllowed;
        }
        // Runs after `allowedKey`, so a key of an unlisted kind is reported as not allowed, never
        // as too weak.
        if (weakKey(chain[at])) return server ? message::kServerKeyTooWeak : message::kCaKeyTooWeak;
    }
    // The last certificate is the root: its signature on itself proves nothing either way.
    for (size_t at = 0; at + 1 < chain.size(); ++at) {
        // `weakDigest` only picks the wording of a refusal; a signature on neither list is refused
        // as well.
        if (allowedSignature(chain[at])) continue;
        return weakDigest(chain[at]) ? message::kWeakSignatureDigest
                                     : message::kSignatureNotAllowed;
    }
    return "";
}

std::string usageFailure(const std::vector<CertificateFacts>& chain) {
    for (size_t at = 0; at < chain.size(); ++at) {
        const CertificateFacts& certificate = chain[at];
        const bool server = at == 0;
        // Comes before the usage flags are read, since an unreadable extension leaves them without
        // a firm basis. The root is held to this and to the usages too.
        if (certificate.damagedExtension) return message::kDamagedExtension;
        if (certificate.hasExtendedKeyUsage && !certificate.serverAuthentication) {
            return message::kUnsuitablePurpose;
        }
        // A certificate without key usages is not limited by them. The server's needs
        // `digitalSignature`, each one above it `keyCertSign`.
        if (certificate.hasKeyUsage &&
            !(server ? certificate.digitalSignature : certificate.keyCertSign)) {
            return message::kUnsuitablePurpose;
        }
        if (server) continue;
        // A root is trusted as it stands, whatever its basic constraints say.
        if (!certificate.ca && at + 1 < chain.size()) return message::kInvalidCa;
        // The CAs between this one and the server's certificate.
        if (certificate.pathLength >= 0 && at - 1 > static_cast<size_t>(certificate.pathLength)) {
            return message::kPathLengthExceeded;
        }
    }
    return "";
}

std::string trustFailure(const HandshakeFacts& handshake) {
    switch (handshake.trust) {
        case ChainTrust::Trusted:
            return "";
        case ChainTrust::SignatureFailure:
            return message::kSignatureFailure;
        case ChainTrust::IssuerUnknown:
            return message::kIssuerUnknown;
        case ChainTrust::UntrustedRoot:
            // A chain of one is the server's certificate being its own root, which gets its own
            // wording.
            return handshake.chain.size() == 1 ? message::kSelfSigned : message::kSelfSignedInChain;
        case ChainTrust::Other:
            break;
    }
    return handshake.trustText.empty() ? message::kCannotCheckChain : handshake.trustText;
}

std::string validityFailure(const HandshakeFacts& handshake) {
    for (const CertificateFacts& certificate : handshake.chain) {
        // Both ends of the period are inclusive: a certificate is still valid in the very second
        // of `notAfter`.
        if (handshake.now < certificate.notBefore) return message::kNotYetValid;
        if (handshake.now > certificate.notAfter) return message::kCertificateExpired;
    }
    return "";
}

std::string nameFailure(const CertificateFacts& server, const std::string& host) {
    // Given an error code, `make_address` reports a host that is no address instead of throwing;
    // such a host is then matched as a DNS name.
    asio::error_code notAddress;
    const asio::ip::address address = asio::ip::make_address(host, notAddress);
    if (notAddress) {
        const auto& names = server.dnsNames;
        const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return dnsNameMatches(name, host);
        });
        return named ? "" : message::kHostnameMismatch;
    }
    std::string bytes;
    if (address.is_v4()) {
        const auto v4 = address.to_v4().to_bytes();
        bytes.assign(v4.begin(), v4.end());
    } else {
        const auto v6 = address.to_v6().to_bytes();
        bytes.assign(v6.begin(), v6.end());
    }
    const auto& addresses = server.addresses;
    return std::find(addresses.begin(), addresses.end(), bytes) != addresses.end()
               ? ""
               : message::kAddressMismatch;
}

}  // namespace

std::string tlsVerdict(const HandshakeFacts& handshake, const std::string& host) {
    if (std::string failure = sessionFailure(handshake); !failure.empty()) return failure;
    // The later steps need this: `front()` on an empty chain is undefined, and the loops over the
    // chain would find nothing to refuse.
    if (handshake.chain.empty()) return message::kNoServerCertificate;
    for (auto step : {algorithmFailure, usageFailure}) {
        if (std::string failure = step(handshake.chain); !failure.empty()) return failure;
    }
    for (auto step : {trustFailure, validityFailure}) {
        if (std::string failure = step(handshake); !failure.empty()) return failure;
    }
    if (!handshake.sslPolicy.empty()) return handshake.sslPolicy;
    if (handshake.chain.front().ca) return message::kServerCertificateIsCa;
    return nameFailure(handshake.chain.front(), host);
}
