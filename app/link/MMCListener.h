#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace qv {

// The application's MIDI input: Machine Control commands and MIDI Time Code from the DAW,
// turned into four events. The model creates one, last in its constructor, and keeps it for
// its lifetime. Construction never fails: without a MIDI port the listener stays silent.
// Thread: constructed and destroyed on the main thread; the callbacks run on the MIDI input
// thread; sessionPullDown is shared under its own lock.
class MMCListener {
public:
    struct Callbacks {
        // A locate target, session seconds.
        std::function<void(double seconds)> onLocate;
        // Published rate, time code in seconds, host time (ns) that time code belongs to.
        std::function<void(double rate, double seconds, uint64_t hostNs)> onRateUpdate;
        // +1 fast forward, -1 rewind.
        std::function<void(int direction)> onWind;
        // Stop, play or deferred play ended a wind.
        std::function<void()> onWindEnd;
    };

    explicit MMCListener(Callbacks callbacks);
    ~MMCListener();
    MMCListener(const MMCListener&) = delete;
    MMCListener& operator=(const MMCListener&) = delete;

    // Pull-down of the session's timecode convention: time code rates × 1000/1001 when true.
    void setSessionPullDown(bool pullDown);
    bool sessionPullDown() const;

private:
    Callbacks callbacks_;
    mutable std::mutex pullDownMutex_;
    bool sessionPullDown_ = false;  // guarded by pullDownMutex_
};

}  // namespace qv
