#include "TestCertificates.h"

#include <cstdlib>
#include <stdexcept>

#include "TempFolder.h"

namespace {

const char* const kNewKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
const char* const kLocalNames = "subjectAltName=DNS:localhost,IP:127.0.0.1";

void openssl(const std::string& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder + "' && openssl " + arguments + " 2>openssl.log";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + arguments);
    }
}

// A certificate for the names, signed by the test CA, valid in the given period (openssl's
// "YYYYMMDDHHMMSSZ" form; empty: from now for two days).
ServerCertificate signedCertificate(const TempFolder& folder, const std::string& name,
                                    const std::string& names, const std::string& start = "",
                                    const std::string& end = "") {
    const std::string dates =
        start.empty() ? "-days 2" : "-startdate " + start + " -enddate " + end;
    openssl(folder.path(), std::string("req -new ") + kNewKey + " -keyout " + name + ".key -out " +
                               name + ".csr -subj /CN=localhost -addext " + names +
                               " -addext basicConstraints=critical,CA:FALSE");
    openssl(folder.path(), "ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in " +
                               name + ".csr -out " + name + ".pem " + dates);
    return {folder.file(name + ".pem"), folder.file(name + ".key")};
}

TestCertificates make(const TempFolder& folder) {
    folder.write("ca.cnf",
                 "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\n"
                 "serial=serial\ndefault_md=sha256\npolicy=any\ncopy_extensions=copy\n"
                 "unique_subject=no\n"
                 "[any]\ncommonName=supplied\n");
    folder.write("index.txt", "");
    folder.write("serial", "01\n");
    openssl(folder.path(), std::string("req -x509 ") + kNewKey +
                               " -keyout ca.key -out ca.pem -days 2 -subj /CN=Corvane-Test-CA"
                               " -addext basicConstraints=critical,CA:TRUE"
                               " -addext keyUsage=critical,keyCertSign");
    openssl(folder.path(), std::string("req -x509 ") + kNewKey +
                               " -keyout self.key -out self.pem -days 2 -subj /CN=localhost"
                               " -addext " +
                               kLocalNames);
    TestCertificates made;
    made.caFile = folder.file("ca.pem");
    made.trusted = signedCertificate(folder, "trusted", kLocalNames);
    made.otherName = signedCertificate(folder, "other", "subjectAltName=DNS:other.example");
    made.expired =
        signedCertificate(folder, "expired", kLocalNames, "20200101000000Z", "20200201000000Z");
    made.selfSigned = {folder.file("self.pem"), folder.file("self.key")};
    return made;
}

}  // namespace

const TestCertificates& testCertificates() {
    static const TempFolder folder;
    static const TestCertificates made = make(folder);
    return made;
}
