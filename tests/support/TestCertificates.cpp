#include "TestCertificates.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "TempFolder.h"

namespace {

const std::string kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
// For the suites before TLS 1.3 that take the key exchange from the certificate's RSA key.
const std::string kNewRsaKey = "-newkey rsa:2048 -nodes";
const std::string kLocalNames = "subjectAltName=DNS:localhost,IP:127.0.0.1";
const std::string kCaName = "/CN=Corvane-Test-CA";
const std::string kCaExtensions =
    " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign";
const std::string kLeafExtensions = " -addext basicConstraints=critical,CA:FALSE";

void openssl(const std::string& folder, const std::string& arguments) {
    // The change of folder lets the arguments use bare file names. Each command overwrites
    // openssl.log, so after a failure it holds the messages of the command that failed.
    const std::string command = "cd '" + folder + "' && openssl " + arguments + " 2>openssl.log";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + arguments);
    }
}

// The value of one of a certificate's fields as `openssl x509 -noout OPTION` prints it after
// its name, without the separators of its bytes.
std::string certificateField(const TempFolder& folder, const std::string& file,
                             const std::string& option) {
    openssl(folder.path(), "x509 -in " + file + " -noout " + option + " >field.txt");
    const std::string printed = folder.read("field.txt");
    std::string value;
    for (size_t at = printed.find_last_of("=\n", printed.size() - 2) + 1; at < printed.size();
         ++at) {
        if (std::isxdigit(static_cast<unsigned char>(printed[at]))) value += printed[at];
    }
    return value;
}

// Whether each half of the certificate's ECDSA signature, as a number, is as long as the curve's
// order: 32 bytes for P-256. Wine's chain engine takes a shorter half (one certificate in about
// 130) for a bad signature. The number's length is not DER's: DER puts a zero byte before a
// number whose first byte is 0x80 or more, so a 31-byte half can be 32 bytes long there.
bool fullLengthSignature(const TempFolder& folder, const std::string& file) {
    openssl(folder.path(), "asn1parse -in " + file + " >parsed.txt");
    const std::string parsed = folder.read("parsed.txt");
    const size_t bits = parsed.rfind("BIT STRING");
    const size_t line = parsed.rfind('\n', bits) + 1;
    const std::string offset = parsed.substr(line, parsed.find(':', line) - line);
    openssl(folder.path(), "asn1parse -in " + file + " -strparse " + offset + " >signature.txt");
    const std::string halves = folder.read("signature.txt");
    // openssl prints each half's number in hexadecimal, without DER's zero byte.
    const std::regex half(R"(prim: INTEGER +:([0-9A-F]+))");
    int full = 0;
    for (auto at = std::sregex_iterator(halves.begin(), halves.end(), half);
         at != std::sregex_iterator(); ++at) {
        if ((*at)[1].length() != 64) return false;
        ++full;
    }
    return full == 2;
}

// Runs the openssl command that makes the certificate FILE, again until its signature is one
// that every verifier of the tests reads as the same.
void makeCertificate(const TempFolder& folder, const std::string& file,
                     const std::string& arguments) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        openssl(folder.path(), arguments);
        if (fullLengthSignature(folder, file)) return;
    }
    throw std::runtime_error("no full-length signature for " + file);
}

struct Period {
    std::string start, end;  // openssl's "YYYYMMDDHHMMSSZ" form; empty: from now for two days
};

// What a server certificate signed by the test CA is made of, besides its subject CN=localhost.
struct Leaf {
    std::string names = kLocalNames;  // subject alternative names; empty: none
    Period period = {};
    std::string newKey = kNewKey;
    std::string digest = "sha256";  // of the CA's signature
    std::string constraints = kLeafExtensions;
};

ServerCertificate signedCertificate(const TempFolder& folder, const std::string& name,
                                    const Leaf& leaf = {}) {
    const std::string dates = leaf.period.start.empty() ? "-days 2"
                                                        : "-startdate " + leaf.period.start +
                                                              " -enddate " + leaf.period.end;
    openssl(folder.path(), "req -new " + leaf.newKey + " -keyout " + name + ".key -out " + name +
                               ".csr -subj /CN=localhost " +
                               (leaf.names.empty() ? "" : "-addext " + leaf.names) +
                               leaf.constraints);
    makeCertificate(folder, name + ".pem",
                    "ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -md " +
                        leaf.digest + " -in " + name + ".csr -out " + name + ".pem " + dates);
    return {folder.file(name + ".pem"), folder.file(name + ".key")};
}

