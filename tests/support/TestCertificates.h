#pragma once
// A test certificate authority, made at test time with the openssl command in a folder of its
// own, and server certificates for the TLS tests: for "localhost" and 127.0.0.1 (signed by the
// test CA, expired, or self-signed) and for another name. Made once per test program.
#include <string>

struct ServerCertificate {
    std::string chain;  // PEM file: the server's certificate
    std::string key;    // PEM file: its private key
};

struct TestCertificates {
    std::string caFile;  // PEM file: the test CA's certificate
    ServerCertificate trusted, otherName, expired, selfSigned;
};

const TestCertificates& testCertificates();
