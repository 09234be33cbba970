#pragma once
// The time a piece of work may take, counted from its start. The work checks it between its
// steps; a check past the time fails with message::tookLongerThan.
#include <chrono>
#include <string>

#include "text/Failure.h"
#include "text/Messages.h"

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts now; `what` names the work in the failure.
    Deadline(std::chrono::seconds limit, std::string what)
        : end_(Clock::now() + limit), limit_(limit), what_(std::move(what)) {}

    // Fails once the time is up, the instant it starts included for a limit of 0.
    void check() const {
        if (Clock::now() >= end_) {
            throw Failure(message::tookLongerThan(what_, limit_.count()));
        }
    }

  private:
    Clock::time_point end_;
    std::chrono::seconds limit_;
    std::string what_;
};
