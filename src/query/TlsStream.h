#pragma once
// TLS over a connected socket, for the HTTP client: 1.2 or 1.3 through OpenSSL, 1.2 alone through
// Schannel (the credentials it takes cannot offer 1.3). The server's certificate chain is
// checked against the system's trusted roots and any extra certificates given, and its name (or
// its address, for a host written as one) against the host the URL names. Every operation
// completes through the socket's I/O context, so the client bounds it as it bounds the socket's.
#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TlsStream {
  public:
    using Done = std::function<void(const asio::error_code&, std::size_t)>;

    // A session not yet shaken hands, to the host as the URL writes it, trusting besides the
    // system's roots the certificates of `extraCaPem` (PEM text; empty for none). Fails with a
    // TransferFailure when the extra certificates cannot be read or the build has no TLS.
    static std::unique_ptr<TlsStream> over(asio::ip::tcp::socket& socket, const std::string& host,
                                           std::string_view extraCaPem);
    virtual ~TlsStream() = default;

    virtual void handshake(Done done) = 0;
    // Writes all of `bytes`.
    virtual void write(asio::const_buffer bytes, Done done) = 0;
    // The peer's closing, with or without its close notice, ends with asio::error::eof.
    virtual void readSome(asio::mutable_buffer buffer, Done done) = 0;
    // Why an operation ended with the error: the certificate check's own reason where it failed.
    virtual std::string failureText(const asio::error_code& error) = 0;
};
