#pragma once
// The window's HTTP client: one GET at a time, with every wait bounded. A reply's connection may
// stay open until the next transfer drops it. An "https" URL is fetched over TLS: the same request
// bytes, inside a session whose handshake counts to the connect limit.
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "query/HttpReply.h"

// A file of extra trusted certificates longer than this is not meant as one.
inline constexpr size_t kMaxCaFileSize = 1 << 20;

struct HttpLimits {
    std::chrono::milliseconds connect{10'000};  // to have a connection, TLS's handshake included
    std::chrono::milliseconds idle{30'000};     // without a byte coming or going
    std::chrono::milliseconds total{120'000};   // for the whole transfer
    ReplyLimits reply;
};

class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setLimits(const HttpLimits& limits) { limits_ = limits; }
    // A PEM file whose certificates a TLS transfer trusts besides the system's roots; empty for
    // none. Read at each TLS transfer: a file that cannot be read fails it.
    void setExtraCaFile(std::string path) { extraCaFile_ = std::move(path); }

    // Closes a connection an earlier transfer left open; does nothing when there is none.
    void DisconnectSocket();
    // The body of the reply to a GET of the URL. Throws TransferFailure.
    std::string Get(const std::string& url);

  private:
    class Connection;
    std::unique_ptr<Connection> connection_;
    HttpLimits limits_;
    std::string extraCaFile_;
};
