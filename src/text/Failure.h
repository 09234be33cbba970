#pragma once
// Failures carry the system's own message texts and, apart, the reason: the system's description
// of the error underneath, empty where there is none, and where the message quotes a text the
// PIN may stand in. Whoever catches one shows what() where a person reads it, and reports what()
// with the reason wherever it is logged, its quotes cut only once the PIN is masked.
// TransferFailure tells a failure of the transfer apart, for the one catcher that words a kind
// apart (the TLS handshake names its timeout); the run treats every failure alike but one:
// HeldFileFailure, a result file's update in place that failed, which hands no result over.
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/Messages.h"

// A stretch of a failure's message that quotes the reply or the system's words. It stands in the
// message whole: a report masks the PIN in all of the text first and only then cuts the quote to
// its limit, so that no cut leaves a piece of the PIN behind. One the system gave already cut at
// its end has the start of a PIN hidden there too.
struct Quote {
    size_t at = 0;  // where it starts in the message, and its size there
    size_t size = 0;
    size_t limit = SIZE_MAX;  // the bytes a report shows of it at most
    bool cutAlready = false;
};
// In the order they stand in the message, none inside another.
using Quotes = std::vector<Quote>;

class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message, std::string reason = {}, Quotes quotes = {})
        : std::runtime_error(message), reason_(std::move(reason)), quotes_(std::move(quotes)) {}

    const std::string& reason() const { return reason_; }
    const Quotes& quotes() const { return quotes_; }

  private:
    std::string reason_;
    Quotes quotes_;
};

class TransferFailure : public Failure {
  public:
    using Failure::Failure;
};

// The update of a file that another program holds open failed where it stands: the holder may
// have read some of it in between, whatever the file holds now.
class HeldFileFailure : public Failure {
  public:
    using Failure::Failure;
};

// The message of any failure: an allocation refused anywhere says so as the system words it,
// not as the C++ library names its exception.
inline std::string messageOf(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return message::kOutOfMemory;
    return failure.what();
}

// The reason a failure carries; empty for any other exception.
inline std::string reasonOf(const std::exception& failure) {
    const auto* ours = dynamic_cast<const Failure*>(&failure);
    return ours != nullptr ? ours->reason() : std::string();
}

// The quotes a failure's message holds, moved on by `shift` bytes, where a report puts text
// before the message; none for any other exception.
inline Quotes quotesOf(const std::exception& failure, size_t shift = 0) {
    const auto* ours = dynamic_cast<const Failure*>(&failure);
    Quotes quotes = ours != nullptr ? ours->quotes() : Quotes();
    for (Quote& quote : quotes) quote.at += shift;
    return quotes;
}
