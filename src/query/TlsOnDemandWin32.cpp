// The TLS layer of the Windows program: Schannel's stream, once the system's TLS libraries are
// loaded by the first TLS transfer.
#include "query/SystemTlsWin32.h"
#include "query/TlsStream.h"

OpenTlsStream systemTlsLayer() {
    systemTls();
    return &openTlsStream;
}
