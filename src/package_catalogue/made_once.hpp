// A part of the catalogue made at its first use, once, whichever thread asks
// first. Not std::call_once: in the MinGW build, once a make has thrown
// through call_once, the next one that throws never returns (a catalogue of
// a file that is no package throws so). Here a make that throws leaves the
// part unmade and no lock held, and a later question tries again.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace package_catalogue {

template <typename T>
class MadeOnce {
public:
    MadeOnce() = default;
    MadeOnce(const MadeOnce&) = delete;
    MadeOnce& operator=(const MadeOnce&) = delete;

    // The part, made as T(args...) at the first call.
    template <typename... Args>
    const T& get(Args&&... args) const {
        if (!made_.load(std::memory_order_acquire)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!value_) {
                value_.emplace(std::forward<Args>(args)...);
                made_.store(true, std::memory_order_release);
            }
        }
        return *value_;
    }

private:
    mutable std::atomic<bool> made_{false};
    mutable std::mutex mutex_;
    mutable std::optional<T> value_;
};

}  // namespace package_catalogue
