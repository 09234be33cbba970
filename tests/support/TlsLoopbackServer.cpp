/*
 * Serves one scripted reply per TLS connection, on a single thread that runs io_. The constructor
 * does its set-up before it starts that thread; from then on accept, handshake, read and write
 * follow each other as callbacks, and the next connection is accepted once a reply is written or a
 * handshake or read has failed. The caller's thread and the server's share requests_, which mutex_
 * guards.
 */
#include "TlsLoopbackServer.h"

#include <memory>
#include <stdexcept>

namespace {

using asio::ip::tcp;
using TlsSocket = asio::ssl::stream<tcp::socket>;

// Each callback holds it by shared_ptr, so the stream and buffer outlive the operation that uses
// them.
struct Connection {
    explicit Connection(TlsSocket socket) : stream(std::move(socket)) {}
    TlsSocket stream;
    std::string head;
};

}  // namespace

TlsLoopbackServer::TlsLoopbackServer(std::string reply, const ServerCertificate& certificate,
                                     const TlsOffer& offer, std::chrono::milliseconds lifetime)
    : reply_(std::move(reply)),
      context_(asio::ssl::context::tls_server),
      acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      lifetime_(io_, lifetime) {
    SSL_CTX* settings = context_.native_handle();
    // A test peer serves the weak keys and signatures that the client must refuse.
    SSL_CTX_set_security_level(settings, 0);
    // Loaded after the security level is lowered: OpenSSL checks a certificate's key against the
    // level here and could refuse a weak one.
    context_.use_certificate_chain_file(certificate.chain);
    context_.use_private_key_file(certificate.key, asio::ssl::context::pem);
    if (!SSL_CTX_set_min_proto_version(settings, offer.minVersion) ||
        !SSL_CTX_set_max_proto_version(settings, offer.maxVersion) ||
        (!offer.ciphers.empty() && !SSL_CTX_set_cipher_list(settings, offer.ciphers.c_str()))) {
        throw std::runtime_error("the TLS server cannot offer " + offer.ciphers);
    }
    // Port 0 let the system choose; the real number is read before the thread starts, so port()
    // needs no lock.
    port_ = acceptor_.local_endpoint().port();
    lifetime_.async_wait([this](asio::error_code) { io_.stop(); });
    acceptNext();
    thread_ = std::thread([this] { io_.run(); });
}

TlsLoopbackServer::~TlsLoopbackServer() {
    // The handlers use the members, so the thread must have ended before they are destroyed.
    io_.stop();
    thread_.join();
}

std::vector<std::string> TlsLoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsLoopbackServer::acceptNext() {
    acceptor_.async_accept([this](asio::error_code error, tcp::socket socket) {
        if (error) return;
        auto peer = std::make_shared<Connection>(TlsSocket(std::move(socket), context_));
        peer->stream.async_handshake(TlsSocket::server, [this, peer](asio::error_code error) {
            if (error) return acceptNext();
            asio::async_read_until(
                peer->stream, asio::dynamic_buffer(peer->head), "\r\n\r\n",
                [this, peer](asio::error_code error, size_t length) {
                    if (error) return acceptNext();
                    {
                        std::lock_guard lock(mutex_);
                        // The buffer may hold bytes past the empty line: of "GET /
                        // HTTP/1.1\r\n\r\nabc", length is 18 and "abc" is left out.
                        requests_.push_back(peer->head.substr(0, length));
                    }
                    asio::async_write(peer->stream, asio::buffer(reply_),
                                      [this, peer](asio::error_code, size_t) {
                                          // Not waited for, so a client slow to close does not
                                          // hold up the next one.
                                          peer->stream.async_shutdown([peer](asio::error_code) {});
                                          acceptNext();
                                      });
                });
        });
    });
}
