#pragma once
// The time a piece of work may take, counted from its start. The work checks it between its
// steps; a check past the time fails with "<work> took longer than N s".
#include <chrono>
#include <string>

#include "text/Failure.h"

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts now; `what` names the work in the failure: "<what> took longer than N s".
    Deadline(std::chrono::seconds limit, std::string what)
        : end_(Clock::now() + limit), limit_(limit), what_(std::move(what)) {}

    // Fails once the time is up, the instant it starts included for a limit of 0.
    void check() const {
        if (Clock::now() >= end_) {
            throw Failure(what_ + " took longer than " + std::to_string(limit_.count()) + " s");
        }
    }

  private:
    Clock::time_point end_;
    std::chrono::seconds limit_;
    std::string what_;
};
