#include "query/HttpClient.h"

#include <optional>

#include "platform/CodePage.h"
#include "query/HttpRequest.h"
#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

std::optional<unsigned short> portNumber(const std::string& text) {
    if (text.empty()) return 80;
    return parseNumber<unsigned short>(text);
}

}  // namespace

HttpClient::HttpClient(Connect connect, const ReplyLimits& limits)
    : connect_(std::move(connect)), limits_(limits) {}
HttpClient::~HttpClient() = default;

void HttpClient::DisconnectSocket() {
    connection_.reset();
}

std::string HttpClient::Get(const std::string& url) {
    DisconnectSocket();
    const RequestTarget request = splitUrl(url, CodePage::system());
    const auto port = portNumber(request.port);
    if (!port) throw TransferFailure(message::notAValidInteger(request.port));
    connection_ = connect_({request.host, *port, request.tls, request.tls ? extraCaFile_ : ""});
    connection_->send(requestHead(request));
    return readReplyBody(*connection_, limits_);
}
