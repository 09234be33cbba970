// The TLS layer on Windows: Schannel through SSPI, the system's own TLS, so the program stays one
// file and trusts what Windows trusts. Schannel makes and takes the handshake's messages; Asio
// carries them over the socket. Once the handshake is done, before a byte of the request goes out,
// the session's facts (its protocol version and key exchange, the chain a chain engine built, its
// trust and the SSL policy's word on it) go to the TLS verdict, the same as the Linux program's.
// The extra certificates are an engine's only roots, so that a chain is trusted through them only
// where it ends in one of them itself, every signature on it checked against its issuer's key; the
// system's engine, with the system's roots, is asked beside it.
#include "query/TlsStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SystemError.h"
#include "platform/WideTextWin32.h"
#include "query/CertificateFactsWin32.h"
#include "query/SystemTlsWin32.h"
#include "query/TlsVerdict.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

constexpr ULONG kRequestFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_EXTENDED_ERROR;
constexpr size_t kReadPiece = 16 * 1024;
// Received bytes that Schannel cannot yet take: far more than any handshake or record needs.
constexpr size_t kMaxPending = 1 << 20;
// An exception to the SSL policy's checks (named in wininet.h).
constexpr DWORD kIgnoreNameMismatch = 0x00001000;
// Key exchanges with forward secrecy: Windows reports ECDHE as either; it has no suite with a fixed
// ECDH key. Asked of Schannel, and checked after the handshake where it does not honour the ask.
ALG_ID kForwardSecretExchanges[] = {CALG_ECDH_EPHEM, CALG_ECDH};

asio::error_code securityError(long status) {
    return {static_cast<int>(status), asio::system_category()};
}

// The system's text for an error, and for one of Schannel's statuses also its number: Wine has
// texts for few of them, and a status without its number tells nothing.
std::string errorText(const asio::error_code& error) {
    if (error.category() != asio::system_category() || error.value() >= 0) return error.message();
    const auto status = static_cast<DWORD>(error.value());
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(status));
    if (status == static_cast<DWORD>(SEC_E_ALGORITHM_MISMATCH)) {
        return std::string(message::kNoForwardSecrecyOffered) + " (" + number + ")";
    }
    const std::string words = platform::systemWords(status);
    return words.empty() ? message::schannelStatus(number) : words + " (" + number + ")";
}

// A certificate store that closes itself.
struct Store {
    HCERTSTORE handle = nullptr;
    explicit Store(HCERTSTORE opened) : handle(opened) {
        if (!handle) throw TransferFailure(message::kCannotOpenCertificateStore);
    }
    ~Store() { systemTls().CertCloseStore(handle, 0); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
};

// The server's certificate and a chain built from it, each freed with the system's own call.
struct FreeCertificate {
    void operator()(PCCERT_CONTEXT certificate) const {
        systemTls().CertFreeCertificateContext(certificate);
    }
};
struct FreeChain {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const {
        systemTls().CertFreeCertificateChain(chain);
    }
};
using CertificateHold = std::unique_ptr<const CERT_CONTEXT, FreeCertificate>;
using ChainHold = std::unique_ptr<const CERT_CHAIN_CONTEXT, FreeChain>;

Store memoryStore() {
    return Store(systemTls().CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
}

// Every "CERTIFICATE" block of PEM text into the store; at least one must be there.
void addPemCertificates(HCERTSTORE store, std::string_view pem) {
    const SystemTls& system = systemTls();
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    size_t added = 0;
    for (size_t begin = pem.find(kBegin); begin != std::string_view::npos;
         begin = pem.find(kBegin, begin + kBegin.size())) {
        const size_t end = pem.find(kEnd, begin);
        if (end == std::string_view::npos) break;
        const std::string_view block = pem.substr(begin, end + kEnd.size() - begin);
        DWORD size = 0;
        std::string der;
        const bool decoded =
            system.CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                        CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                                        nullptr) &&
            (der.resize(size),
             system.CryptStringToBinaryA(
                 block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                 reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) &&
            system.CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                    reinterpret_cast<const BYTE*>(der.data()), size,
                                                    CERT_STORE_ADD_ALWAYS, nullptr);
        if (!decoded)
            throw TransferFailure(message::extraCertificates(message::kCertificateDamaged));
        ++added;
    }
    if (added == 0) throw TransferFailure(message::extraCertificates(message::kNoCertificateFound));
}

// The session's side of the facts, whatever the system let through.
void readSession(CtxtHandle& context, HandshakeFacts& facts) {
    SecPkgContext_ConnectionInfo connection{};
    if (systemTls().sspi->QueryContextAttributesW(&context, SECPKG_ATTR_CONNECTION_INFO,
                                                  &connection) != SEC_E_OK) {
        facts.protocolKnown = false;
        return;
    }
    facts.tls12OrNewer =
        (connection.dwProtocol & (SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT)) != 0;
    const auto exchanges = std::end(kForwardSecretExchanges);
    facts.forwardSecret =
        std::find(std::begin(kForwardSecretExchanges), exchanges, connection.aiExch) != exchanges;
}

// How the chain engine got on from the server's certificate to a trusted root, judged by its
// signatures and issuers alone: the verdict judges times and usages itself. Revocation is not
// asked for.
ChainTrust trustOf(DWORD status) {
    const DWORD notJudgedHere = CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                CERT_TRUST_IS_OFFLINE_REVOCATION | CERT_TRUST_IS_NOT_TIME_VALID |
                                CERT_TRUST_IS_NOT_TIME_NESTED | CERT_TRUST_CTL_IS_NOT_TIME_VALID |
                                CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    const DWORD errors = status & ~notJudgedHere;
    if (errors == 0) return ChainTrust::Trusted;
    if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return ChainTrust::SignatureFailure;
    if (errors & CERT_TRUST_IS_PARTIAL_CHAIN) return ChainTrust::IssuerUnknown;
    if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) return ChainTrust::UntrustedRoot;
    return ChainTrust::Other;
}

