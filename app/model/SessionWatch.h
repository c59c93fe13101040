#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/model/SessionWatchPort.h"
#include "engine/base/MainExecutor.h"

namespace qv {

namespace ax {
class Accessibility;
struct RunningApplication;
}  // namespace ax

// The session watch: after the last plug-in socket closed while Pro Tools runs, keeps asking
// whether the session open at the loss is still open (window titles through the accessibility
// layer; the scripting client when they tell nothing) and ends it through the model when it is
// seen closed or replaced, when Pro Tools quits, or when no verdict arrives within the 45 s net.
// Timers run on the MainExecutor, so every rule runs on virtual time in tests.
// Thread: main.
class SessionWatch final : public SessionWatchPort {
public:
    // What the watch asks of the model.
    struct Hooks {
        // Ends the session (the model ends this watch first and returns to simulation).
        std::function<void(const std::string& reason)> endSession;
        // The session seen at the loss is confirmed open (the fast loss alert).
        std::function<void()> sessionConfirmed;
        std::function<bool()> reelsLoaded;
        // Open plug-in connections; nothing while the link is not wired.
        std::function<std::optional<int>()> livePluginSockets;
        std::function<bool()> pluginConnected;
        // Raises the console's plug-in loss alert.
        std::function<void()> raisePluginLostWarning;
    };
    // The scripting client's session query: calls back exactly once, on the main thread.
    using SessionQuery = std::function<void(std::function<void(ProToolsSighting)>)>;

    // `accessibility` must outlive the watch. Without `query`, the scripting client is run.
    SessionWatch(MainExecutor& main, ax::Accessibility& accessibility, Hooks hooks,
                 SessionQuery query = {});
    ~SessionWatch() override;
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    bool isProToolsRunning() override;
    ProToolsSighting sight() override;
    void beginSessionWatch(std::optional<double> episodeSeconds) override;
    void endSessionWatch() override;
    bool sessionWatchActive() const override { return active_; }
    std::optional<std::string> sessionNameAtDisconnect() const override {
        return nameAtDisconnect_;
    }
    int64_t sessionWatchStartedNs() const override { return startedNs_; }
    void clearMissingStrikes() override;

    // For tests and the debug sheet.
    double intervalSeconds() const { return intervalSeconds_; }
    int ticks() const { return ticks_; }
    int missingStrikes() const { return missingStrikes_; }
    int ptslMissingStrikes() const { return ptslMissingStrikes_; }
    bool ptslProbeInFlight() const { return ptslInFlight_; }
    bool teardownFallbackArmed() const { return fallback_.isValid(); }
    bool followsYoungEpisode() const { return followsYoungEpisode_; }

private:
    void applyCadence();
    void scheduleFiring(int64_t periodNs);
    void tick();
    bool noSessionVerdictIsTrustworthy(const std::string& source);
    void askPTSLForSession();
    void takePTSLVerdict(const ProToolsSighting& verdict, int64_t startedAt, uint64_t watch);
    void armTeardownFallback();
    void completeTeardown(const std::string& cause, bool notifyLoss);
    void proToolsTerminated();
    double secondsSinceStart() const;

    MainExecutor& main_;
    ax::Accessibility& accessibility_;
    const Hooks hooks_;
    const SessionQuery query_;
    // Lets timer, net, query and termination callbacks find nothing once the watch is gone.
    std::shared_ptr<SessionWatch*> alive_;

    bool active_ = false;
    // Counts the watches begun, so an answer to an earlier one is recognised.
    uint64_t watchNumber_ = 0;
    int64_t startedNs_ = 0;
    double intervalSeconds_ = 0;
    TaskHandle timer_;
    int ticks_ = 0;
    std::optional<std::string> nameAtDisconnect_;
    int missingStrikes_ = 0;
    int ptslMissingStrikes_ = 0;
    bool ptslInFlight_ = false;
    TaskHandle fallback_;
    // Made at the first watch and kept for the watch's lifetime.
    std::shared_ptr<void> terminationObserver_;
    bool followsYoungEpisode_ = false;
};

}  // namespace qv
