/*
 * Reads a certificate through OpenSSL into CertificateFacts. certificateFactsOfDer parses the
 * bytes and throws where they do not parse; certificateFacts then lets each reader fill its part
 * of one facts object. Algorithms, curves and digests are kept as dotted object identifiers, with
 * empty text where none can be given.
 */
#include "query/CertificateFactsOpenSsl.h"

#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "text/Failure.h"
#include "text/Messages.h"

namespace {

std::string dotted(const ASN1_OBJECT* object) {
    char text[128];
    // The 1 asks for numbers instead of a name, as in 1.2.840.113549.1.1.1 for RSA. The returned
    // length is that of the full text, so 128 or more means it was cut; a cut identifier could
    // pass for another, hence the empty text.
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && length < static_cast<int>(sizeof text) ? text : "";
}

std::string dotted(int nid) {
    return nid == NID_undef ? "" : dotted(OBJ_nid2obj(nid));
}

// Counts from an epoch made by ASN1_TIME_set(nullptr, 0). Days and seconds carry the same sign:
// ten seconds into 2 January 1970 gives 1 and 10, so 86410. The product is taken in 64 bits, as 32
// would overflow in 2038. A time that cannot be read gives 0.
std::int64_t secondsSince1970(const ASN1_TIME* time) {
    int days = 0, seconds = 0;
    const std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> epoch(ASN1_TIME_set(nullptr, 0),
                                                                      ASN1_TIME_free);
    if (!epoch || !ASN1_TIME_diff(&days, &seconds, epoch.get(), time)) return 0;
    return std::int64_t{days} * 86400 + seconds;
}

void readKey(X509* certificate, CertificateFacts& facts) {
    // Borrowed from the certificate, so it is not freed here; null where the key cannot be
    // decoded, and the key facts then stay untouched.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (!key) return;
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
            facts.key = CertificateFacts::Key::Rsa;
            facts.keyBits = static_cast<unsigned>(EVP_PKEY_get_bits(key));
            break;
        case EVP_PKEY_RSA_PSS:
            facts.key = CertificateFacts::Key::RsaPss;
            facts.keyBits = static_cast<unsigned>(EVP_PKEY_get_bits(key));
            break;
        case EVP_PKEY_EC: {
            facts.key = CertificateFacts::Key::Ec;
            char curve[80];
            size_t length = 0;
            if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length)) {
                // OpenSSL gives the group by name: prime256v1 becomes 1.2.840.10045.3.1.7. A name
                // it does not know leaves the curve empty.
                facts.curve = dotted(OBJ_txt2nid(curve));
            }
            break;
        }
        default:
            break;
    }
}

void readSignature(X509* certificate, CertificateFacts& facts) {
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, certificate);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    facts.signature = dotted(object);
    int digest = NID_undef;
    // The RSA-PSS identifier does not tell the digest, which stands in the signature's parameters;
    // only then is it asked for separately.
    if (OBJ_obj2nid(object) == NID_rsassaPss &&
        X509_get_signature_info(certificate, &digest, nullptr, nullptr, nullptr)) {
        facts.signatureDigest = dotted(digest);
    }
}

void readUsages(X509* certificate, CertificateFacts& facts) {
    const uint32_t flags = X509_get_extension_flags(certificate);
    facts.damagedExtension = (flags & EXFLAG_INVALID) != 0;
    facts.ca = (flags & EXFLAG_CA) != 0;
    // -1 where the certificate sets no limit.
    facts.pathLength = static_cast<int>(X509_get_pathlen(certificate));
    facts.hasKeyUsage = (flags & EXFLAG_KUSAGE) != 0;
    // Without the extension OpenSSL returns all bits set, so both usages below read true;
    // hasKeyUsage tells the two cases apart.
    const uint32_t usages = X509_get_key_usage(certificate);
    facts.digitalSignature = (usages & KU_DIGITAL_SIGNATURE) != 0;
    facts.keyCertSign = (usages & KU_KEY_CERT_SIGN) != 0;
    facts.hasExtendedKeyUsage = (flags & EXFLAG_XKUSAGE) != 0;
    // The flag is tested first because a missing extension would return all bits set here too.
    facts.serverAuthentication =
        facts.hasExtendedKeyUsage &&
        (X509_get_extended_key_usage(certificate) & (XKU_SSL_SERVER | XKU_ANYEKU)) != 0;
}

void readNames(X509* certificate, CertificateFacts& facts) {
    auto* names = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    // Without alternative names the pointer is null: the count is then -1, the loop does not run,
    // and GENERAL_NAMES_free accepts null.
    for (int at = 0; at < sk_GENERAL_NAME_num(names); ++at) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, at);
        if (name->type == GEN_DNS) {
            const ASN1_STRING* text = name->d.dNSName;
            const auto* bytes = reinterpret_cast<const char*>(ASN1_STRING_get0_data(text));
            // Built with its length, so that a zero byte inside the name stays in it and the test
            // below drops the whole name, where reading up to the zero would keep a shortened one.
            const std::string dns(bytes, static_cast<size_t>(ASN1_STRING_length(text)));
            // Anything but ASCII is no name a host can have.
            if (std::all_of(dns.begin(), dns.end(), [](char c) { return c > 0 && c <= 0x7E; })) {
                facts.dnsNames.push_back(dns);
            }
        } else if (name->type == GEN_IPADD) {
            const ASN1_STRING* address = name->d.iPAddress;
            // The address in raw bytes, not as text: 4 for IPv4, 16 for IPv6.
            facts.addresses.emplace_back(
                reinterpret_cast<const char*>(ASN1_STRING_get0_data(address)),
                static_cast<size_t>(ASN1_STRING_length(address)));
        }
    }
    GENERAL_NAMES_free(names);
}

}  // namespace

CertificateFacts certificateFacts(X509* certificate) {
    CertificateFacts facts;
    readKey(certificate, facts);
    readSignature(certificate, facts);
    readUsages(certificate, facts);
    facts.notBefore = secondsSince1970(X509_get0_notBefore(certificate));
    facts.notAfter = secondsSince1970(X509_get0_notAfter(certificate));
    readNames(certificate, facts);
    return facts;
}

CertificateFacts certificateFactsOfDer(std::string_view der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
    if (!certificate) throw TransferFailure(message::kCertificateDamaged);
    return certificateFacts(certificate.get());
}
