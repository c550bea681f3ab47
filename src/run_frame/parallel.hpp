// Work spread over a few threads: f(0) ... f(count - 1), each exactly once,
// on up to `threads` threads (the calling one among them). The callers keep
// what each call gives by its index and take it up in order afterwards, so
// what a run reports does not depend on how many threads did the work.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace run_frame {

// `f` must not throw: it keeps its own error by index.
template <typename F>
void for_each_index(std::size_t count, std::size_t threads, const F& f) {
    // A thread pays off only for a few calls of its own.
    threads = std::min(threads, count / 4);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) f(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) f(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace run_frame
