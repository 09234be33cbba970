/*
 * Plays the server side of a connection according to a ServerScript. The constructor listens on a
 * free loopback port and starts a thread that handles one connection at a time: read the head,
 * record it, hold the reply if asked, send it in pieces, close. The test's thread shares only the
 * stop flag, which is atomic, and the recorded requests, which are guarded by the mutex.
 */
#include "LoopbackServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace {

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
using socklen_t = int;
constexpr int kNoSignal = 0;
constexpr int kShutBoth = SD_BOTH;
int pollSockets(pollfd* entries, int timeout) {
    return ::WSAPoll(entries, 1, timeout);
}
int acceptPeer(int listener) {
    return static_cast<int>(::accept(listener, nullptr, nullptr));
}
void closeSocket(int fd) {
    ::closesocket(static_cast<SOCKET>(fd));
}
const bool kWinsockStarted = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
// Without this flag, sending to a client that has already hung up would raise SIGPIPE and end the
// whole test process; with it, send just returns an error.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
int pollSockets(pollfd* entries, int timeout) {
    return ::poll(entries, 1, timeout);
}
// Not inherited by the programs a test starts meanwhile: a copy held open by one of them would
// keep a reply without a length from ending.
int acceptPeer(int listener) {
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
void closeSocket(int fd) {
    ::close(fd);
}
#endif

using Clock = std::chrono::steady_clock;

// Waits at most 100 ms per call, so false may mean only that a slice has passed. Callers loop and
// look at their own end conditions in between. With 40 ms left it waits 40 ms, with 30 s left 100
// ms.
bool waitReadable(int fd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{static_cast<decltype(pollfd::fd)>(fd), POLLIN, 0};
    return pollSockets(&entry, static_cast<int>(std::min<long long>(left.count(), 100))) > 0;
}

// Returns what has arrived once the empty line is in, the peer closes or the deadline passes;
// without whole, the first bytes are enough.
std::string readHead(int fd, Clock::time_point deadline, bool whole) {
    std::string head;
    while ((whole || head.empty()) && head.find("\r\n\r\n") == std::string::npos &&
           Clock::now() < deadline) {
        if (!waitReadable(fd, deadline)) continue;
        char buffer[4096];
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
    }
    return head;
}

}  // namespace

LoopbackServer::LoopbackServer(ServerScript script) : script_(std::move(script)) {
    listener_ = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    // The port stays 0, so the system picks a free one and getsockname below writes it back into
    // this address. Listening starts before the thread does, so a client may connect as soon as
    // the constructor returns.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
    // The flag is set first so that the thread finds it when the shutdown wakes it. The listener
    // is closed only after the join, as the thread may still be using the descriptor until then.
    stopping_ = true;
    ::shutdown(listener_, kShutBoth);
    thread_.join();
    closeSocket(listener_);
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::serve() {
    const auto end = Clock::now() + script_.lifetime;
    size_t connection = 0;
    while (!stopping_ && Clock::now() < end) {
        if (!waitReadable(listener_, end)) continue;
        const int peer = acceptPeer(listener_);
        if (peer < 0) return;
        const std::string head = readHead(peer, end, script_.waitForHead);
        {
            // Recorded before the reply is held or sent, so a test can see the request while its
            // client is still waiting.
            std::lock_guard lock(mutex_);
            requests_.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
        }
        while (script_.holdReply && script_.holdReply(connection) && !stopping_ &&
               Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ++connection;
        // A peer that never answers still reads and discards, and lets go once the client closes.
        while (!script_.answer && !stopping_ && Clock::now() < end) {
            char sink[256];
            if (waitReadable(peer, end) && ::recv(peer, sink, sizeof sink, 0) <= 0) break;
        }
        // A 10-byte reply with pieceSize 4 goes out as 4, 4 and 2 bytes, with a pause before the
        // second and the third. An empty reply makes the step 0, but then the loop is never
        // entered.
        const size_t piece = script_.pieceSize == 0 ? script_.reply.size() : script_.pieceSize;
        for (size_t at = 0; script_.answer && at < script_.reply.size(); at += piece) {
            if (at > 0) std::this_thread::sleep_for(script_.pieceDelay);
            const size_t count = std::min(piece, script_.reply.size() - at);
            if (::send(peer, script_.reply.data() + at, static_cast<int>(count), kNoSignal) < 0 ||
                stopping_)
                break;
        }
        closeSocket(peer);
    }
}
