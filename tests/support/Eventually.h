#pragma once
// Waiting for what a test cannot be told of directly (another process's file, its pause, a
// request reaching the server): polled until it holds. The limit only guards against an event
// that never comes; nothing is proven by waiting it out.
#include <chrono>
#include <functional>
#include <thread>

// Whether the condition came to hold within the limit.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
