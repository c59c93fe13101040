#pragma once

// The index strip of the fixtures' frames (tools/make-fixtures) as the screen shows it: found once
// a movie plays, then read off the display every 2 ms from a thread of its own, one entry per
// change of what it reads (an index; nothing for a picture whose strip does not read, as when two
// pictures meet in one read), with the instant it was read.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// Thread: any (locks inside). The reading thread runs from construction to destruction.
class ScreenWatch {
public:
    // `at` is the middle of the first reading that read it. A reading is late by however long
    // the thread waited to run, so whether something was still on screen at an instant is told
    // by `lastReadAt`: when the last reading that still read it began (CLOCK_MONOTONIC both).
    struct Seen {
        std::chrono::steady_clock::time_point at;
        std::optional<uint32_t> index;
        std::chrono::steady_clock::time_point lastReadAt;
    };

    // The search gives up after `searchSeconds`; the last screen it looked at then goes to
    // `screenFile` (PPM), unless it is empty.
    explicit ScreenWatch(double searchSeconds, std::string screenFile = {});
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // Whether the search for the strip has ended, and whether it found it.
    bool searched() const { return searched_; }
    bool found() const { return found_; }
    std::vector<Seen> seen() const;

private:
    void run();

    const double searchSeconds_;    // immutable after construction
    const std::string screenFile_;  // immutable after construction
    std::atomic<bool> stop_{false};
    std::atomic<bool> searched_{false};
    std::atomic<bool> found_{false};
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace qv::test
