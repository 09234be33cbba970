#pragma once
// Reading the server's reply: status line, header block, and the body by the reply's own framing.
// The reply is refused (a TransferFailure) for a redirect or a status outside 200 to 299.
#include <cstddef>
#include <string>

// Where the reply's bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 when the peer has closed. Throws on a failure.
    virtual size_t readSome(char* buffer, size_t size) = 0;
};

struct ReplyLimits {
    size_t maxLine = 16384;      // one status or header line
    size_t maxHead = 1 << 20;    // all status and header lines together
    size_t maxBody = 64u << 20;  // the body
};

// The body of an accepted reply, unchanged.
std::string readReplyBody(ByteSource& source, const ReplyLimits& limits = {});
