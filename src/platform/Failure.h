#pragma once
// Failures carry the system's own message texts and, apart, the reason: the system's description
// of the error underneath, empty where there is none. Whoever catches one shows what() where a
// person reads it, and reports what() with the reason wherever it is logged. TransferFailure and
// XmlFailure tell where a failure came from, for the one catcher that words a kind apart (the TLS
// handshake names its timeout); the run treats every failure alike.
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/Messages.h"

class Failure : public std::runtime_error {
  public:
    explicit Failure(const std::string& message, std::string reason = {})
        : std::runtime_error(message), reason_(std::move(reason)) {}

    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

class TransferFailure : public Failure {
  public:
    using Failure::Failure;
};

class XmlFailure : public Failure {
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
