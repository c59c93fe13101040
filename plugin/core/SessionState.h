#pragma once

// The session data with its lock and the saved-state rules: writing, reading with the commit
// rules, and keeping an unreadable chunk byte for byte.
//
// A chunk written by a later version of the plug-in is kept raw until a waveform is stored, so
// an older plug-in never destroys a newer session's data. A too-short, foreign or older chunk is
// kept raw only until the first change: saving right after loading still hands the host the
// bytes it gave, but a change always gets saved, so a session never silently stops saving. A
// readable chunk that holds more than the plug-in keeps is loaded within the limits and kept raw
// the same way.
//
// Thread: any (locks inside). Never called from the audio thread.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/core/SessionData.h"
#include "plugin/core/StateChunk.h"

namespace quorvelle {

class SessionState {
public:
    struct LoadOutcome {
        statechunk::Header header = statechunk::Header::empty;
        bool segmentsReplaced = false;
        bool reelsReplaced = false;
        bool bandsKept = false;
        bool viewHeld = false;
        bool liteHeld = false;
        bool timecodeHeld = false;
        // What the reading left out or changed, for the log.
        std::vector<std::string> notes;
    };

    std::vector<uint8_t> save() const;
    LoadOutcome load(const void* bytes, size_t size);

    // Runs fn(SessionData&) under the lock.
    template <typename Fn>
    decltype(auto) withData(Fn&& fn) {
        std::lock_guard lock(dataMutex_);
        return fn(data_);
    }
    template <typename Fn>
    decltype(auto) withData(Fn&& fn) const {
        std::lock_guard lock(dataMutex_);
        return fn(data_);
    }

    // Runs fn(SessionData&) under the lock; when it answers true (it changed the data), the raw
    // chunk is dropped in the same locked step, whatever version wrote it.
    template <typename Fn>
    bool changeDroppingRaw(Fn&& fn) {
        std::lock_guard lock(dataMutex_);
        if (!fn(data_)) return false;
        rawState_.clear();
        rawIsNewer_ = false;
        return true;
    }

    // A message changed the session data. Returns true when this dropped the raw bytes of an
    // unreadable (not newer) chunk, so the caller can say so in the log.
    bool noteChanged();

    // A stored waveform segment replaces any raw chunk, newer ones included.
    void clearRawState();

    bool holdsRawState() const;

private:
    mutable std::mutex dataMutex_;
    // guarded by dataMutex_
    SessionData data_;
    std::vector<uint8_t> rawState_;
    bool rawIsNewer_ = false;
};

}  // namespace quorvelle
