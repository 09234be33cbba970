// The TLS layer on OpenSSL, through Asio's SSL stream: built into the Linux TLS module, and into
// the tests that run the client in their own process.
#include <openssl/ssl.h>

#include <asio/ssl.hpp>

#include "query/CertificateFactsOpenSsl.h"
#include "query/TlsStream.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

// Suites before TLS 1.3 with an ephemeral key exchange alone: a recorded session stays sealed when
// the server's key leaks later. Every suite of TLS 1.3 has one.
constexpr const char* kForwardSecretSuites = "ECDHE+AESGCM:ECDHE+CHACHA20:ECDHE+AES";
// OpenSSL's 112 bits for the handshake, whatever the system's configuration says; the certificates
// are the verdict's.
constexpr int kSecurityLevel = 2;

// How OpenSSL's engine got on from the server's certificate to a trusted root.
ChainTrust trustOf(int verified) {
    switch (verified) {
        case X509_V_OK:
            return ChainTrust::Trusted;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return ChainTrust::SignatureFailure;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return ChainTrust::IssuerUnknown;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return ChainTrust::UntrustedRoot;
        default:
            return ChainTrust::Other;
    }
}

// The session's side of the facts, known once the server's hello has chosen.
void readSession(SSL* ssl, HandshakeFacts& facts) {
    facts.tls12OrNewer = SSL_version(ssl) >= TLS1_2_VERSION;
    const SSL_CIPHER* suite = SSL_get_pending_cipher(ssl);
    if (!suite) suite = SSL_get_current_cipher(ssl);
    const int exchange = suite ? SSL_CIPHER_get_kx_nid(suite) : NID_undef;
    // TLS 1.3 names no exchange in its suites: each of its exchanges is ephemeral.
    facts.forwardSecret = exchange == NID_kx_ecdhe || exchange == NID_kx_any;
}

// The client's settings, all made before any connection takes them: OpenSSL copies the version
// floor and the verify settings into each connection when it is created.
asio::ssl::context clientContext(std::string_view extraCaPem) {
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
    SSL_CTX_set_security_level(context.native_handle(), kSecurityLevel);
    if (!SSL_CTX_set_cipher_list(context.native_handle(), kForwardSecretSuites)) {
        throw TransferFailure(message::cannotUseTls(message::kNoForwardSecretSuite));
    }
    // The system's roots from their hashed folder, each read only when a chain asks for it: the
    // bundle file of the same roots would be parsed whole at every run.
    SSL_CTX_set_default_verify_dir(context.native_handle());
    if (!extraCaPem.empty()) {
        asio::error_code error;
        context.add_certificate_authority(asio::buffer(extraCaPem), error);
        if (error) throw TransferFailure(message::extraCertificates(error.message()));
    }
    context.set_verify_mode(asio::ssl::verify_peer);
    return context;
}

class OpenSslStream : public TlsStream {
  public:
    OpenSslStream(asio::ip::tcp::socket& socket, const std::string& host,
                  std::string_view extraCaPem)
        : context_(clientContext(extraCaPem)), stream_(socket, context_), host_(host) {
        sendName(host);
        SSL_CTX_set_cert_verify_callback(context_.native_handle(), &OpenSslStream::judge, this);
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
        if (!refusal_.empty()) return refusal_;
        if (error.category() == asio::error::get_ssl_category() &&
            ERR_GET_REASON(error.value()) == SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE) {
            // A server that takes none of it answers with this alert.
            return error.message() + ": " + message::kNothingTaken;
        }
        return error.message();
    }

  private:
    // A name is sent as the server's name; an address is not.
    void sendName(const std::string& host) {
        asio::error_code notAddress;
        asio::ip::make_address(host, notAddress);
        if (notAddress && SSL_set_tlsext_host_name(stream_.native_handle(), host.c_str()) != 1) {
            throw TransferFailure(message::cannotCheckServerName(host));
        }
    }

    // In place of OpenSSL's verification of the server's chain: its engine builds the chain and
    // judges signatures and issuers alone, the verdict the rest, as on Windows. Nothing may be
    // thrown through OpenSSL's C: a failure here refuses the server with its reason.
    static int judge(X509_STORE_CTX* store, void* stream) {
        auto& self = *static_cast<OpenSslStream*>(stream);
        try {
            self.refusal_ = tlsVerdict(self.handshakeFacts(store), self.host_);
        } catch (const std::exception& failure) {
            self.refusal_ = failure.what();
        }
        X509_STORE_CTX_set_error(
            store, self.refusal_.empty() ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
        return self.refusal_.empty();
    }

    HandshakeFacts handshakeFacts(X509_STORE_CTX* store) {
        X509_VERIFY_PARAM* settings = X509_STORE_CTX_get0_param(store);
        X509_VERIFY_PARAM_set_auth_level(settings, 0);
        X509_VERIFY_PARAM_set_purpose(settings, X509_PURPOSE_ANY);
        X509_VERIFY_PARAM_set_flags(settings, X509_V_FLAG_NO_CHECK_TIME);
        HandshakeFacts facts;
        const int verified =
            X509_verify_cert(store) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(store);
        facts.trust = trustOf(verified);
        facts.trustText = X509_verify_cert_error_string(verified);
        readSession(stream_.native_handle(), facts);
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(store);
        for (int at = 0; at < sk_X509_num(chain); ++at) {
            facts.chain.push_back(certificateFacts(sk_X509_value(chain, at)));
        }
        if (facts.chain.empty() && X509_STORE_CTX_get0_cert(store)) {
            facts.chain.push_back(certificateFacts(X509_STORE_CTX_get0_cert(store)));
        }
        facts.now = secondsNow();
        return facts;
    }

    asio::ssl::context context_;
    asio::ssl::stream<asio::ip::tcp::socket&> stream_;
    std::string host_;
    std::string refusal_;  // why the verdict refused the handshake
};

}  // namespace

std::unique_ptr<TlsStream> openTlsStream(asio::ip::tcp::socket& socket, const std::string& host,
                                         std::string_view extraCaPem) {
    return std::make_unique<OpenSslStream>(socket, host, extraCaPem);
}
