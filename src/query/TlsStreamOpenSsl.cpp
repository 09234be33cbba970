// The TLS layer on OpenSSL, through Asio's SSL stream.
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <asio/ssl.hpp>

#include "platform/Failure.h"
#include "query/TlsStream.h"

namespace {

class OpenSslStream : public TlsStream {
  public:
    OpenSslStream(asio::ip::tcp::socket& socket, const std::string& host,
                  std::string_view extraCaPem)
        : context_(asio::ssl::context::tls_client), stream_(socket, context_) {
        SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_2_VERSION);
        asio::error_code error;
        context_.set_default_verify_paths(error);
        if (!extraCaPem.empty()) {
            context_.add_certificate_authority(asio::buffer(extraCaPem), error);
            if (error) throw TransferFailure("Extra trusted certificates: " + error.message());
        }
        stream_.set_verify_mode(asio::ssl::verify_peer);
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

std::unique_ptr<TlsStream> TlsStream::over(asio::ip::tcp::socket& socket, const std::string& host,
                                           std::string_view extraCaPem) {
    return std::make_unique<OpenSslStream>(socket, host, extraCaPem);
}
