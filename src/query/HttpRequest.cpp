#include "query/HttpRequest.h"

#include "text/AsciiText.h"

namespace {

std::string withSlashes(std::string_view url, const CodePage& codePage) {
    std::string result(url);
    for (size_t i = 0; i < result.size(); ++i) {
        // The byte after a lead byte belongs to the same character, so it is skipped even when its
        // value is that of a backslash.
        if (codePage.isLeadByte(static_cast<unsigned char>(result[i]))) {
            ++i;
        } else if (result[i] == '\\') {
            result[i] = '/';
        }
    }
    return result;
}

}  // namespace

RequestTarget splitUrl(std::string_view url, const CodePage& codePage) {
    // The views below point into this string, so the result copies them into strings of its own.
    const std::string text = withSlashes(url, codePage);
    std::string_view rest = text;
    bool tls = false;
    if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        tls = equalsIgnoringCase(rest.substr(0, scheme), "https");
        rest.remove_prefix(scheme + 3);
    }
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (const size_t at = authority.find('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const size_t colon = authority.find(':');
    const size_t question = text.find('?');
    std::string_view query;
    if (question != std::string::npos) {
        query = std::string_view(text).substr(question);
        query = query.substr(0, query.find('#'));
    }
    return {tls, std::string(authority.substr(0, colon)),
            colon == std::string_view::npos ? "" : std::string(authority.substr(colon + 1)),
            percentEncodeControls(std::string(kRequestPath) + std::string(query))};
}

std::string requestHead(const RequestTarget& request) {
    // Port 80 is left out of the Host line; 8080 gives "Host: h:8080".
    const bool defaultPort = request.port.empty() || request.port == "80";
    std::string head = "GET " + request.target + " HTTP/1.1\r\n";
    head += "Content-Type: text/html\r\n";
    head += "Host: " + request.host + (defaultPort ? "" : ":" + request.port) + "\r\n";
    head += "Accept: text/html, */*\r\n";
    head += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    head += "\r\n";
    return head;
}
