// The TLS layer on OpenSSL, through Asio's SSL stream: built into the Linux TLS module, and into
// the tests that run the client in their own process.
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <asio/ssl.hpp>

#include "platform/Failure.h"
#include "query/TlsStream.h"

namespace {

// The client's settings, all made before any connection takes them: OpenSSL copies the version
// floor and the verify settings into each connection when it is created.
asio::ssl::context clientContext(std::string_view extraCaPem) {
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    // The system's roots from their hashed folder, each read only when a chain asks for it: the
    // bundle file of the same roots would be parsed whole at every run.
    SSL_CTX_set_default_verify_dir(context.native_handle());
    if (!extraCaPem.empty()) {
        asio::error_code error;
        context.add_certificate_authority(asio::buffer(extraCaPem), error);
        if (error) throw TransferFailure("Extra trusted certificates: " + error.message());
    }
    context.set_verify_mode(asio::ssl::verify_peer);
    // Names only from the subject alternative names, a wildcard only as a whole first label, as
    // browsers check them.
    X509_VERIFY_PARAM_set_hostflags(
        SSL_CTX_get0_param(context.native_handle()),
        X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return context;
}

class OpenSslStream : public TlsStream {
  public:
    OpenSslStream(asio::ip::tcp::socket& socket, const std::string& host,
                  std::string_view extraCaPem)
        : context_(clientContext(extraCaPem)), stream_(socket, context_) {
        checkName(host);
    }

    void handshake(Done done) override {
        stream_.async_handshake(asio::ssl::stream_base::client,
                                [done](const asio::error_code& error) { done(error, 0); });
    }

    void write(asio::const_buffer bytes, Done done) override {
        asio::async_write(stream_, bytes, done);
    }

    void readSome(asio::mutable_buffer buffer, Done done) override {
        stream_.async_read_some(buffer, [done](asio::error_code error, std::size_t count) {
            // Many servers close without the notice; the HTTP framing tells a whole reply.
            if (error == asio::ssl::error::stream_truncated) error = asio::error::eof;
            done(error, count);
        });
    }

    std::string failureText(const asio::error_code& error) override {
        const long verified = SSL_get_verify_result(stream_.native_handle());
        if (verified != X509_V_OK) return X509_verify_cert_error_string(verified);
        return error.message();
    }

  private:
    // An address is checked against the certificate's addresses and sent as no server name; a
    // name is both.
    void checkName(const std::string& host) {
        SSL* ssl = stream_.native_handle();
        asio::error_code notAddress;
        asio::ip::make_address(host, notAddress);
        const bool set =
            notAddress ? SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
                             SSL_set1_host(ssl, host.c_str()) == 1
                       : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
        if (!set) throw TransferFailure("Cannot check the server's name: " + host);
    }

    asio::ssl::context context_;
    asio::ssl::stream<asio::ip::tcp::socket&> stream_;
};

}  // namespace

std::unique_ptr<TlsStream> openTlsStream(asio::ip::tcp::socket& socket, const std::string& host,
                                         std::string_view extraCaPem) {
    return std::make_unique<OpenSslStream>(socket, host, extraCaPem);
}
