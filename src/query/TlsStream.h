#pragma once
// TLS over a connected socket, for the HTTP client: 1.2 or 1.3 through OpenSSL, 1.2 alone through
// Schannel (the credentials it takes cannot offer 1.3). The server's certificate chain is
// checked against the system's trusted roots and any extra certificates given, and its name (or
// its address, for a host written as one) against the host the URL names. Every operation
// completes through the socket's I/O context, so the client bounds it as it bounds the socket's.
// The layer is reached before any connection: on Linux it is a module beside the program, on
// Windows the system's TLS libraries are loaded then, so that a plain run loads no TLS library.
#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TlsStream {
  public:
    using Done = std::function<void(const asio::error_code&, std::size_t)>;

    virtual ~TlsStream() = default;

    virtual void handshake(Done done) = 0;
    // Writes all of `bytes`.
    virtual void write(asio::const_buffer bytes, Done done) = 0;
    // The peer's closing, with or without its close notice, ends with asio::error::eof.
    virtual void readSome(asio::mutable_buffer buffer, Done done) = 0;
    // Why an operation ended with the error: the certificate check's own reason where it failed.
    virtual std::string failureText(const asio::error_code& error) = 0;
};

// A session not yet shaken hands, to the host as the URL writes it, trusting besides the system's
// roots the certificates of `extraCaPem` (PEM text; empty for none). Fails with a TransferFailure
// when the extra certificates cannot be read.
using OpenTlsStream = std::unique_ptr<TlsStream> (*)(asio::ip::tcp::socket& socket,
                                                     const std::string& host,
                                                     std::string_view extraCaPem);

// The platform's own session: Schannel's in the Windows program, OpenSSL's in the Linux TLS
// module (and in the tests that run the client in their own process).
std::unique_ptr<TlsStream> openTlsStream(asio::ip::tcp::socket& socket, const std::string& host,
                                         std::string_view extraCaPem);

// What gives the opener of sessions, loading what it needs by its first call: each program hands
// its own to the connections it makes (the TLS module on Linux, tlsModuleLayer; Windows' TLS
// libraries, systemTlsLayer), the tests that run the client in their own process the stream
// linked in. Fails with a TransferFailure where its libraries cannot be loaded.
using TlsLayer = OpenTlsStream (*)();
