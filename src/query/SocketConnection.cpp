#include "query/SocketConnection.h"

#include <algorithm>
#include <asio.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "files/Files.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// The system's resolver takes no deadline: it asks on a thread of its own, which is left to
// finish by itself when the deadline passes first (the process ends without waiting for it).
asio::ip::address_v4 lookUp(const std::string& host, Clock::time_point deadline) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        std::optional<asio::ip::address_v4> address;
    };
    const auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        asio::io_context io;
        asio::error_code error;
        const auto found = tcp::resolver(io).resolve(tcp::v4(), host, "", error);
        const std::lock_guard hold(lookup->mutex);
        if (!error && !found.empty()) lookup->address = found.begin()->endpoint().address().to_v4();
        lookup->done = true;
        lookup->answered.notify_all();
    }).detach();
    std::unique_lock hold(lookup->mutex);
    if (!lookup->answered.wait_until(hold, deadline, [&] { return lookup->done; })) {
        throw TransferFailure(message::hostLookupTimedOut(host));
    }
    if (!lookup->address) throw TransferFailure(message::hostNotFound(host));
    return *lookup->address;
}

// The IPv4 address of a host text: "LOCALHOST" in any case, a dotted address, or a name that the
// system's resolver knows by the deadline. A control byte has no place in a host name: such a
// text goes nowhere, neither to the resolver nor into a request.
asio::ip::address_v4 hostAddress(const std::string& host, Clock::time_point deadline) {
    if (containsControlByte(host)) throw TransferFailure(message::invalidHostName(host));
    if (equalsIgnoringCase(host, "localhost")) return asio::ip::address_v4::loopback();
    asio::error_code error;
    const auto dotted = asio::ip::make_address_v4(host, error);
    if (!error) return dotted;
    return lookUp(host, deadline);
}

// One connection, driven synchronously: every operation runs the I/O context until it completes
// or its deadline passes, and a passed deadline cancels it. Its limits count from its making, the
// name lookup's time included.
class SocketConnection : public Connection {
  public:
    explicit SocketConnection(const TransferLimits& limits)
        : limits_(limits), started_(Clock::now()), socket_(io_) {}

    void open(const tcp::endpoint& endpoint) {
        socket_.async_connect(endpoint, [this](const asio::error_code& error) { error_ = error; });
        runUntil(deadlineAfter(limits_.connect), message::kConnectTimedOut);
    }

    // Shakes hands over the open connection; from then on every byte goes through TLS.
    void secure(OpenTlsStream openTls, const std::string& host, std::string_view extraCaPem) {
        tls_ = openTls(socket_, host, extraCaPem);
        tls_->handshake([this](const asio::error_code& error, std::size_t) { error_ = error; });
        try {
            runUntil(deadlineAfter(limits_.handshake), message::kTimedOut);
        } catch (const TransferFailure& failure) {
            throw TransferFailure(message::tlsHandshakeFailed(failure.what()));
        }
    }

    // The time a limit of the transfer gives, within the whole transfer's.
    Clock::time_point deadlineAfter(std::chrono::milliseconds limit) const {
        return started_ + std::min(limit, limits_.whole);
    }

    void send(const std::string& bytes) override {
        const auto done = [this](const asio::error_code& error, std::size_t) { error_ = error; };
        if (tls_) {
            tls_->write(asio::buffer(bytes), done);
        } else {
            asio::async_write(socket_, asio::buffer(bytes), done);
        }
        runUntil(idleDeadline(), message::kWriteTimedOut);
    }

    size_t readSome(char* buffer, size_t size) override {
        std::size_t got = 0;
        const auto done = [&](const asio::error_code& error, std::size_t count) {
            error_ = error;
            got = count;
        };
        if (tls_) {
            tls_->readSome(asio::buffer(buffer, size), done);
        } else {
            socket_.async_read_some(asio::buffer(buffer, size), done);
        }
        const bool closed = runUntil(idleDeadline(), message::kReadTimedOut, asio::error::eof);
        return closed ? 0 : got;
    }

  private:
    Clock::time_point idleDeadline() const {
        return std::min(Clock::now() + limits_.idle, started_ + limits_.whole);
    }

    // Runs the one pending operation; true when it ended with `endOfStream`.
    bool runUntil(Clock::time_point deadline, const char* timeoutMessage,
                  asio::error_code endOfStream = {}) {
        error_ = asio::error::would_block;
        io_.restart();
        io_.run_until(deadline);
        if (error_ == asio::error::would_block) {
            asio::error_code ignored;
            socket_.close(ignored);
            io_.restart();
            io_.run();
            throw TransferFailure(timeoutMessage);
        }
        if (endOfStream && error_ == endOfStream) return true;
        if (error_) throw TransferFailure(tls_ ? tls_->failureText(error_) : error_.message());
        return false;
    }

    const TransferLimits limits_;
    const Clock::time_point started_;
    asio::io_context io_;
    tcp::socket socket_;
    std::unique_ptr<TlsStream> tls_;  // over socket_, once the transfer is secured
    asio::error_code error_;
};

}  // namespace

Connect socketConnector(const TransferLimits& limits, TlsLayer tls) {
    return [limits, tls](const ConnectionTarget& target) -> std::unique_ptr<Connection> {
        const OpenTlsStream openTls = target.tls ? tls() : nullptr;
        auto connection = std::make_unique<SocketConnection>(limits);
        const tcp::endpoint endpoint(
            hostAddress(target.host, connection->deadlineAfter(limits.lookup)), target.port);
        const std::string extraCaPem = target.tls && !target.extraCaFile.empty()
                                           ? readWholeFile(target.extraCaFile, kMaxCaFileSize)
                                           : "";
        connection->open(endpoint);
        if (openTls != nullptr) connection->secure(openTls, target.host, extraCaPem);
        return connection;
    };
}
