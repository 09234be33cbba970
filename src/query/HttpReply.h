#pragma once
// Reading the server's reply: status line, header block, and the body by the reply's own framing.
// The reply is refused (a TransferFailure) for a redirect or a status outside 200 to 299.
#include <cstddef>
#include <string>
#include <string_view>

// The most bytes a source hands out at once.
inline constexpr size_t kReceivePiece = 65536;

// Where the reply's bytes come from. The source owns the memory they arrive in, so that no
// caller's buffer can be left under a receive that is still under way when a read fails.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The next bytes, at most kReceivePiece, valid until the next call; none once the peer has
    // closed. Throws on a failure.
    virtual std::string_view readSome() = 0;
};

struct ReplyLimits {
    size_t maxLine = 16384;      // one status or header line
    size_t maxHead = 1 << 20;    // all status and header lines together
    size_t maxBody = 64u << 20;  // the body
};

// The body of an accepted reply, unchanged.
std::string readReplyBody(ByteSource& source, const ReplyLimits& limits = {});
