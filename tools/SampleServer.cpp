// A sample membership server for the demo and the end-to-end tests. It binds 127.0.0.1, answers
// GET /crm/addcash.jsp?card_id=..&&last_id=..&&pin_code=..&&mch_no=.. with the card's top-ups
// whose bill id is above last_id, and 404 for any other path. It stops on SIGTERM or SIGINT, or
// by itself when its lifetime is over. Given a certificate chain and its key (PEM files), it
// speaks HTTPS instead: TLS 1.2 or newer, the same replies inside.
//
//   sample-server --data FILE [--port N] [--lifetime SECONDS] [--cert FILE --key FILE]
// It prints "listening on 127.0.0.1:PORT" once it accepts connections.
#include <asio.hpp>
#include <asio/ssl.hpp>
#include <charconv>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using asio::ip::tcp;

struct TopUp {
    long long billId = 0;
    std::string card;
    std::string itemXml;  // the record's item element, made once at load
};

void appendEscaped(std::string& xml, const std::string& text) {
    for (const char c : text) {
        if (c == '&')
            xml += "&amp;";
        else if (c == '<')
            xml += "&lt;";
        else if (c == '>')
            xml += "&gt;";
        else
            xml += c;
    }
}

void appendField(std::string& xml, const char* name, const std::string& value) {
    xml.append("      <").append(name).append(">");
    appendEscaped(xml, value);
    xml.append("</").append(name).append(">\r\n");
}

std::vector<TopUp> loadTopUps(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<TopUp> topUps;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string billId, date, card, amount, kind;
        std::getline(fields, billId, ',');
        std::getline(fields, date, ',');
        std::getline(fields, card, ',');
        std::getline(fields, amount, ',');
        std::getline(fields, kind, ',');
        TopUp topUp{std::stoll(billId), card, "    <item>\r\n"};
        appendField(topUp.itemXml, "MASTERBILLID", billId);
        appendField(topUp.itemXml, "BILL_DATE", date);
        appendField(topUp.itemXml, "MASTERCARD_ID", card);
        appendField(topUp.itemXml, "ADD_CASH", amount);
        appendField(topUp.itemXml, "FLAG", kind);
        topUp.itemXml += "    </item>\r\n";
        topUps.push_back(std::move(topUp));
    }
    return topUps;
}

