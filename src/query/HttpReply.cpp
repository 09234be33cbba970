#include "query/HttpReply.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/AsciiText.h"
#include "text/Failure.h"
#include "text/Messages.h"

namespace {

struct Head {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name wins when it is repeated; null when there is none. The pointer
    // is into the Head and must not outlive it.
    const std::string* header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (equalsIgnoringCase(key, name)) return &value;
        }
        return nullptr;
    }
};

// The second blank-separated word of the status line.
std::optional<int> statusCode(std::string_view line) {
    // In "HTTP/1.1 200 OK" the gap is at 8 and the word starts at 9, giving "200". A search that
    // finds nothing passes npos on to the next one, and the test for it must precede substr, which
    // throws on such a start.
    const size_t first = line.find_first_not_of(' ');
    const size_t gap = line.find(' ', first);
    const size_t start = line.find_first_not_of(' ', gap);
    if (first == std::string_view::npos || start == std::string_view::npos) return std::nullopt;
    const std::string_view word = line.substr(start, line.find(' ', start) - start);
    if (word.front() == '-' || word.front() == '+') return std::nullopt;
    return parseNumber<int>(word);
}

class ReplyReader {
  public:
    ReplyReader(ByteSource& source, const ReplyLimits& limits) : source_(source), limits_(limits) {}

    std::string body() {
        Head head = readHead();
        while (head.status == 100) head = readHead();
        const bool redirect = (head.status >= 300 && head.status <= 399 && head.status != 304) ||
                              head.header("Location") != nullptr;
        if (redirect) throw TransferFailure(message::kRedirectsNotFollowed);
        if (head.status < 200 || head.status > 299) {
            throw TransferFailure(message::httpStatus(head.status));
        }
        if (head.status == 204) return {};
        const std::optional<long long> length = contentLength(head);
        if (length && *length >= 1) return exactly(static_cast<unsigned long long>(*length));
        const std::string* encoding = head.header("Transfer-Encoding");
        if (encoding != nullptr && encoding->find("chunked") != std::string::npos) return chunked();
        if (!length || *length < 0) return untilClosed();
        return {};
    }

  private:
    static std::optional<long long> contentLength(const Head& head) {
        const std::string* value = head.header("Content-Length");
        if (value == nullptr) return std::nullopt;
        const std::string_view digits = *value;
        // A number too long for its type is still a number, and a large one.
        if (isDigits(digits) && !parseNumber<long long>(digits)) {
            // Twenty nines do not fit a long long; as its maximum they exceed the body limit in
            // exactly(), where an absent value would have meant reading until the peer closes.
            return std::numeric_limits<long long>::max();
        }
        return parseNumber<long long>(digits);
    }

    std::optional<std::string> headLine() {
        auto text = line();
        if (text) headBytes_ += text->size() + 1;
        if (headBytes_ > limits_.maxHead) throw TransferFailure(message::kReplyHeadTooLong);
        return text;
    }

    Head readHead() {
        const auto statusLine = headLine();
        if (!statusLine) throw TransferFailure(message::kConnectionClosed);
        const auto status = statusCode(*statusLine);
        if (!status) throw TransferFailure(message::kInvalidStatusLine);
        Head head{*status, {}};
        for (;;) {
            const auto headerLine = headLine();
            if (!headerLine) throw TransferFailure(message::kConnectionClosed);
            if (headerLine->empty()) return head;
            const size_t colon = headerLine->find(':');
            if (colon == std::string::npos) continue;
            head.headers.emplace_back(trimBlanks(std::string_view(*headerLine).substr(0, colon)),
                                      trimBlanks(std::string_view(*headerLine).substr(colon + 1)));
        }
    }

    // One line up to its LF, a CR before the LF dropped; nothing when the peer closed first. HTTP's
    // own framing, read from a stream: a lone CR ends no line here, unlike in the text files.
    std::optional<std::string> line() {
        // Counts the bytes already looked through from start_, not from the buffer's beginning,
        // because fill() shifts the buffer and sets start_ to 0. Each pass then searches new bytes
        // only.
        size_t searched = 0;
        for (;;) {
            const size_t lf = buffer_.find('\n', start_ + searched);
            if (lf != std::string::npos) {
                std::string text = buffer_.substr(start_, lf - start_);
                if (!text.empty() && text.back() == '\r') text.pop_back();
                start_ = lf + 1;
                if (text.size() > limits_.maxLine) throw TransferFailure(message::kLineTooLong);
                return text;
            }
            searched = buffered();
            // The extra byte may be the CR of a line whose LF has yet to arrive: with a limit of
            // 16384, 16385 waiting bytes may still become a valid line, 16386 may not.
            if (searched > limits_.maxLine + 1) throw TransferFailure(message::kLineTooLong);
            if (!fill()) return std::nullopt;
        }
    }

    std::string exactly(unsigned long long length) {
        // Must come before reserve, so that a length announced by the server cannot claim more
        // memory than the limit.
        if (length > limits_.maxBody) throw TransferFailure(message::kReplyBodyTooLong);
        std::string body;
        body.reserve(static_cast<size_t>(length));
        takeInto(body, static_cast<size_t>(length));
        while (body.size() < length && fill())
            takeInto(body, static_cast<size_t>(length) - body.size());
        return body;
    }

    std::string chunked() {
        std::string body;
        for (;;) {
            const auto sizeLine = line();
            if (!sizeLine) throw TransferFailure(message::kConnectionClosed);
            const std::string_view word =
                std::string_view(*sizeLine).substr(0, sizeLine->find_first_of(" \t"));
            // The size is hexadecimal: "1A" is 26. One too large for size_t becomes the limit plus
            // one, which the next test refuses.
            const size_t size = !isDigits(word, 16)
                                    ? 0
                                    : parseNumber<size_t>(word, 16).value_or(limits_.maxBody + 1);
            // Subtracting avoids a sum that could wrap; this same test keeps body.size() within
            // maxBody, so the difference cannot wrap either.
            if (size > limits_.maxBody - body.size())
                throw TransferFailure(message::kReplyBodyTooLong);
            if (size == 0) {
                if (!line()) throw TransferFailure(message::kConnectionClosed);
                return body;
            }
            const std::string chunk = exactly(size);
            // The data is followed by a line end of its own, which line() consumes so that the
            // next pass starts at a size line.
            if (chunk.size() < size || !line()) throw TransferFailure(message::kConnectionClosed);
            body += chunk;
        }
    }

    std::string untilClosed() {
        std::string body;
        do {
            // Tested before the bytes are taken, and on the first pass before any read, since the
            // buffer may already hold body bytes that came with the head.
            if (body.size() + buffered() > limits_.maxBody)
                throw TransferFailure(message::kReplyBodyTooLong);
            takeInto(body, buffered());
        } while (fill());
        return body;
    }

    size_t buffered() const { return buffer_.size() - start_; }

    void takeInto(std::string& body, size_t count) {
        count = std::min(count, buffered());
        body.append(buffer_, start_, count);
        start_ += count;
    }

    bool fill() {
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        const std::string_view got = source_.readSome();
        buffer_.append(got);
        return !got.empty();
    }

    ByteSource& source_;
    const ReplyLimits& limits_;
    std::string buffer_;
    size_t start_ = 0;
    // Not reset between heads, so interim 100 replies and the final head share one limit.
    size_t headBytes_ = 0;
};

}  // namespace

std::string readReplyBody(ByteSource& source, const ReplyLimits& limits) {
    return ReplyReader(source, limits).body();
}
