#pragma once

// The processor's side of the conversation with the application: what it does with each line
// that arrives, the learn state that it reports and the learn requests that it starts or stops,
// and the 33 ms timer duties (stop trace, heartbeat position, session frame rate, replay of the
// session data to every connection that has just become established).
//
// Thread: handleMessage() and connectionEstablished() on a link reader thread (two may run at
// once, one per connection); connectionLost() on any thread; chunkLoaded() on the host's thread;
// everything else on the message thread. Work for the message thread goes through
// Hooks::postToMessageThread, which drops it once the owner is gone. The session data is only
// touched under the SessionState's lock; the learn and replay flags are atomics.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/InstanceNameRule.h"
#include "plugin/core/InstanceNames.h"
#include "plugin/core/LinkOutbound.h"
#include "plugin/core/SegmentLimits.h"
#include "plugin/core/SessionData.h"
#include "plugin/core/SessionState.h"
#include "plugin/core/TransportTracker.h"

namespace quorvelle {

class LinkConversation {
public:
    struct Hooks {
        // Runs the task later on the message thread, or never once the owner is gone.
        std::function<void(std::function<void()>)> postToMessageThread;
        // Tells the host that the saved state changed (message thread).
        std::function<void()> tellHost;
        // A message changed the session data (any thread), so a chunk held raw may give way.
        std::function<void()> sessionChanged;
        // Thread: a reader thread. 0 turns the silent-block noise off.
        std::function<void(float)> setNoiseLevel;
        std::function<void(const std::string&)> log;
        // The steady clock of the transport tracker's block records.
        std::function<int64_t()> nowNs;
        // Where names for instances without a host track name are claimed; the process's
        // registry when none is given.
        InstanceNames* instanceNames = nullptr;
    };

    enum LearnState : int32_t { learnIdle = 0, learnScanning = 1, learnReady = 2 };

    struct ReplayFlags {
        std::atomic<bool> segments{false}, bands{false}, view{false}, lite{false},
            timecode{false}, reels{false};
    };

    static constexpr size_t kMaxSegments = limits::kMaxSegments;
    static constexpr size_t kCachePieceSamples = limits::kCachePieceSamples;
    static constexpr size_t kCachePieceBytes = limits::kCachePieceBytes;
    static constexpr size_t kMaxStoredSamples = limits::kMaxSegmentSamples;
    static constexpr int64_t kHeartbeatAfterNs = 500'000'000;
    static constexpr int64_t kStillPlayingNs = 2'000'000'000;

    static constexpr const char* kStoreRefusedText =
        "Waveform not kept - this session already holds 64 segments";
    // The window says it with the host's name (editorStatus).
    static constexpr const char* kSelectionErrorText = "Select a range in your DAW, then Learn";
    static constexpr const char* kLearnFailedText = "Learn failed - open Quorvelle for details";

    LinkConversation(LinkOutbound& link, TransportTracker& tracker, SessionState& session,
                     Hooks hooks);
    ~LinkConversation();
    LinkConversation(const LinkConversation&) = delete;
    LinkConversation& operator=(const LinkConversation&) = delete;

    // Thread: a link reader thread.
    void handleMessage(const std::string& line);
    void connectionEstablished();
    // Thread: any.
    void connectionLost();
    // Thread: host. A readable chunk was loaded.
    void chunkLoaded(const SessionState::LoadOutcome& outcome);

    // Thread: message.
    void timerTick();
    void startSelectionLearn();
    void startRemoteLearn(double startSeconds, double endSeconds);
    void stopLearn();
    void clearWaveform();
    // The host's name of the track. Until the host gives one, each timer tick makes sure the
    // instance announces the name kept in its saved state, or a new "Quorvelle N" that it then
    // keeps there.
    void setTrackName(const std::string& name);
    // The user's new name for the instance that announced `track` with a name of its own: kept
    // in its saved state and announced. Ignored for another track, for an instance that its
    // host names, for a name that the console's own rule refuses (qv::instancename::judge: longer
    // than kMaxInstanceName characters, or not read back as typed) and for another live
    // instance's name.
    void renameInstance(const std::string& track, const std::string& name);
    static constexpr size_t kMaxInstanceName = qv::instancename::kMaxCharacters;

    // Thread: message. The text of a failed selection learn / of a refused waveform while it is
    // at most maxAgeMs old; empty otherwise.
    std::string recentSelectionLearnError(int64_t maxAgeMs) const;
    std::string recentStoreRefusal(int64_t maxAgeMs) const;

    // Thread: any.
    int32_t learnState() const { return learnState_.load(); }
    const ReplayFlags& replayFlags() const { return replay_; }
    std::string trackName() const;
    size_t segmentCount() const;

    // The "cache" lines of one segment: pieces of at most kCachePieceSamples (and
    // kCachePieceBytes of sample text), each starting piece-offset / 100 s after the segment's
    // start.
    static std::vector<std::string> cacheLines(const WaveformSegment& segment);
    // Where each piece begins; its size is the segment's count toward kMaxSegments.
    static std::vector<size_t> pieceOffsets(const std::vector<float>& samples) {
        return limits::pieceOffsets(samples);
    }

private:
    void storeWaveform(const std::string& line);
    void applyBandSettings(const std::string& line);
    void applyViewState(const std::string& line);
    void applyTimecodeSettings(const std::string& line);
    void applyLiteSettings(const std::string& line);
    void applyAntiSleep(const std::string& line);
    void applyReels(const std::string& line);

    void beginLearn(const std::string& command, bool selection);
    void offlineDone();
    void learnStarted();
    void learnEnded();
    void offlineError(const std::string& reason);
    void lostOnMessageThread();

    void sendStopTrace();
    void sendHeartbeat();
    void sendSessionRate();
    void replay();
    void announceInstanceName();
    void announce(const std::string& name);
    InstanceNames& names() const;

    void post(std::function<void()> task);
    void changed(bool tellHost);
    int64_t nowMs() const;

    LinkOutbound& link_;
    TransportTracker& tracker_;
    SessionState& session_;
    const Hooks hooks_;  // immutable after construction

    std::atomic<int32_t> learnState_{learnIdle};
    std::atomic<bool> waveformSinceLearnStart_{false};
    std::atomic<bool> selectionLearn_{false};
    ReplayFlags replay_;

    mutable std::mutex noticeMutex_;
    std::string learnError_;  // guarded by noticeMutex_
    std::atomic<int64_t> learnErrorTimeMs_{0};
    std::atomic<int64_t> storeRefusedTimeMs_{0};

    mutable std::mutex trackMutex_;
    std::string trackName_;  // guarded by trackMutex_: the name last announced
    std::atomic<bool> hostNamed_{false};
    // Message thread only: the name held in the registry, empty when none.
    std::string claimedName_;

    // Set by the timer, reset to -1 (none) by every new connection.
    std::atomic<int32_t> lastSentFrameRateCode_{-1};
};

}  // namespace quorvelle
