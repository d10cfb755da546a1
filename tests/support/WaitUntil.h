// WaitUntil: polls a condition until it holds or a time limit passes, for
// tests that wait on another thread or process without a signal to wait on.
#pragma once

#include <chrono>
#include <thread>

// Checks `condition` at once and then every `pollMs` until it returns true or
// `timeoutMs` have passed. Returns the condition's last value, so a test writes
// ASSERT_TRUE(WaitUntil([&] { return ...; })) and a timeout fails the test.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 10000, int pollMs = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}
