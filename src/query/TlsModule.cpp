// The entry of the TLS module.
#include "query/TlsModule.h"

extern "C" __attribute__((visibility("default"))) OpenTlsStream corvaneTlsLayer() {
    return &openTlsStream;
}