// Certificates of a forger who knows the test CA's certificate (it lies in every lane's folder),
// not its key: a self-signed copy of its name and serial number that is itself the server's
// certificate; a CA of that name, serial number and key identifier with a key of its own, and a
// server certificate it signed, sent with it or alone.
void forge(const TempFolder& folder, TestCertificates& made) {
    const std::string copied = " -subj " + kCaName + " -set_serial 0x" +
                               certificateField(folder, "ca.pem", "-serial") + " ";
    makeCertificate(folder, "copy.pem",
                    "req -x509 " + kNewKey + " -keyout copy.key -out copy.pem -days 2" + copied +
                        "-addext " + kLocalNames + kLeafExtensions);
    makeCertificate(folder, "fake-ca.pem",
                    "req -x509 " + kNewKey + " -keyout fake-ca.key -out fake-ca.pem -days 2" +
                        copied + kCaExtensions + " -addext subjectKeyIdentifier=" +
                        certificateField(folder, "ca.pem", "-ext subjectKeyIdentifier"));
    makeCertificate(folder, "forged.pem",
                    "req -x509 " + kNewKey +
                        " -keyout forged.key -out forged.pem -days 2 -subj /CN=localhost"
                        " -CA fake-ca.pem -CAkey fake-ca.key -addext " +
                        kLocalNames + kLeafExtensions);
    folder.write("forged-chain.pem", folder.read("forged.pem") + folder.read("fake-ca.pem"));
    made.caCopy = {folder.file("copy.pem"), folder.file("copy.key")};
    made.fakeCa = {folder.file("forged-chain.pem"), folder.file("forged.key")};
    made.otherKey = {folder.file("forged.pem"), folder.file("forged.key")};
}

// A CA of the given key and extensions, signed by ISSUER with the digest, then a server certificate
// for localhost and 127.0.0.1 that it signed, sent with it. A certificate signed by an EC key is
// made until its signature is of full length, as makeCertificate does.
ServerCertificate throughAnIntermediate(const TempFolder& folder, const std::string& name,
                                        const std::string& issuer, const std::string& newKey,
                                        const std::string& digest = "sha256",
                                        const std::string& extensions = "") {
    const auto make = [&](const std::string& file, const std::string& arguments, bool ecSigner) {
        if (ecSigner) return makeCertificate(folder, file, arguments);
        openssl(folder.path(), arguments);
    };
    make(name + ".pem",
         "req -x509 " + newKey + " -keyout " + name + ".key -out " + name +
             ".pem -days 2 -subj /CN=" + name + " -CA " + issuer + ".pem -CAkey " + issuer +
             ".key -" + digest + kCaExtensions + extensions,
         issuer == "ca");
    make("below-" + name + ".pem",
         "req -x509 " + kNewKey + " -keyout below-" + name + ".key -out below-" + name +
             ".pem -days 2 -subj /CN=localhost -CA " + name + ".pem -CAkey " + name +
             ".key -addext " + kLocalNames + kLeafExtensions,
         newKey.find("-newkey ec") == 0);
    folder.write(name + "-chain.pem",
                 folder.read("below-" + name + ".pem") + folder.read(name + ".pem"));
    return {folder.file(name + "-chain.pem"), folder.file("below-" + name + ".key")};
}

void weakAndUnsuitableChains(const TempFolder& folder, TestCertificates& made) {
    made.clientOnlyIntermediate = throughAnIntermediate(
        folder, "client-only", "ca", kNewKey, "sha256", " -addext extendedKeyUsage=clientAuth");
    made.secp256k1Intermediate = throughAnIntermediate(
        folder, "secp256k1", "ca", "-newkey ec -pkeyopt ec_paramgen_curve:secp256k1 -nodes");
    openssl(folder.path(),
            "genpkey -genparam -algorithm dsa -pkeyopt dsa_paramgen_bits:1024 "
            "-out dsa.parameters");
    made.dsa1024Intermediate =
        throughAnIntermediate(folder, "dsa-1024", "ca", "-newkey dsa:dsa.parameters -nodes");
    made.rsaPss1024Intermediate = throughAnIntermediate(
        folder, "rsa-pss-1024", "ca", "-newkey rsa-pss -pkeyopt rsa_keygen_bits:1024 -nodes");
    openssl(folder.path(),
            "req -x509 " + kNewRsaKey +
                " -keyout rsa-ca.key -out rsa-ca.pem -days 2 -subj /CN=Corvane-Test-RSA-CA" +
                kCaExtensions);
    made.rsaCaFile = folder.file("rsa-ca.pem");
    made.md5Intermediate = throughAnIntermediate(folder, "md5", "rsa-ca", kNewRsaKey, "md5");
    openssl(folder.path(),
            "req -x509 " + kNewKey +
                " -keyout md5-signed.key -out md5-signed.pem -days 2"
                " -subj /CN=localhost -CA rsa-ca.pem -CAkey rsa-ca.key -md5 -addext " +
                kLocalNames + kLeafExtensions);
    made.md5Signed = {folder.file("md5-signed.pem"), folder.file("md5-signed.key")};
    made.notYetValid = signedCertificate(folder, "not-yet-valid",
                                         {.period = {"21000101000000Z", "21100101000000Z"}});
}

