#include "query/HttpClient.h"

#include <algorithm>
#include <asio.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "files/Files.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/Failure.h"
#include "query/HttpRequest.h"
#include "query/TlsStream.h"

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

std::optional<unsigned short> portNumber(const std::string& text) {
    if (text.empty()) return 80;
    return parseNumber<unsigned short>(text);
}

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
        throw TransferFailure("Host lookup timed out: " + host);
    }
    if (!lookup->address) throw TransferFailure("Host not found: " + host);
    return *lookup->address;
}

// The IPv4 address of a host text: "LOCALHOST" in any case, a dotted address, or a name that the
// system's resolver knows by the deadline. A control byte has no place in a host name: such a
// text goes nowhere, neither to the resolver nor into a request.
asio::ip::address_v4 hostAddress(const std::string& host, Clock::time_point deadline) {
    if (containsControlByte(host)) throw TransferFailure("Invalid host name: " + host);
    if (equalsIgnoringCase(host, "localhost")) return asio::ip::address_v4::loopback();
    asio::error_code error;
    const auto dotted = asio::ip::make_address_v4(host, error);
    if (!error) return dotted;
    return lookUp(host, deadline);
}

}  // namespace

// One connection, driven synchronously: every operation runs the I/O context until it completes
// or its deadline passes, and a passed deadline cancels it.
class HttpClient::Connection : public ByteSource {
  public:
    explicit Connection(const HttpLimits& limits) : limits_(limits), socket_(io_) {}

    // The connection's limits count from `started`, the name lookup's time included.
    void open(const tcp::endpoint& endpoint, Clock::time_point started) {
        started_ = started;
        socket_.async_connect(endpoint, [this](const asio::error_code& error) { error_ = error; });
        runUntil(connectDeadline(), "Connect timed out");
    }

    // Shakes hands over the open connection; from then on every byte goes through TLS.
    void secure(OpenTlsStream openTls, const std::string& host, std::string_view extraCaPem) {
        tls_ = openTls(socket_, host, extraCaPem);
        tls_->handshake([this](const asio::error_code& error, std::size_t) { error_ = error; });
        try {
            runUntil(connectDeadline(), "timed out");
        } catch (const TransferFailure& failure) {
            throw TransferFailure(std::string("TLS handshake failed: ") + failure.what());
        }
    }

    void send(const std::string& bytes) {
        const auto done = [this](const asio::error_code& error, std::size_t) { error_ = error; };
        if (tls_) {
            tls_->write(asio::buffer(bytes), done);
        } else {
            asio::async_write(socket_, asio::buffer(bytes), done);
        }
        runUntil(std::min(Clock::now() + limits_.idle, transferDeadline()), "Write timed out");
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
        const bool closed = runUntil(std::min(Clock::now() + limits_.idle, transferDeadline()),
                                     "Read timed out", asio::error::eof);
        return closed ? 0 : got;
    }

  private:
    Clock::time_point transferDeadline() const { return started_ + limits_.total; }
    Clock::time_point connectDeadline() const {
        return std::min(started_ + limits_.connect, transferDeadline());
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

    const HttpLimits& limits_;
    asio::io_context io_;
    tcp::socket socket_;
    std::unique_ptr<TlsStream> tls_;  // over socket_, once the transfer is secured
    asio::error_code error_;
    Clock::time_point started_;
};

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

void HttpClient::DisconnectSocket() {
    connection_.reset();
}

std::string HttpClient::Get(const std::string& url) {
    DisconnectSocket();
    const RequestTarget request = splitUrl(url, CodePage::system());
    const auto port = portNumber(request.port);
    if (!port) throw TransferFailure("'" + request.port + "' is not a valid integer value");
    const OpenTlsStream openTls = request.tls ? tlsLayer() : nullptr;
    const auto started = Clock::now();
    const tcp::endpoint endpoint(
        hostAddress(request.host, std::min(started + limits_.connect, started + limits_.total)),
        *port);
    const std::string extraCaPem =
        request.tls && !extraCaFile_.empty() ? readWholeFile(extraCaFile_, kMaxCaFileSize) : "";
    connection_ = std::make_unique<Connection>(limits_);
    connection_->open(endpoint, started);
    if (openTls != nullptr) connection_->secure(openTls, request.host, extraCaPem);
    connection_->send(requestHead(request));
    return readReplyBody(*connection_, limits_.reply);
}
