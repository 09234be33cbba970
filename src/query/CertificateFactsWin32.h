#pragma once
// A certificate's facts for the TLS verdict, as Crypt32 reads them.
#include "query/CertificateFacts.h"
#include "query/SystemTlsWin32.h"

CertificateFacts certificateFacts(PCCERT_CONTEXT certificate);
