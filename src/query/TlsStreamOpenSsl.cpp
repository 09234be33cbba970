// The TLS layer on OpenSSL, through Asio's SSL stream: built into the Linux TLS module, and into
// the tests that run the client in their own process.
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <asio/ssl.hpp>

#include "query/CertificatePolicy.h"
#include "query/TlsStream.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

// Suites before TLS 1.3 with an ephemeral key exchange alone: a recorded session stays sealed when
// the server's key leaks later. Every suite of TLS 1.3 has one.
constexpr const char* kForwardSecretSuites = "ECDHE+AESGCM:ECDHE+CHACHA20:ECDHE+AES";
// OpenSSL's 112 bits, whatever the system's configuration says: it refuses RSA keys below 2048
// bits itself; the certificate policy asks the rest.
constexpr int kSecurityLevel = 2;

CertificateFacts factsOf(X509* certificate) {
    CertificateFacts facts;
    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    const int type = key ? EVP_PKEY_get_base_id(key) : NID_undef;
    facts.key = type == EVP_PKEY_RSA  ? CertificateFacts::Key::Rsa
                : type == EVP_PKEY_EC ? CertificateFacts::Key::Ec
                                      : CertificateFacts::Key::Other;
    facts.keyBits = key ? static_cast<unsigned>(EVP_PKEY_get_bits(key)) : 0;
    int digest = NID_undef;
    OBJ_find_sigid_algs(X509_get_signature_nid(certificate), &digest, nullptr);
    facts.signedWithSha1 = digest == NID_sha1;
    facts.ca = (X509_get_extension_flags(certificate) & EXFLAG_CA) != 0;
    return facts;
}

// Empty where every certificate of the verified chain meets the certificate policy; else why not.
std::string chainPolicyFailure(X509_STORE_CTX* verified) {
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(verified);
    const int count = sk_X509_num(chain);
    std::string failure;
    for (int at = 0; at < count && failure.empty(); ++at) {
        failure = weakAlgorithm(factsOf(sk_X509_value(chain, at)), at == 0, at == count - 1);
    }
    return failure.empty() ? wrongRole(factsOf(sk_X509_value(chain, 0)), true) : failure;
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
        // The whole chain, once OpenSSL has verified it up to the server's certificate.
        stream_.set_verify_callback([this](bool verified, asio::ssl::verify_context& chain) {
            X509_STORE_CTX* store = chain.native_handle();
            if (!verified || X509_STORE_CTX_get_error_depth(store) != 0) return verified;
            policyFailure_ = chainPolicyFailure(store);
            if (policyFailure_.empty()) return true;
            X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
            return false;
        });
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
        if (!policyFailure_.empty()) return policyFailure_;
        const long verified = SSL_get_verify_result(stream_.native_handle());
        if (verified != X509_V_OK) return X509_verify_cert_error_string(verified);
        if (error.category() == asio::error::get_ssl_category() &&
            ERR_GET_REASON(error.value()) == SSL_R_SSLV3_ALERT_HANDSHAKE_FAILURE) {
            // A server that takes none of it answers with this alert.
            return error.message() + ": " + message::kNothingTaken;
        }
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
        if (!set) throw TransferFailure(message::cannotCheckServerName(host));
    }

    asio::ssl::context context_;
    asio::ssl::stream<asio::ip::tcp::socket&> stream_;
    std::string policyFailure_;  // why the certificate policy refused the verified chain
};

}  // namespace

std::unique_ptr<TlsStream> openTlsStream(asio::ip::tcp::socket& socket, const std::string& host,
                                         std::string_view extraCaPem) {
    return std::make_unique<OpenSslStream>(socket, host, extraCaPem);
}
