#pragma once
// Connections over the network: a TCP socket to the host's IPv4 address, with TLS where the target
// asks for it. Every wait is bounded, each limit counted from the start of the transfer.
#include <chrono>
#include <cstddef>

#include "query/Connection.h"
#include "query/TlsStream.h"

// A file of extra trusted certificates longer than this is not meant as one.
inline constexpr size_t kMaxCaFileSize = 1 << 20;

struct TransferLimits {
    std::chrono::milliseconds lookup;     // to know the host's address
    std::chrono::milliseconds connect;    // to have the connection, the lookup included
    std::chrono::milliseconds handshake;  // to have TLS's handshake done, the connection included
    std::chrono::milliseconds idle;       // without a byte coming or going
    std::chrono::milliseconds whole;      // for the whole transfer, every limit above within it
};

// The program's own limits, those its pages state: 10 s to connect (the name lookup and TLS's
// handshake included), 30 s without a byte, 120 s for the whole transfer.
inline constexpr TransferLimits kTransferLimits{
    .lookup = std::chrono::seconds(10),
    .connect = std::chrono::seconds(10),
    .handshake = std::chrono::seconds(10),
    .idle = std::chrono::seconds(30),
    .whole = std::chrono::seconds(120),
};

// Opens connections within the limits. A TLS target asks `tls` for its opener before any
// connection, so that a TLS layer that cannot be had never lets a transfer connect, let alone in
// clear. Fails with message::hostLookupTimedOut, hostNotFound, invalidHostName,
// kConnectTimedOut, tlsHandshakeFailed, kWriteTimedOut, kReadTimedOut, or the system's words for
// a failed operation.
Connect socketConnector(const TransferLimits& limits, TlsLayer tls);
