#pragma once

// The plug-in's end of the link: one connection per target socket ("lite_ipc.sock", then
// "pro_ipc.sock"), each with a worker thread (connect, retry every second, write) and a reader
// thread per socket. A connection that the application accepts and closes before sending a line
// (it refused this peer) is tried again after the wait, which doubles with each such refusal in
// a row up to four seconds; a connection that received a line starts the wait at a second
// again. The first line a connection receives establishes it; only established
// connections take lines. Positions are never queued by the audio thread: it stores the latest
// values and raises a flag, and each worker writes one "pos" line from them within 5 ms.
//
// Thread: updatePosition and updateTimelineSelection on the audio thread (atomic stores only);
// everything else on the message thread unless said otherwise. Callbacks run on the reader
// thread (onMessage, onConnected), the worker thread or the stopping thread (onDisconnected).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/core/LinkOutbound.h"

namespace quorvelle {

class IPCClient : public LinkOutbound {
public:
    using MillisecondCounter = std::function<uint32_t()>;

    static constexpr size_t kQueueLimit = 256;
    static constexpr uint32_t kRetryWaitMs = 1000;
    static constexpr uint32_t kMaxRetryWaitMs = 4000;

    // The wait after a refusal that followed a wait of `waitMs`.
    static uint32_t nextRetryWaitMs(uint32_t waitMs);
    static constexpr size_t kLineLimitBytes = 16'777'216;

    // Targets from the socket folder of the environment; starts nothing.
    IPCClient();
    // Given targets (tests); the counter stands in for the monotonic millisecond counter.
    explicit IPCClient(std::vector<std::string> paths, MillisecondCounter counter = {});
    ~IPCClient() override;
    IPCClient(const IPCClient&) = delete;
    IPCClient& operator=(const IPCClient&) = delete;

    // Set by the owner before connect().
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onConnected;
    std::function<void()> onDisconnected;

    // The folder's "lite_ipc.sock" and "pro_ipc.sock", each only when it fits a socket address;
    // none without a folder. The plug-in never creates the folder: the application does.
    static std::vector<std::string> socketPaths();

    void connect();
    void disconnect();

    // Thread: audio or message. Atomic stores only.
    void updatePosition(double timeSeconds, bool playing, double editOrigin, double rate, int wind,
                        bool looping) override;
    void updateTimelineSelection(double start, double end);

    void setTrackName(const std::string& name) override;
    // The name of the program hosting the plug-in ("Ardour"), sent in "hello" from the next
    // hello on; empty (the default) when the host is not known. Older applications ignore it.
    void setHostName(const std::string& name);
    // Thread: any.
    std::string helloMessage() const;

    // Thread: any. To every established connection.
    void sendRaw(const std::string& line) override;
    // To the first established connection in target order.
    bool sendCommand(const std::string& line) override;
    // To the established "pro_ipc.sock" connection, else as sendCommand.
    bool sendCommandPreferPro(const std::string& line);
    void sendState(std::string_view word);
    void sendWaveformCache(const std::vector<float>& samples, double rate, double start, int band);

    // The "cache" line of one segment (four decimals, C locale), without the line feed.
    static std::string cacheMessage(std::span<const float> samples, double rate, double start,
                                    int band);
    static std::string cacheMessage(const std::vector<float>& samples, double rate, double start,
                                    int band) {
        return cacheMessage(std::span<const float>(samples), rate, start, band);
    }
    static std::string buildPositionMessage(double time, bool playing, double editOrigin,
                                            double rate, int wind, bool looping,
                                            double selectionStart, double selectionEnd);

    // Thread: any.
    bool isConnected() const override;
    bool isConnectedToLite() const;
    bool isConnectedToPro() const;
    bool isStillConnecting() const;
    static int liveConnectionCount();

    size_t targetCount() const { return connections_.size(); }

private:
    class Connection;
    friend class Connection;

    std::string latestPositionLine() const;
    bool establishedTo(std::string_view suffix) const;
    uint32_t nowMs() const;

    MillisecondCounter counter_;
    std::vector<std::unique_ptr<Connection>> connections_;  // immutable after construction

    // Written by the audio thread, read by the workers (relaxed atomics; a line may mix two
    // reports).
    std::atomic<double> latestTime_{0.0};
    std::atomic<bool> latestPlaying_{false};
    std::atomic<double> latestEditOrigin_{0.0};
    std::atomic<double> latestRate_{1.0};
    std::atomic<int32_t> latestWind_{0};
    std::atomic<bool> latestLooping_{false};
    std::atomic<double> selectionStart_{-1.0};
    std::atomic<double> selectionEnd_{-1.0};

    mutable std::mutex identityMutex_;
    std::string trackName_;  // guarded by identityMutex_
    std::string hostName_;   // guarded by identityMutex_

    static std::atomic<int32_t> s_establishedConnections;
};

}  // namespace quorvelle
