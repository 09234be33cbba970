// The TLS layer where the stream is linked in: the tests that run the client in their own process.
#include "query/TlsStream.h"

OpenTlsStream tlsLayer() {
    return &openTlsStream;
}
