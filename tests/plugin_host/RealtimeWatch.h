#pragma once

// Counts heap allocations (operator new and malloc) and mutex locks made by the current thread
// while a RealtimeWatch is alive on it, to prove that the audio path does neither.

#include <cstdint>

namespace quorvelle::test {

class RealtimeWatch {
public:
    RealtimeWatch();
    ~RealtimeWatch();
    RealtimeWatch(const RealtimeWatch&) = delete;
    RealtimeWatch& operator=(const RealtimeWatch&) = delete;

    int64_t allocations() const;
    int64_t locks() const;
};

}  // namespace quorvelle::test
