#pragma once
// A test certificate authority, made at test time with the openssl command in a folder of its
// own, and server certificates for the TLS tests, each with the subject CN=localhost: for
// "localhost" and 127.0.0.1 in its subject alternative names (signed by the test CA, expired,
// self-signed, or with an RSA key), for one of the two, for another name, and for none (the
// subject's name alone); certificates the verdict refuses although the test CA signed them (a weak
// key, a SHA-1 signature, a CA's basic constraints, the weak and unsuitable chains below); and a
// forger's, who knows the test CA's certificate but not its key. Made once per test program.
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
    ServerCertificate rsa1024, ec224, sha1, caLeaf;  // RSA 1024 bits, EC P-224, CA:TRUE
    // A self-signed copy of the test CA's name and serial number; a server certificate signed by
    // a fake CA of that name, serial number and key identifier, with the fake CA in its chain
    // (fakeCa) or alone (otherKey).
    ServerCertificate caCopy, fakeCa, otherKey;
    // A CA that the test CA signed (intermediateFile: its certificate alone), and a server
    // certificate that it signed, sent with it (viaIntermediate).
    std::string intermediateFile;
    ServerCertificate viaIntermediate;
    // Weak or unsuitable chains through an intermediate that the server sends: one the test CA
    // signed, limited to client authentication, with a secp256k1, a DSA-1024 or an RSA-PSS-1024
    // key; one signed with MD5 by a CA of RSA keys (rsaCaFile), and a server certificate that CA
    // signed with MD5. And a server certificate the test CA signed that is valid from 2100 on.
    std::string rsaCaFile;
    ServerCertificate clientOnlyIntermediate, secp256k1Intermediate, dsa1024Intermediate;
    ServerCertificate rsaPss1024Intermediate, md5Intermediate, md5Signed, notYetValid;
};

const TestCertificates& testCertificates();
