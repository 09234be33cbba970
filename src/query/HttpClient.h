#pragma once
// The run's HTTP client: one GET at a time, with every wait bounded. A reply's connection may
// stay open until the next transfer drops it.
#include <chrono>
#include <memory>
#include <string>

#include "query/HttpReply.h"

struct HttpLimits {
    std::chrono::milliseconds connect{10'000};  // to have a connection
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

    // Closes a connection an earlier transfer left open; does nothing when there is none.
    void DisconnectSocket();
    // The body of the reply to a GET of the URL. Throws TransferFailure.
    std::string Get(const std::string& url);

  private:
    class Connection;
    std::unique_ptr<Connection> connection_;
    HttpLimits limits_;
};
