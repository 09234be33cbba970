#include "query/DnsNameMatch.h"

#include "text/AsciiText.h"

bool dnsNameMatches(std::string_view certificateName, std::string_view host) {
    if (certificateName.substr(0, 2) != "*.") return equalsIgnoringCase(certificateName, host);
    const std::string_view domain = certificateName.substr(1);
    // "*.com" would stand for a whole top-level domain.
    if (domain.find('.', 1) == std::string_view::npos) return false;
    // For "*.a.com" the domain is ".a.com": "x.a.com" matches, "x.y.a.com" does not.
    const size_t dot = host.find('.');
    return dot != 0 && dot != std::string_view::npos &&
           equalsIgnoringCase(host.substr(dot), domain);
}
