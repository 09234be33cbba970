// The TLS layer where the program carries its TLS stream itself: the Windows program (Schannel is
// part of the system) and the tests that run the client in their own process.
#include "query/TlsStream.h"

OpenTlsStream tlsLayer() {
    return &openTlsStream;
}
