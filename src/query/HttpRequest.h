#pragma once
// What goes to the server: the URL taken apart, and the exact bytes of the request head.
#include <string>
#include <string_view>

#include "platform/CodePage.h"

struct RequestTarget {
    bool tls = false;    // the URL's scheme is "https", in any letter case
    std::string host;    // as written in the URL; "LOCALHOST" is left for the connection to map
    std::string port;    // the port text as written; empty means 80
    std::string target;  // path and query, as they go into the request line
};

// The one resource the server serves; the request asks for it whatever the URL's path says.
inline constexpr std::string_view kRequestPath = "/crm/addcash.jsp";

// Backslashes become slashes (not a double-byte character's second byte); the scheme is what
// stands before the first "://"; the authority ends at
// the first "/", loses everything up to its first "@", and splits at its first ":"; the target is
// the resource's path and the query, from the URL's first "?" up to a "#". Control bytes are
// percent-encoded so that no value can split the request line; every other byte goes out as it
// stands.
RequestTarget splitUrl(std::string_view url, const CodePage& codePage);

// The request head: the request line and four headers in a fixed order, each ended by CR LF,
// then the empty line.
std::string requestHead(const RequestTarget& request);
