/*
 * Builds a small certificate authority by running the openssl command in a temporary folder, then
 * has it sign one server certificate for each case the TLS tests need. The first call of
 * testCertificates does all the work and later calls return the same paths. Any command that fails
 * ends the making with an exception.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "TempFolder.h"

namespace {

// The keys are written without a passphrase, so a server can load them unattended.
const std::string kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
// For the suites before TLS 1.3 that take the key exchange from the certificate's RSA key.
const std::string kNewRsaKey = "-newkey rsa:2048 -nodes";
const std::string kLocalNames = "subjectAltName=DNS:localhost,IP:127.0.0.1";

void openssl(const std::string& folder, const std::string& arguments) {
    // The change of folder lets the arguments use bare file names. Each command overwrites
    // openssl.log, so after a failure it holds the messages of the command that failed.
    const std::string command = "cd '" + folder + "' && openssl " + arguments + " 2>openssl.log";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + arguments);
    }
}

struct Period {
    std::string start, end;  // openssl's "YYYYMMDDHHMMSSZ" form; empty: from now for two days
};

// A certificate with the subject CN=localhost and the subject alternative names given (empty:
// none), signed by the test CA, valid in the given period.
ServerCertificate signedCertificate(const TempFolder& folder, const std::string& name,
                                    const std::string& names, const Period& period = {},
                                    const std::string& newKey = kNewKey) {
    // Only the start is looked at, so a period needs both its dates or neither.
    const std::string dates =
        period.start.empty() ? "-days 2" : "-startdate " + period.start + " -enddate " + period.end;
    // The names travel in the signing request and reach the certificate through
    // copy_extensions=copy in ca.cnf.
    openssl(folder.path(), "req -new " + newKey + " -keyout " + name + ".key -out " + name +
                               ".csr -subj /CN=localhost " +
                               (names.empty() ? "" : "-addext " + names) +
                               " -addext basicConstraints=critical,CA:FALSE");
    openssl(folder.path(), "ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in " +
                               name + ".csr -out " + name + ".pem " + dates);
    return {folder.file(name + ".pem"), folder.file(name + ".key")};
}

TestCertificates make(const TempFolder& folder) {
    // Each certificate signed here has the subject CN=localhost, so without unique_subject=no the
    // second signing would be refused while the first is still valid in index.txt.
    folder.write("ca.cnf",
                 "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\n"
                 "serial=serial\ndefault_md=sha256\npolicy=any\ncopy_extensions=copy\n"
                 "unique_subject=no\n"
                 "[any]\ncommonName=supplied\n");
    folder.write("index.txt", "");
    folder.write("serial", "01\n");
    openssl(folder.path(), "req -x509 " + kNewKey +
                               " -keyout ca.key -out ca.pem -days 2 -subj /CN=Corvane-Test-CA"
                               " -addext basicConstraints=critical,CA:TRUE"
                               " -addext keyUsage=critical,keyCertSign");
    // Has the same names as the trusted certificate, so a client that refuses it does so for its
    // issuer and not for its name.
    openssl(folder.path(), "req -x509 " + kNewKey +
                               " -keyout self.key -out self.pem -days 2 -subj /CN=localhost"
                               " -addext " +
                               kLocalNames);
    std::filesystem::create_directory(folder.file("roots"));
    std::filesystem::copy_file(folder.file("ca.pem"), folder.file("roots/ca.pem"));
    // Adds the links named by subject hash by which OpenSSL finds a root in a folder.
    openssl(folder.path(), "rehash roots");
    TestCertificates made;
    made.caFile = folder.file("ca.pem");
    made.caFolder = folder.file("roots");
    made.trusted = signedCertificate(folder, "trusted", kLocalNames);
    made.otherName = signedCertificate(folder, "other", "subjectAltName=DNS:other.example");
    // Valid for January 2020 only; the names are right, so the period is the one thing wrong with
    // it.
    made.expired =
        signedCertificate(folder, "expired", kLocalNames, {"20200101000000Z", "20200201000000Z"});
    made.nameOnly = signedCertificate(folder, "name-only", "subjectAltName=DNS:localhost");
    made.addressOnly = signedCertificate(folder, "address-only", "subjectAltName=IP:127.0.0.1");
    made.subjectOnly = signedCertificate(folder, "subject-only", "");
    made.rsa = signedCertificate(folder, "rsa", kLocalNames, {}, kNewRsaKey);
    made.selfSigned = {folder.file("self.pem"), folder.file("self.key")};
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
