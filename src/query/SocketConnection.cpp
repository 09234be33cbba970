#include "query/SocketConnection.h"

#include <algorithm>
#include <asio.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// What overlapped I/O may still use until its completion has been taken: the context, the
// socket, the TLS session over it and the bytes going out and coming in, kept in one place.
struct Channel {
    asio::io_context io;
    // The context always has work, so no completion taken inside Asio asks it to stop: a stop
    // that fails there (a failed PostQueuedCompletionStatus) would throw through a destructor.
    asio::executor_work_guard<asio::io_context::executor_type> busy{io.get_executor()};
    tcp::socket socket{io};
    std::unique_ptr<TlsStream> tls;  // over socket, once the transfer is secured
    std::string sending;
    std::vector<char> receiving = std::vector<char>(kReceivePiece);
    asio::error_code error;
    bool pending = false;  // an operation started whose completion has not been taken
};

// How long a cancelled operation may take to hand back its completion.
constexpr auto kCancelWait = std::chrono::seconds(5);

// One connection, driven synchronously: every operation runs the I/O context until it completes
// or its deadline passes, and a passed deadline cancels it. Its limits count from its making, the
// name lookup's time included. A failure of the I/O machinery itself fails the transfer as a
// deadline does; where not even the cancelled operation's completion can be taken, the channel
// is kept for the process's life rather than freed under it.
class SocketConnection : public Connection {
  public:
    explicit SocketConnection(const TransferLimits& limits)
        : limits_(limits), started_(Clock::now()), channel_(std::make_unique<Channel>()) {}

    ~SocketConnection() override {
        if (channel_->pending) {
            (void)channel_.release();
            return;
        }
        // Stopped here, where a failure can be caught, the context is not stopped again by the
        // work guard's release.
        try {
            channel_->io.stop();
        } catch (const std::exception&) {
        }
    }

    void open(const tcp::endpoint& endpoint) {
        perform(deadlineAfter(limits_.connect), message::kConnectTimedOut, [&](Channel& c) {
            c.socket.async_connect(endpoint,
                                   [&c](const asio::error_code& error) { c.error = error; });
        });
    }

    // Shakes hands over the open connection; from then on every byte goes through TLS.
    void secure(OpenTlsStream openTls, const std::string& host, std::string_view extraCaPem) {
        channel_->tls = openTls(channel_->socket, host, extraCaPem);
        try {
            perform(deadlineAfter(limits_.handshake), message::kTimedOut, [](Channel& c) {
                c.tls->handshake(
                    [&c](const asio::error_code& error, std::size_t) { c.error = error; });
            });
        } catch (const TransferFailure& failure) {
            throw TransferFailure(message::tlsHandshakeFailed(failure.what()));
        }
    }

    // The time a limit of the transfer gives, within the whole transfer's.
    Clock::time_point deadlineAfter(std::chrono::milliseconds limit) const {
        return started_ + std::min(limit, limits_.whole);
    }

    void send(const std::string& bytes) override {
        channel_->sending = bytes;
        perform(idleDeadline(), message::kWriteTimedOut, [](Channel& c) {
            const auto done = [&c](const asio::error_code& error, std::size_t) { c.error = error; };
            if (c.tls) {
                c.tls->write(asio::buffer(c.sending), done);
            } else {
                asio::async_write(c.socket, asio::buffer(c.sending), done);
            }
        });
    }

    std::string_view readSome() override {
        std::size_t got = 0;
        const bool closed = perform(
            idleDeadline(), message::kReadTimedOut,
            [&got](Channel& c) {
                const auto done = [&c, &got](const asio::error_code& error, std::size_t count) {
                    c.error = error;
                    got = count;
                };
                if (c.tls) {
                    c.tls->readSome(asio::buffer(c.receiving), done);
                } else {
                    c.socket.async_read_some(asio::buffer(c.receiving), done);
                }
            },
            asio::error::eof);
        return {channel_->receiving.data(), closed ? 0 : got};
    }

  private:
    Clock::time_point idleDeadline() const {
        return std::min(Clock::now() + limits_.idle, started_ + limits_.whole);
    }

    // Starts one operation and runs it to its completion; true when it ended with `endOfStream`.
    // Its completion handler sets the channel's error; the channel counts it pending until then.
    template <typename Start>
    bool perform(Clock::time_point deadline, const char* timeoutMessage, Start start,
                 asio::error_code endOfStream = {}) {
        Channel& c = *channel_;
        c.error = asio::error::would_block;
        try {
            c.pending = true;
            start(c);
            while (c.error == asio::error::would_block && c.io.run_one_until(deadline) > 0) {
            }
        } catch (const std::exception& failure) {
            cancel();
            throw TransferFailure(failure.what());
        }
        if (c.error == asio::error::would_block) {
            cancel();
            throw TransferFailure(timeoutMessage);
        }
        c.pending = false;
        if (endOfStream && c.error == endOfStream) return true;
        if (c.error) throw TransferFailure(c.tls ? c.tls->failureText(c.error) : c.error.message());
        return false;
    }

    // Closes the socket and takes the cancelled operation's completion, if it comes in time.
    void cancel() noexcept {
        Channel& c = *channel_;
        try {
            asio::error_code ignored;
            c.socket.close(ignored);
            const auto deadline = Clock::now() + kCancelWait;
            while (c.error == asio::error::would_block && c.io.run_one_until(deadline) > 0) {
            }
            c.pending = c.error == asio::error::would_block;
        } catch (const std::exception&) {
        }
    }

    const TransferLimits limits_;
    const Clock::time_point started_;
    std::unique_ptr<Channel> channel_;
};

// The context's own making can fail (no completion port to be had): a transfer failure too.
std::unique_ptr<SocketConnection> makeConnection(const TransferLimits& limits) {
    try {
        return std::make_unique<SocketConnection>(limits);
    } catch (const std::system_error& failure) {
        throw TransferFailure(failure.what());
    }
}

}  // namespace

Connect socketConnector(const TransferLimits& limits, TlsLayer tls) {
    return [limits, tls](const ConnectionTarget& target) -> std::unique_ptr<Connection> {
        const OpenTlsStream openTls = target.tls ? tls() : nullptr;
        auto connection = makeConnection(limits);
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
