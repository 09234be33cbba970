#pragma once
// One certificate's facts for the TLS verdict, read by the platform's own TLS library (OpenSSL on
// Linux, Crypt32 on Windows) as each session reads the certificates a server sends. Fails with a
// TransferFailure, message::kCertificateDamaged, where the bytes are no certificate.
#include <chrono>
#include <string_view>

#include "query/TlsVerdict.h"

CertificateFacts certificateFactsOfDer(std::string_view der);

// The handshake's time, as the verdict takes it.
inline std::int64_t secondsNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}