// A CA that the test CA signed, and a server certificate it signed in turn, sent with it.
void signThroughAnIntermediate(const TempFolder& folder, TestCertificates& made) {
    makeCertificate(folder, "intermediate.pem",
                    "req -x509 " + kNewKey +
                        " -keyout intermediate.key -out intermediate.pem -days 2"
                        " -subj /CN=Corvane-Test-Intermediate -CA ca.pem -CAkey ca.key" +
                        kCaExtensions);
    makeCertificate(folder, "below-intermediate.pem",
                    "req -x509 " + kNewKey +
                        " -keyout below-intermediate.key -out below-intermediate.pem -days 2"
                        " -subj /CN=localhost -CA intermediate.pem -CAkey intermediate.key"
                        " -addext " +
                        kLocalNames + kLeafExtensions);
    folder.write("intermediate-chain.pem",
                 folder.read("below-intermediate.pem") + folder.read("intermediate.pem"));
    made.intermediateFile = folder.file("intermediate.pem");
    made.viaIntermediate = {folder.file("intermediate-chain.pem"),
                            folder.file("below-intermediate.key")};
}

TestCertificates make(const TempFolder& folder) {
    folder.write("ca.cnf",
                 "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\n"
                 "serial=serial\ndefault_md=sha256\npolicy=any\ncopy_extensions=copy\n"
                 "unique_subject=no\n"
                 "[any]\ncommonName=supplied\n");
    folder.write("index.txt", "");
    folder.write("serial", "01\n");
    makeCertificate(folder, "ca.pem",
                    "req -x509 " + kNewKey + " -keyout ca.key -out ca.pem -days 2 -subj " +
                        kCaName + kCaExtensions);
    makeCertificate(folder, "self.pem",
                    "req -x509 " + kNewKey +
                        " -keyout self.key -out self.pem -days 2 -subj /CN=localhost"
                        " -addext " +
                        kLocalNames);
    std::filesystem::create_directory(folder.file("roots"));
    std::filesystem::copy_file(folder.file("ca.pem"), folder.file("roots/ca.pem"));
    openssl(folder.path(), "rehash roots");
    TestCertificates made;
    made.caFile = folder.file("ca.pem");
    made.caFolder = folder.file("roots");
    made.trusted = signedCertificate(folder, "trusted");
    made.otherName =
        signedCertificate(folder, "other", {.names = "subjectAltName=DNS:other.example"});
    made.expired =
        signedCertificate(folder, "expired", {.period = {"20200101000000Z", "20200201000000Z"}});
    made.nameOnly =
        signedCertificate(folder, "name-only", {.names = "subjectAltName=DNS:localhost"});
    made.addressOnly =
        signedCertificate(folder, "address-only", {.names = "subjectAltName=IP:127.0.0.1"});
    made.subjectOnly = signedCertificate(folder, "subject-only", {.names = ""});
    made.rsa = signedCertificate(folder, "rsa", {.newKey = kNewRsaKey});
    made.rsa1024 = signedCertificate(folder, "rsa-1024", {.newKey = "-newkey rsa:1024 -nodes"});
    made.ec224 = signedCertificate(
        folder, "ec-224", {.newKey = "-newkey ec -pkeyopt ec_paramgen_curve:secp224r1 -nodes"});
    made.sha1 = signedCertificate(folder, "sha1", {.digest = "sha1"});
    made.caLeaf = signedCertificate(folder, "ca-leaf",
                                    {.constraints = " -addext basicConstraints=critical,CA:TRUE"});
    made.selfSigned = {folder.file("self.pem"), folder.file("self.key")};
    forge(folder, made);
    signThroughAnIntermediate(folder, made);
    weakAndUnsuitableChains(folder, made);
    return made;
}

}  // namespace

const TestCertificates& testCertificates() {
    // Declared before the certificates made in it, and kept until the program exits, so the
    // returned paths stay good for every test.
    static const TempFolder folder;
    static const TestCertificates made = make(folder);
    return made;
}
