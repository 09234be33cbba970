/*
 * Checks readReplyBody, which pulls bytes from a ByteSource, parses status line and headers, and
 * returns the body or throws TransferFailure. The table of replies runs through one parameterised
 * test at several piece sizes, so the result may not depend on where the network splits the bytes.
 * Two further tests check how far the reader goes into the source and where the head and body
 * limits cut in.
 */
#include "query/HttpReply.h"

#include <gtest/gtest.h>

#include <optional>

#include "text/Failure.h"

namespace {

// Hands out the reply in pieces of a given size, as a slow network would.
class PieceSource : public ByteSource {
  public:
    PieceSource(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    std::string_view readSome() override {
        // At the end at_ equals the size, which substr accepts, giving an empty view that stands
        // for the closed connection. The view points into bytes_, so it holds only while this
        // source lives.
        const std::string_view piece =
            std::string_view(bytes_).substr(at_, std::min(piece_, kReceivePiece));
        at_ += piece.size();
        return piece;
    }
    // Counts the bytes handed out, which may be more than the reader used from the last piece.
    size_t consumed() const { return at_; }

  private:
    std::string bytes_;
    size_t piece_;
    size_t at_ = 0;
};

// An empty body is still an accepted reply, as with status 204 or a length of 0; only a missing
// one means refusal.
struct ReplyCase {
    const char* name;
    std::string reply;
    std::optional<std::string> body;  // nothing: the reply is refused
};

// GoogleTest finds this by argument-dependent lookup and prints the case's short name in place of
// the struct's contents.
void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplyRules : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyRules, GiveTheBodyOrRefuse) {
    // Single bytes split every CR LF and every number; at 1 << 20 the source's cap, kReceivePiece,
    // sets the piece size instead.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        // A fresh source for each size, since reading moves its position forward for good.
        PieceSource source(GetParam().reply, piece);
        if (GetParam().body) {
            EXPECT_EQ(readReplyBody(source), *GetParam().body) << "pieces of " << piece;
        } else {
            EXPECT_THROW(readReplyBody(source), TransferFailure) << "pieces of " << piece;
        }
    }
}

// One character more than 16384, the line limit that BoundHeadAndBody also passes.
const std::string kLongLine(16385, 'x');

// An early close is accepted for a Content-Length body but refused inside a chunk. Content-Length
// takes precedence over chunked: with length 3 the body is the raw 2 CR LF. A negative length
// counts as none, while a length or chunk size too large for 64 bits is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyRules,
    testing::Values(
        ReplyCase{"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more",
                  "hello"},
        ReplyCase{"LfOnlyAndAnyCase", "HTTP/1.0 200 OK\ncontent-LENGTH: 2\n\nhi", "hi"},
        ReplyCase{"EarlyCloseEndsALengthBody", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort",
                  "short"},
        ReplyCase{"UntilClose", "HTTP/1.1 200 OK\r\n\r\nall\r\nof it", "all\r\nof it"},
        ReplyCase{"NegativeLengthReadsUntilClose",
                  "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nab", "ab"},
        ReplyCase{"LengthZeroIsNoBody", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nignored", ""},
        ReplyCase{"Chunked",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7 ext\r\n, "
                  "world\r\n0\r\n\r\n"
                  "after",
                  "hello, world"},
        ReplyCase{"ChunkSizeNotHexEndsTheBody",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\nzz\r\n\r\n",
                  "ab"},
        ReplyCase{"ChunkedWinsOnlyInLowerCase",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n2\r\nab", "2\r\nab"},
        ReplyCase{
            "LengthBeforeChunked",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n2\r\nab",
            "2\r\n"},
        ReplyCase{"ContinueSkipped",
                  "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 "
                  "OK\r\nContent-Length: 2\r\n\r\nok",
                  "ok"},
        ReplyCase{"NoContentHasNoBody", "HTTP/1.1 204 No Content\r\n\r\nxyz", ""},
        ReplyCase{"OtherSuccess", "HTTP/1.1 299 Fine\r\nContent-Length: 1\r\n\r\nz", "z"},
        ReplyCase{"Redirect", "HTTP/1.1 302 Found\r\nLocation: /crm/addcash.jsp\r\n\r\n",
                  std::nullopt},
        ReplyCase{"RedirectWithoutLocation", "HTTP/1.1 301 Moved\r\nContent-Length: 0\r\n\r\n",
                  std::nullopt},
        ReplyCase{"SuccessWithLocation",
                  "HTTP/1.1 200 OK\r\nlocation: x\r\nContent-Length: 1\r\n\r\nz", std::nullopt},
        ReplyCase{"NotModified", "HTTP/1.1 304 Not Modified\r\n\r\n", std::nullopt},
        ReplyCase{"Unauthorized", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
                  std::nullopt},
        ReplyCase{"ServerError", "HTTP/1.1 500 Oops\r\n\r\n", std::nullopt},
        ReplyCase{"NoStatusCode", "HTTP/1.1\r\n\r\n", std::nullopt},
        ReplyCase{"StatusNotANumber", "HTTP/1.1 OK 200\r\n\r\n", std::nullopt},
        ReplyCase{"ClosedInStatusLine", "HTTP/1.1 20", std::nullopt},
        ReplyCase{"ClosedInHeaders", "HTTP/1.1 200 OK\r\nContent-Len", std::nullopt},
        ReplyCase{"NothingAtAll", "", std::nullopt},
        ReplyCase{"HeaderLineTooLong", "HTTP/1.1 200 OK\r\nX: " + kLongLine + "\r\n\r\nbody",
                  std::nullopt},
        ReplyCase{"ChunkedClosedEarly",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", std::nullopt},
        ReplyCase{"HugeChunk",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\nab",
                  std::nullopt},
        ReplyCase{"HugeLength",
                  "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nab",
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyRules, ReadNoFurtherThanALengthBody) {
    // One byte at a time makes consumed() exact: the head takes 38 bytes and the body 2, so 40
    // suffice and the megabyte behind them must stay unread.
    PieceSource source("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" + std::string(1 << 20, 'z'),
                       1);
    EXPECT_EQ(readReplyBody(source), "ok");
    EXPECT_LT(source.consumed(), 100u);
}

TEST(ReplyRules, BoundHeadAndBody) {
    const ReplyLimits limits{16384, 1000, 10};
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    // 100 lines of 22 bytes make 2200, over the head limit of 1000, though no single line comes
    // near 16384.
    for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler: 0123456789\r\n";
    PieceSource headers(manyHeaders + "\r\n", 4096);
    EXPECT_THROW(readReplyBody(headers, limits), TransferFailure);
    PieceSource endless("HTTP/1.1 200 OK\r\n\r\n" + std::string(100, 'z'), 4096);
    EXPECT_THROW(readReplyBody(endless, limits), TransferFailure);
    // Exactly 10 bytes: the body limit itself is still allowed.
    PieceSource fits("HTTP/1.1 200 OK\r\n\r\n0123456789", 3);
    EXPECT_EQ(readReplyBody(fits, limits), "0123456789");
}

}  // namespace
