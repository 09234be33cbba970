#pragma once
// A test certificate authority, made at test time with the openssl command in a folder of its
// own, and server certificates for the TLS tests, each with the subject CN=localhost: for
// "localhost" and 127.0.0.1 in its subject alternative names (signed by the test CA, expired,
// self-signed, or with an RSA key), for one of the two, for another name, and for none (the
// subject's name alone). Made once per test program.
#include <string>

struct ServerCertificate {
    std::string chain;  // PEM file: the server's certificate
    std::string key;    // PEM file: its private key
};

struct TestCertificates {
    std::string caFile;    // PEM file: the test CA's certificate
    std::string caFolder;  // the test CA as the system's roots are kept: a folder of hashed names
    ServerCertificate trusted, otherName, expired, selfSigned;
    ServerCertificate nameOnly, addressOnly, subjectOnly, rsa;
};

const TestCertificates& testCertificates();
