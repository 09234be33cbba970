#pragma once
// A scripted HTTP peer on 127.0.0.1 for tests: it takes connections one after another, records
// each request head, then sends its reply bytes, in pieces if asked, and closes. It stops by
// itself after its lifetime.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ServerScript {
    std::string reply;                        // the bytes sent back after a request head
    size_t pieceSize = 0;                     // 0: the whole reply at once
    std::chrono::milliseconds pieceDelay{0};  // pause between pieces
    bool answer = true;                       // false: accept, read, and never answer
    // The server ends after this at the latest: longer than a run may take by its own limits
    // (150 s for the folder, 120 s for the transfer) and than any test waits for one.
    std::chrono::milliseconds lifetime{450'000};
    bool waitForHead = true;  // false: answer the first bytes, as to a request it cannot read
    // Called before the reply to each connection, with its number from 0; its return holds the
    // reply back (polled every few milliseconds until the server ends).
    std::function<bool(size_t connection)> holdReply = nullptr;
};

class LoopbackServer {
  public:
    explicit LoopbackServer(ServerScript script);
    ~LoopbackServer();

    unsigned short port() const { return port_; }
    // The request heads received so far, each up to and including its empty line.
    std::vector<std::string> requests() const;

  private:
    void serve();

    ServerScript script_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};