std::map<std::string, std::string> queryParameters(const std::string& query) {
    std::map<std::string, std::string> parameters;
    std::istringstream pairs(query);
    for (std::string pair; std::getline(pairs, pair, '&');) {
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            parameters[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    return parameters;
}

// The top-ups of a card after a bill id, as the XML document the tool reads. A card without any
// gets a document in which the word that marks a record appears nowhere.
std::string topUpDocument(const std::vector<TopUp>& topUps, const std::string& card,
                          const std::string& lastIdText) {
    long long lastId = 0;
    std::from_chars(lastIdText.data(), lastIdText.data() + lastIdText.size(), lastId);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<addcash>\r\n  <list>\r\n";
    for (const TopUp& topUp : topUps) {
        if (topUp.card != card || topUp.billId <= lastId) continue;
        xml += topUp.itemXml;
    }
    return xml + "  </list>\r\n</addcash>\r\n";
}

std::string reply(const std::vector<TopUp>& topUps, const std::string& requestLine) {
    std::istringstream words(requestLine);
    std::string method, target;
    words >> method >> target;
    const size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    if (method != "GET" || path != "/crm/addcash.jsp") {
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    auto parameters =
        queryParameters(question == std::string::npos ? "" : target.substr(question + 1));
    const std::string body = topUpDocument(topUps, parameters["card_id"], parameters["last_id"]);
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=UTF-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Replies by request line, made once: a large card's document is not built again for every
// request of a benchmark or a test.
class Replies {
  public:
    explicit Replies(std::vector<TopUp> topUps) : topUps_(std::move(topUps)) {}

    std::shared_ptr<const std::string> to(const std::string& requestLine) {
        auto& cached = cache_[requestLine];
        if (!cached) cached = std::make_shared<const std::string>(reply(topUps_, requestLine));
        return cached;
    }

  private:
    std::vector<TopUp> topUps_;
    std::map<std::string, std::shared_ptr<const std::string>> cache_;
};

using TlsSocket = asio::ssl::stream<tcp::socket>;

// One connection: the request head, then the reply and the close. Over TLS the handshake comes
// first and the close sends TLS's close notice.
template <typename Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
  public:
    Session(Stream stream, Replies& replies) : stream_(std::move(stream)), replies_(replies) {}

    void start() {
        if constexpr (std::is_same_v<Stream, TlsSocket>) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](asio::error_code error) {
                                        if (!error) self->readHead();
                                    });
        } else {
            readHead();
        }
    }

  private:
    void readHead() {
        asio::async_read_until(stream_, asio::dynamic_buffer(request_, 65536), "\r\n\r\n",
                               [self = this->shared_from_this()](asio::error_code error, size_t) {
                                   if (!error) self->answer();
                               });
    }

    void answer() {
        reply_ = replies_.to(request_.substr(0, request_.find("\r\n")));
        asio::async_write(
            stream_, asio::buffer(*reply_),
            [self = this->shared_from_this()](asio::error_code, size_t) { self->close(); });
    }

    void close() {
        if constexpr (std::is_same_v<Stream, TlsSocket>) {
            stream_.async_shutdown([self = this->shared_from_this()](asio::error_code) {
                asio::error_code ignored;
                self->stream_.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
            });
        } else {
            asio::error_code ignored;
            stream_.shutdown(tcp::socket::shutdown_both, ignored);
        }
    }

    Stream stream_;
    Replies& replies_;
    std::string request_;
    std::shared_ptr<const std::string> reply_;
};

// Accepts connections, each a session of its own; over TLS when there is a context for it.
void acceptLoop(tcp::acceptor& acceptor, Replies& replies, asio::ssl::context* tls) {
    acceptor.async_accept([&, tls](asio::error_code error, tcp::socket socket) {
        if (error) return;
        if (tls) {
            std::make_shared<Session<TlsSocket>>(TlsSocket(std::move(socket), *tls), replies)
                ->start();
        } else {
            std::make_shared<Session<tcp::socket>>(std::move(socket), replies)->start();
        }
        acceptLoop(acceptor, replies, tls);
    });
}

std::unique_ptr<asio::ssl::context> serverTls(const std::string& certPath,
                                              const std::string& keyPath) {
    if (certPath.empty() && keyPath.empty()) return nullptr;
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->use_certificate_chain_file(certPath);
    context->use_private_key_file(keyPath, asio::ssl::context::pem);
    return context;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataPath;
    unsigned short port = 0;
    int lifetimeSeconds = 600;
    std::string certPath, keyPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--data")
            dataPath = argv[i + 1];
        else if (option == "--port")
            port = static_cast<unsigned short>(std::stoi(argv[i + 1]));
        else if (option == "--lifetime")
            lifetimeSeconds = std::stoi(argv[i + 1]);
        else if (option == "--cert")
            certPath = argv[i + 1];
        else if (option == "--key")
            keyPath = argv[i + 1];
    }
    try {
        Replies replies(loadTopUps(dataPath));
        const auto tls = serverTls(certPath, keyPath);
        asio::io_context io;
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), port));
        asio::signal_set signals(io, SIGTERM, SIGINT);
        signals.async_wait([&](asio::error_code, int) { io.stop(); });
        asio::steady_timer lifetime(io, std::chrono::seconds(lifetimeSeconds));
        lifetime.async_wait([&](asio::error_code) { io.stop(); });
        acceptLoop(acceptor, replies, tls.get());
        std::cout << "listening on 127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
        io.run();
    } catch (const std::exception& failure) {
        std::cerr << "sample-server: " << failure.what() << std::endl;
        return 1;
    }
    return 0;
}
