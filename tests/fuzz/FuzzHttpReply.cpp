// The reply reader fed raw bytes in pieces: a body or a TransferFailure, never anything else, and
// never more body than the limit.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "query/HttpReply.h"
#include "text/Failure.h"

namespace {

class Pieces : public ByteSource {
  public:
    Pieces(const uint8_t* data, size_t size, size_t piece)
        : data_(reinterpret_cast<const char*>(data)), size_(size), piece_(piece) {}
    std::string_view readSome() override {
        const std::string_view piece(data_ + at_, std::min(piece_, size_ - at_));
        at_ += piece.size();
        return piece;
    }

  private:
    const char* data_;
    size_t size_;
    size_t piece_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const ReplyLimits limits{512, 4096, 8192};
    Pieces source(data + 1, size - 1, data[0] % 16 + 1);
    try {
        if (readReplyBody(source, limits).size() > limits.maxBody) std::abort();
    } catch (const TransferFailure&) {
    }
    return 0;
}
