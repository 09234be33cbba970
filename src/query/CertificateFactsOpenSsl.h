#pragma once
// A certificate's facts for the TLS verdict, as OpenSSL reads them.
#include <openssl/x509.h>

#include "query/CertificateFacts.h"

CertificateFacts certificateFacts(X509* certificate);
