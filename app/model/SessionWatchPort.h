#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qv {

// What the session probe sees of Pro Tools.
struct ProToolsSighting {
    enum class Kind { session, unavailable, noSession };
    Kind kind = Kind::unavailable;
    // The session's name (`session` only); empty when the scripting client answered.
    std::string name;

    static ProToolsSighting session(std::string name) { return {Kind::session, std::move(name)}; }
    static ProToolsSighting unavailable() { return {Kind::unavailable, {}}; }
    static ProToolsSighting noSession() { return {Kind::noSession, {}}; }
    bool operator==(const ProToolsSighting&) const = default;
};

// The session watch, the session probe and the "is Pro Tools running" test, as the model's
// connection lifecycle uses them. The watch decides whether the session seen at the last socket
// loss is still open; it ends a session only through WaveformViewModel::endSession(), and asks
// WaveformViewModel::maybeFireFastLossAlert() whenever it confirms that session.
// Thread: main.
class SessionWatchPort {
public:
    virtual ~SessionWatchPort() = default;

    // Whether Pro Tools (the host of the last plug-in connection) still runs.
    virtual bool isProToolsRunning() = 0;
    // Which session Pro Tools shows now; synchronous.
    virtual ProToolsSighting sight() = 0;

    // Starts a watch, first ending a running one. `episodeSeconds`: length of the connection
    // episode that just ended, none when its start was not recorded.
    virtual void beginSessionWatch(std::optional<double> episodeSeconds) = 0;
    // Stops everything of the watch: timers, net, strike counters, the name seen at the loss.
    virtual void endSessionWatch() = 0;

    virtual bool sessionWatchActive() const = 0;
    // The session name the probe showed when the watch started, if it named one.
    virtual std::optional<std::string> sessionNameAtDisconnect() const = 0;
    // When the running watch started (MainExecutor nanoseconds).
    virtual int64_t sessionWatchStartedNs() const = 0;
    // A plug-in came back: both no-session strike counters return to 0.
    virtual void clearMissingStrikes() = 0;
};

// Where nothing can tell that Pro Tools runs: no watch ever starts, so the last socket's loss
// ends the session at once.
class NoSessionWatch final : public SessionWatchPort {
public:
    bool isProToolsRunning() override { return false; }
    ProToolsSighting sight() override { return ProToolsSighting::unavailable(); }
    void beginSessionWatch(std::optional<double>) override {}
    void endSessionWatch() override {}
    bool sessionWatchActive() const override { return false; }
    std::optional<std::string> sessionNameAtDisconnect() const override { return std::nullopt; }
    int64_t sessionWatchStartedNs() const override { return 0; }
    void clearMissingStrikes() override {}
};

}  // namespace qv
