#pragma once
// Windows' TLS (Secur32's Schannel) and its certificate functions (Crypt32), reached through
// entries looked up at the first TLS transfer, never imported: a plain run loads neither library,
// as on Linux, where TLS is a module.
// The security headers need the base headers and SECURITY_WIN32 first, and the base headers need
// the sockets' before them, as Asio includes them.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
// clang-format on

#include "query/TlsStream.h"

// Crypt32's functions the TLS layer calls, each by its own name.
#define CORVANE_CRYPT32_FUNCTIONS(FUNCTION)    \
    FUNCTION(CertAddEncodedCertificateToStore) \
    FUNCTION(CertCloseStore)                   \
    FUNCTION(CertCreateCertificateChainEngine) \
    FUNCTION(CertCreateCertificateContext)     \
    FUNCTION(CertFindExtension)                \
    FUNCTION(CertFreeCertificateChain)         \
    FUNCTION(CertFreeCertificateChainEngine)   \
    FUNCTION(CertFreeCertificateContext)       \
    FUNCTION(CertGetCertificateChain)          \
    FUNCTION(CertGetPublicKeyLength)           \
    FUNCTION(CertOpenStore)                    \
    FUNCTION(CertVerifyCertificateChainPolicy) \
    FUNCTION(CryptDecodeObjectEx)              \
    FUNCTION(CryptStringToBinaryA)

struct SystemTls {
    const SecurityFunctionTableW* sspi = nullptr;  // Secur32's own table of its functions
#define CORVANE_ENTRY(name) decltype(&::name) name = nullptr;
    CORVANE_CRYPT32_FUNCTIONS(CORVANE_ENTRY)
#undef CORVANE_ENTRY
};

// Both libraries from the system's folder, loaded by the first call and kept for the process.
// Fails with a TransferFailure, message::cannotLoadWindowsTls, where a library or an entry is
// missing; a TLS transfer then never connects, let alone in clear.
const SystemTls& systemTls();

// The Windows program's TLS layer: Schannel's stream, once systemTls() has loaded the libraries.
OpenTlsStream systemTlsLayer();