// A chain engine whose only roots are the store's certificates, trusted as exactly those: each
// certificate found there by its hash, never by its issuer's name and its serial number.
class ChainEngine {
  public:
    explicit ChainEngine(HCERTSTORE roots) {
        CERT_CHAIN_ENGINE_CONFIG settings{};
        // Windows 7's form, the first with an exclusive root: the flags after it came later.
        static_assert(sizeof settings ==
                      offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) +
                          sizeof(HCERTSTORE));
        settings.cbSize = sizeof settings;
        settings.hExclusiveRoot = roots;
        if (!systemTls().CertCreateCertificateChainEngine(&settings, &handle_)) {
            throw TransferFailure(message::extraCertificates(message::kCannotTrustAlone));
        }
    }
    ~ChainEngine() { systemTls().CertFreeCertificateChainEngine(handle_); }
    ChainEngine(const ChainEngine&) = delete;
    ChainEngine& operator=(const ChainEngine&) = delete;

    HCERTCHAINENGINE handle() const { return handle_; }

  private:
    HCERTCHAINENGINE handle_ = nullptr;
};

class SchannelStream : public TlsStream {
  public:
    SchannelStream(asio::ip::tcp::socket& socket, const std::string& host,
                   std::string_view extraCaPem)
        : socket_(socket), host_(host), target_(toWide(CP_ACP, host)), extra_(memoryStore()) {
        if (!extraCaPem.empty()) {
            addPemCertificates(extra_.handle, extraCaPem);
            extraEngine_.emplace(extra_.handle);
        }
        SCHANNEL_CRED settings{};
        settings.dwVersion = SCHANNEL_CRED_VERSION;
        settings.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        // The key exchanges alone: the ciphers and hashes stay the system's.
        settings.cSupportedAlgs = std::size(kForwardSecretExchanges);
        settings.palgSupportedAlgs = kForwardSecretExchanges;
        settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        const SECURITY_STATUS status = sspi_.AcquireCredentialsHandleW(
            nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &settings,
            nullptr, nullptr, &credentials_, nullptr);
        if (status != SEC_E_OK) {
            throw TransferFailure(message::cannotUseTls(errorText(securityError(status))));
        }
    }

    ~SchannelStream() override {
        if (hasContext_) sspi_.DeleteSecurityContext(&context_);
        sspi_.FreeCredentialsHandle(&credentials_);
    }

    void handshake(Done done) override {
        done_ = std::move(done);
        handshakeStep();
    }

