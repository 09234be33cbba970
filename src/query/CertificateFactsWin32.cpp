#include "query/CertificateFactsWin32.h"

#include <string>

#include "text/Failure.h"
#include "text/Messages.h"

namespace {

// DER's elements one after another, for the few parts of a certificate that Crypt32 hands over
// undecoded: a curve's name, an RSA key's modulus, RSA-PSS's digest. Windows' own decoders of
// them came late or not at all.
struct Der {
    const BYTE* at;
    const BYTE* end;

    // The next element's tag and contents; false where the bytes end first.
    bool next(BYTE& tag, Der& contents) {
        if (end - at < 2) return false;
        tag = *at++;
        size_t length = *at++;
        if (length & 0x80) {
            size_t count = length & 0x7F;
            if (count == 0 || count > 4 || static_cast<size_t>(end - at) < count) return false;
            for (length = 0; count > 0; --count) length = length << 8 | *at++;
        }
        if (static_cast<size_t>(end - at) < length) return false;
        contents = {at, at + length};
        at += length;
        return true;
    }

    // The contents of the next element, where it has the tag; else nothing is taken.
    bool take(BYTE wanted, Der& contents) {
        Der rest = *this;
        BYTE tag = 0;
        if (!rest.next(tag, contents) || tag != wanted) return false;
        *this = rest;
        return true;
    }
};

constexpr BYTE kSequence = 0x30, kInteger = 0x02, kObjectIdentifier = 0x06;

Der derOf(const CRYPT_OBJID_BLOB& blob) {
    return {blob.pbData, blob.pbData + blob.cbData};
}

// An object identifier's contents in dotted form; empty where they are damaged.
std::string dotted(Der identifier) {
    std::string text;
    unsigned long value = 0;
    bool first = true;
    for (; identifier.at < identifier.end; ++identifier.at) {
        if (value > (~0UL >> 7)) return "";
        value = value << 7 | (*identifier.at & 0x7F);
        if (*identifier.at & 0x80) continue;
        if (first) {
            const unsigned long arc = value < 80 ? value / 40 : 2;
            text = std::to_string(arc) + "." + std::to_string(value - arc * 40);
            first = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
    }
    return text;
}

// The object identifier that the bytes begin with, dotted; empty where they begin otherwise.
std::string identifierIn(Der der) {
    Der identifier{};
    return der.take(kObjectIdentifier, identifier) ? dotted(identifier) : "";
}

// The bits of an RSA key's modulus, the first number of its key (RSAPublicKey, for RSA-PSS too).
unsigned modulusBits(const CRYPT_BIT_BLOB& key) {
    Der der{key.pbData, key.pbData + key.cbData}, numbers{}, modulus{};
    if (!der.take(kSequence, numbers) || !numbers.take(kInteger, modulus)) return 0;
    while (modulus.at < modulus.end && *modulus.at == 0) ++modulus.at;
    if (modulus.at == modulus.end) return 0;
    unsigned bits = static_cast<unsigned>(modulus.end - modulus.at - 1) * 8;
    for (BYTE top = *modulus.at; top; top >>= 1) ++bits;
    return bits;
}

// The digest that RSA-PSS parameters name: SHA-1 where they name none, as the standard has it.
std::string pssDigest(const CRYPT_OBJID_BLOB& parameters) {
    Der der = derOf(parameters), fields{}, hash{}, algorithm{};
    if (!der.take(kSequence, fields)) return "";
    if (!fields.take(0xA0, hash)) return "1.3.14.3.2.26";
    return hash.take(kSequence, algorithm) ? identifierIn(algorithm) : "";
}

std::int64_t secondsSince1970(const FILETIME& time) {
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;  // of 100 ns, from 1601
    return (ticks - kTicksTo1970) / 10'000'000;
}

// One of the certificate's extensions decoded, to be given back with LocalFree; nothing where the
// certificate has none, or it cannot be decoded: one that is there and cannot be is a damaged
// extension, whose limits nobody can tell.
template <typename Decoded>
Decoded* decodedExtension(PCCERT_CONTEXT certificate, const char* extensionName,
                          const char* structure, CertificateFacts& facts) {
    const SystemTls& system = systemTls();
    const CERT_EXTENSION* extension = system.CertFindExtension(
        extensionName, certificate->pCertInfo->cExtension, certificate->pCertInfo->rgExtension);
    if (!extension) return nullptr;
    Decoded* decoded = nullptr;
    DWORD size = 0;
    if (!system.CryptDecodeObjectEx(X509_ASN_ENCODING, structure, extension->Value.pbData,
                                    extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                                    &decoded, &size)) {
        facts.damagedExtension = true;
        return nullptr;
    }
    return decoded;
}

void readKey(const CERT_PUBLIC_KEY_INFO& key, CertificateFacts& facts) {
    const std::string_view algorithm = key.Algorithm.pszObjId;
    if (algorithm == szOID_RSA_RSA || algorithm == szOID_RSA_SSA_PSS) {
        facts.key =
            algorithm == szOID_RSA_RSA ? CertificateFacts::Key::Rsa : CertificateFacts::Key::RsaPss;
        facts.keyBits = modulusBits(key.PublicKey);
    } else if (algorithm == szOID_ECC_PUBLIC_KEY) {
        facts.key = CertificateFacts::Key::Ec;
        facts.curve = identifierIn(derOf(key.Algorithm.Parameters));
    }
}

void readUsages(PCCERT_CONTEXT certificate, CertificateFacts& facts) {
    if (auto* constraints = decodedExtension<CERT_BASIC_CONSTRAINTS2_INFO>(
            certificate, szOID_BASIC_CONSTRAINTS2, X509_BASIC_CONSTRAINTS2, facts)) {
        facts.ca = constraints->fCA;
        if (constraints->fPathLenConstraint) {
            facts.pathLength = static_cast<int>(constraints->dwPathLenConstraint);
        }
        LocalFree(constraints);
    }
    if (auto* usages =
            decodedExtension<CRYPT_BIT_BLOB>(certificate, szOID_KEY_USAGE, X509_KEY_USAGE, facts)) {
        facts.hasKeyUsage = true;
        const BYTE first = usages->cbData > 0 ? usages->pbData[0] : 0;
        facts.digitalSignature = (first & CERT_DIGITAL_SIGNATURE_KEY_USAGE) != 0;
        facts.keyCertSign = (first & CERT_KEY_CERT_SIGN_KEY_USAGE) != 0;
        LocalFree(usages);
    }
    if (auto* usages = decodedExtension<CERT_ENHKEY_USAGE>(certificate, szOID_ENHANCED_KEY_USAGE,
                                                           X509_ENHANCED_KEY_USAGE, facts)) {
        facts.hasExtendedKeyUsage = true;
        for (DWORD at = 0; at < usages->cUsageIdentifier; ++at) {
            const std::string_view usage = usages->rgpszUsageIdentifier[at];
            facts.serverAuthentication = facts.serverAuthentication ||
                                         usage == szOID_PKIX_KP_SERVER_AUTH ||
                                         usage == "2.5.29.37.0";
        }
        LocalFree(usages);
    }
}

void readNames(PCCERT_CONTEXT certificate, CertificateFacts& facts) {
    auto* names = decodedExtension<CERT_ALT_NAME_INFO>(certificate, szOID_SUBJECT_ALT_NAME2,
                                                       X509_ALTERNATE_NAME, facts);
    if (!names) return;
    for (DWORD at = 0; at < names->cAltEntry; ++at) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[at];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME) {
            // Anything but ASCII is no name a host can have.
            std::string name;
            const wchar_t* character = entry.pwszDNSName;
            for (; *character > 0 && *character <= 0x7E; ++character) {
                name += static_cast<char>(*character);
            }
            if (*character == 0) facts.dnsNames.push_back(name);
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
            facts.addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                         entry.IPAddress.cbData);
        }
    }
    LocalFree(names);
}

}  // namespace

CertificateFacts certificateFacts(PCCERT_CONTEXT certificate) {
    const CERT_INFO& info = *certificate->pCertInfo;
    CertificateFacts facts;
    readKey(info.SubjectPublicKeyInfo, facts);
    facts.signature = info.SignatureAlgorithm.pszObjId;
    if (facts.signature == szOID_RSA_SSA_PSS) {
        facts.signatureDigest = pssDigest(info.SignatureAlgorithm.Parameters);
    }
    readUsages(certificate, facts);
    facts.notBefore = secondsSince1970(info.NotBefore);
    facts.notAfter = secondsSince1970(info.NotAfter);
    readNames(certificate, facts);
    return facts;
}

CertificateFacts certificateFactsOfDer(std::string_view der) {
    const SystemTls& system = systemTls();
    PCCERT_CONTEXT certificate = system.CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()));
    if (!certificate) throw TransferFailure(message::kCertificateDamaged);
    CertificateFacts facts = certificateFacts(certificate);
    system.CertFreeCertificateContext(certificate);
    return facts;
}
