#pragma once
// An HTTPS peer on 127.0.0.1 for tests: it takes connections one after another, shakes hands with
// the given certificate and what it offers, records each request head as it arrives inside TLS,
// sends its reply and closes. A handshake the client refuses, or a client that closes before its
// request is whole, ends that connection only. It stops by itself after its lifetime.
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestCertificates.h"

// The protocol versions (OpenSSL's TLS1_VERSION and so on; 0: the library's own bound) and the
// suites before TLS 1.3 (OpenSSL's cipher list; empty: the library's) a server offers.
struct TlsOffer {
    int minVersion = 0;
    int maxVersion = 0;
    std::string ciphers;
};

class TlsLoopbackServer {
  public:
    TlsLoopbackServer(std::string reply, const ServerCertificate& certificate,
                      const TlsOffer& offer = {},
                      std::chrono::milliseconds lifetime = std::chrono::seconds(450));
    ~TlsLoopbackServer();

    unsigned short port() const { return port_; }
    // The request heads received so far, each up to and including its empty line.
    std::vector<std::string> requests() const;

  private:
    void acceptNext();

    std::string reply_;
    asio::io_context io_;
    asio::ssl::context context_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer lifetime_;
    unsigned short port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};