    void write(asio::const_buffer bytes, Done done) override {
        SecPkgContext_StreamSizes sizes{};
        const SECURITY_STATUS sized =
            sspi_.QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes);
        if (sized != SEC_E_OK || sizes.cbMaximumMessage == 0) {
            return complete(std::move(done),
                            securityError(sized != SEC_E_OK ? sized : SEC_E_INTERNAL_ERROR));
        }
        sealed_.clear();
        const auto* data = static_cast<const char*>(bytes.data());
        for (size_t at = 0; at < bytes.size(); at += sizes.cbMaximumMessage) {
            const size_t count = std::min<size_t>(sizes.cbMaximumMessage, bytes.size() - at);
            std::string record(sizes.cbHeader + count + sizes.cbTrailer, '\0');
            std::memcpy(record.data() + sizes.cbHeader, data + at, count);
            SecBuffer parts[4] = {
                {sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                {static_cast<ULONG>(count), SECBUFFER_DATA, record.data() + sizes.cbHeader},
                {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + count},
                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc message{SECBUFFER_VERSION, 4, parts};
            const SECURITY_STATUS status = sspi_.EncryptMessage(&context_, 0, &message, 0);
            if (status != SEC_E_OK) return complete(std::move(done), securityError(status));
            sealed_.append(record.data(),
                           parts[0].cbBuffer + parts[1].cbBuffer + parts[2].cbBuffer);
        }
        asio::async_write(socket_, asio::buffer(sealed_),
                          [done, size = bytes.size()](const asio::error_code& error, std::size_t) {
                              done(error, error ? 0 : size);
                          });
    }

    void readSome(asio::mutable_buffer buffer, Done done) override {
        if (!plain_.empty()) {
            const size_t count = std::min(plain_.size(), buffer.size());
            std::memcpy(buffer.data(), plain_.data(), count);
            plain_.erase(0, count);
            return complete(std::move(done), {}, count);
        }
        SecBuffer parts[4] = {
            {static_cast<ULONG>(received_.size()), SECBUFFER_DATA, received_.data()},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, parts};
        const SECURITY_STATUS status = received_.empty()
                                           ? SEC_E_INCOMPLETE_MESSAGE
                                           : sspi_.DecryptMessage(&context_, &message, 0, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            return receiveMore([this, buffer, done] { readSome(buffer, done); },
                               [done](const asio::error_code& error) { done(error, 0); });
        }
        if (status == SEC_I_CONTEXT_EXPIRED) return complete(std::move(done), asio::error::eof);
        if (status != SEC_E_OK) return complete(std::move(done), securityError(status));
        std::string extra;
        for (const SecBuffer& part : parts) {
            if (part.BufferType == SECBUFFER_DATA) {
                plain_.append(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
            } else if (part.BufferType == SECBUFFER_EXTRA) {
                extra.assign(static_cast<const char*>(part.pvBuffer), part.cbBuffer);
            }
        }
        received_ = std::move(extra);
        readSome(buffer, std::move(done));
    }

    std::string failureText(const asio::error_code& error) override {
        return failure_.empty() ? errorText(error) : failure_;
    }

  private:
    // One call of the handshake: its message to the server goes out, and what it still needs
    // comes in, until Schannel has a session or fails.
    void handshakeStep() {
        SecBuffer in[2] = {
            {static_cast<ULONG>(received_.size()), SECBUFFER_TOKEN, received_.data()},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDescription{SECBUFFER_VERSION, 2, in};
        SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
        SecBufferDesc outDescription{SECBUFFER_VERSION, 1, out};
        ULONG attributes = 0;
        const SECURITY_STATUS status = sspi_.InitializeSecurityContextW(
            &credentials_, hasContext_ ? &context_ : nullptr, target_.data(), kRequestFlags, 0, 0,
            hasContext_ ? &inDescription : nullptr, 0, &context_, &outDescription, &attributes,
            nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) return receiveHandshake();
        hasContext_ = hasContext_ || status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED;
        std::string token;
        if (out[0].pvBuffer) {
            token.assign(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
            sspi_.FreeContextBuffer(out[0].pvBuffer);
        }
        if (hasContext_) {
            received_ = in[1].BufferType == SECBUFFER_EXTRA
                            ? received_.substr(received_.size() - in[1].cbBuffer)
                            : std::string();
        }
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
            return endHandshake(refuse(message::kClientCertificateAsked));
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            return endHandshake(securityError(status));
        }
        sendToken(std::move(token), [this, status] {
            if (status == SEC_E_OK) return endHandshake(checkServer());
            if (!received_.empty()) return handshakeStep();
            receiveHandshake();
        });
    }

    // More of the server's handshake. A server that closes here speaks no TLS, or not ours.
    void receiveHandshake() {
        receiveMore(
            [this] { handshakeStep(); },
            [this](const asio::error_code& error) {
                endHandshake(error == asio::error::eof ? refuse(message::kServerClosed) : error);
            });
    }

    template <typename Then>
    void sendToken(std::string token, Then then) {
        if (token.empty()) return then();
        token_ = std::move(token);
        asio::async_write(socket_, asio::buffer(token_),
                          [this, then](const asio::error_code& error, std::size_t) {
                              if (error) return endHandshake(error);
                              then();
                          });
    }

    // Appends what the socket brings next to the received bytes.
    void receiveMore(std::function<void()> then,
                     std::function<void(const asio::error_code&)> fail) {
        piece_.resize(kReadPiece);
        socket_.async_read_some(
            asio::buffer(piece_),
            [this, then, fail](const asio::error_code& error, std::size_t count) {
                if (error) return fail(error);
                if (received_.size() + count > kMaxPending) {
                    return fail(refuse(message::kServerMessageTooLong));
                }
                received_.append(piece_.data(), count);
                then();
            });
    }

    void endHandshake(const asio::error_code& error) { complete(done_, error); }

    // The verdict on the session and the server's certificate: through a chain to the extra
    // certificates, else one to the system's roots; where neither holds, the reason of the first.
    // It runs in a completion handler, so a failure on the way is the handshake's failure.
    asio::error_code checkServer() {
        try {
            return serverVerdict();
        } catch (const std::exception& failure) {
            return refuse(messageOf(failure));
        }
    }

    asio::error_code serverVerdict() {
        HandshakeFacts session;
        readSession(context_, session);
        session.now = secondsNow();
        PCCERT_CONTEXT received = nullptr;
        const bool sent = sspi_.QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                                        &received) == SEC_E_OK;
        const CertificateHold server(received);
        if (!sent || !server) {
            const std::string reason = tlsVerdict(session, host_);
            return reason.empty() ? asio::error_code() : refuse(reason);
        }
        std::string reason =
            verdictThrough(extraEngine_ ? extraEngine_->handle() : nullptr, server.get(), session);
        if (extraEngine_ && !reason.empty() &&
            verdictThrough(nullptr, server.get(), session).empty()) {
            reason.clear();
        }
        return reason.empty() ? asio::error_code() : refuse(reason);
    }

    // The verdict with the chain that the engine (nullptr: the system's) builds from the server's
    // certificate and the certificates the server sent.
    std::string verdictThrough(HCERTCHAINENGINE engine, PCCERT_CONTEXT server,
                               HandshakeFacts facts) {
        const SystemTls& system = systemTls();
        LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
        CERT_CHAIN_PARA chainSettings{};
        chainSettings.cbSize = sizeof chainSettings;
        chainSettings.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
        chainSettings.RequestedUsage.Usage.cUsageIdentifier = 1;
        chainSettings.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        PCCERT_CHAIN_CONTEXT built = nullptr;
        if (!system.CertGetCertificateChain(engine, server, nullptr, server->hCertStore,
                                            &chainSettings, 0, nullptr, &built)) {
            return message::kCannotBuildChain;
        }
        const ChainHold chain(built);
        const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
        for (DWORD at = 0; at < simple.cElement; ++at) {
            facts.chain.push_back(certificateFacts(simple.rgpElement[at]->pCertContext));
        }
        facts.trust = trustOf(chain->TrustStatus.dwErrorStatus);
        facts.trustText = message::chainNotTrusted(chain->TrustStatus.dwErrorStatus);
        facts.sslPolicy = sslPolicyFailure(chain.get());
        return tlsVerdict(facts, host_);
    }

    // Empty where the system's SSL policy accepts the chain for a server; else why not. The name
    // or address is the verdict's, against the subject alternative names alone.
    std::string sslPolicyFailure(PCCERT_CHAIN_CONTEXT chain) {
        HTTPSPolicyCallbackData ssl{};
        ssl.cbStruct = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = kIgnoreNameMismatch;
        ssl.pwszServerName = target_.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (!systemTls().CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy,
                                                          &status)) {
            return message::kCannotCheckChain;
        }
        return status.dwError == 0 ? "" : policyText(status.dwError);
    }

    static std::string policyText(DWORD error) {
        switch (error) {
            case static_cast<DWORD>(CERT_E_EXPIRED):
                return message::kCertificateExpired;
            case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
                return message::kUntrustedRoot;
            case static_cast<DWORD>(CERT_E_CHAINING):
                return message::kIssuerUnknown;
            default:
                return errorText(securityError(static_cast<long>(error)));
        }
    }

    asio::error_code refuse(const std::string& reason) {
        failure_ = reason;
        return securityError(SEC_E_CERT_UNKNOWN);
    }

    void complete(Done done, const asio::error_code& error, std::size_t count = 0) {
        asio::post(socket_.get_executor(), [done, error, count] { done(error, count); });
    }

    const SecurityFunctionTableW& sspi_ = *systemTls().sspi;
    asio::ip::tcp::socket& socket_;
    std::string host_;
    std::wstring target_;
    Store extra_;
    std::optional<ChainEngine> extraEngine_;  // with the extra certificates as its only roots
    CredHandle credentials_{};
    CtxtHandle context_{};
    bool hasContext_ = false;
    Done done_;
    std::string received_;  // from the server, not yet taken by Schannel
    std::string piece_;     // the socket's last read
    std::string token_;     // a handshake message on its way out
    std::string sealed_;    // encrypted records on their way out
    std::string plain_;     // decrypted, not yet read
    std::string failure_;   // why the server was refused
};

}  // namespace

std::unique_ptr<TlsStream> openTlsStream(asio::ip::tcp::socket& socket, const std::string& host,
                                         std::string_view extraCaPem) {
    return std::make_unique<SchannelStream>(socket, host, extraCaPem);
}
