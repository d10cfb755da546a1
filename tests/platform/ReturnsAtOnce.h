// ReturnsAtOnce: whether a call that must never block (a FIFO, a pipe, a
// device opened as a file) returns quickly; a call that hangs ends the whole
// test program instead of hanging it.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace platform_test {

// Runs fn on a thread; ends the program when fn has not returned within
// `hang`. True when it took under `quick`.
inline bool ReturnsAtOnce(const std::function<void()>& fn, std::chrono::milliseconds quick,
                          std::chrono::milliseconds hang)
{
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    const auto start = std::chrono::steady_clock::now();
    std::thread worker(std::move(task));
    if (done.wait_for(hang) != std::future_status::ready) {
        std::fprintf(stderr, "HANG: the call did not return\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
    worker.join();
    return std::chrono::steady_clock::now() - start < quick;
}

}  // namespace platform_test
