#pragma once
// The run's HTTP client: one GET at a time, over the connections that whoever made it opens, which
// bound every wait. A reply's connection may stay open until the next transfer drops it. An
// "https" URL asks its connection for TLS: the same request bytes, inside a TLS session.
#include <memory>
#include <string>
#include <utility>

#include "query/Connection.h"
#include "query/HttpReply.h"

class HttpClient {
  public:
    explicit HttpClient(Connect connect, const ReplyLimits& limits = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // A PEM file whose certificates a TLS transfer trusts besides the system's roots; empty for
    // none. Read at each TLS transfer: a file that cannot be read fails it.
    void setExtraCaFile(std::string path) { extraCaFile_ = std::move(path); }

    // Closes a connection an earlier transfer left open; does nothing when there is none.
    void DisconnectSocket();
    // The body of the reply to a GET of the URL. Throws TransferFailure.
    std::string Get(const std::string& url);

  private:
    Connect connect_;
    ReplyLimits limits_;
    std::unique_ptr<Connection> connection_;
    std::string extraCaFile_;
};
