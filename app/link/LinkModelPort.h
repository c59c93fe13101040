#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/link/SessionRecords.h"

namespace qv {

// What the plug-in link calls on the application model. The model implements it; the link
// holds it by pointer and calls it only from tasks on the MainExecutor.
// Host times are monotonic nanoseconds of the link's HostClock.
// Thread: main.
class LinkModelPort {
public:
    virtual ~LinkModelPort() = default;

    // Connections, from the server.
    // A connection was accepted: the three run in this order, in one main-thread task.
    virtual void pluginConnectionEstablished() = 0;
    virtual void reconcileReelsOnPluginConnect() = 0;
    virtual void pushLearnedStateToPlugins() = 0;
    // A recorded connection ended.
    virtual void pluginConnectionClosed(int fd) = 0;
    // The last recorded connection ended while the server runs (after its pluginConnectionClosed).
    virtual void handlePluginSocketDisconnected() = 0;
    // Why the link serves no socket (the path does not fit a socket address, the folder or the
    // path is refused, the bind fails, accepting fails), or empty once it serves again. Called
    // on every change only.
    virtual void pluginServingChanged(const std::string& failure) = 0;

    // Messages, from the dispatch.
    // "hello" with a non-empty track: registerPluginTrack, then pluginConnectionAnnounced.
    virtual void registerPluginTrack(const std::string& track) = 0;
    virtual void pluginConnectionAnnounced(int fd, const std::string& track,
                                           int64_t connectedAtNs) = 0;
    // "hello" with a host name, before the track's calls: the program that hosts the plug-in at
    // the other end of connection `fd`, which lasts as long as the connection.
    virtual void pluginHostAnnounced(int fd, const std::string& host) = 0;
    // "pos" from the master; `editOrigin` absent when the line's origin was refused (the last
    // accepted one stands).
    virtual void updateFromPlugin(double time, bool isPlaying, std::optional<double> editOrigin,
                                  double rate, int wind, bool looping, int64_t receivedAtNs) = 0;
    // "state" from the master.
    virtual void updatePluginState(const std::string& state) = 0;
    // "session_rate" from the master; `pullDownUnknown` when the host never reports pull-down
    // (`pullDown` is then false).
    virtual void updateSessionFrameRate(int64_t base, bool drop, bool pullDown,
                                        bool pullDownUnknown) = 0;
    // "cache" from the master.
    virtual void loadPluginCache(std::vector<float> samples, double rate, double startSeconds,
                                 int64_t band) = 0;
    // "band_settings", band 1 or 2.
    virtual void applySessionBandSettings(const SessionBandSettings& settings) = 0;
    // "tc_settings", values as received (the model clamps).
    virtual void applyTimecodeSettings(bool on, double x, double y, double size, double bg) = 0;
    // "restore_reels", entries in array order, possibly none.
    virtual void offerReelsRestore(const std::vector<SavedReelEntry>& reels) = 0;
    // "waveform_cleared".
    virtual void handleWaveformCleared() = 0;
    // "learn_cancel": set learnCancelRequested, terminate and forget the running learn process.
    virtual void cancelLearnFromPlugin() = 0;
};

}  // namespace qv
