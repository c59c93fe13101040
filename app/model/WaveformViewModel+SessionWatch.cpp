// The model's own session watch: the watch asks the model through these hooks.

#include "app/model/SessionWatch.h"
#include "app/model/WaveformViewModel.h"

namespace qv {

std::unique_ptr<SessionWatchPort> WaveformViewModel::makeSessionWatch(
    ax::Accessibility& accessibility,
    std::function<void(std::function<void(ProToolsSighting)>)> sessionQuery) {
    // The model owns the watch, so the hooks never outlive it.
    SessionWatch::Hooks hooks;
    hooks.endSession = [this](const std::string& reason) { endSession(reason); };
    hooks.sessionConfirmed = [this] { maybeFireFastLossAlert(); };
    hooks.reelsLoaded = [this] { return !reels_.empty(); };
    hooks.livePluginSockets = [this]() -> std::optional<int> {
        if (!livePluginSocketCount) return std::nullopt;
        return livePluginSocketCount();
    };
    hooks.pluginConnected = [this] { return pluginConnected_; };
    hooks.raisePluginLostWarning = [this] { setPluginLostWarningPending(true); };
    return std::make_unique<SessionWatch>(main_, accessibility, std::move(hooks),
                                          std::move(sessionQuery));
}

}  // namespace qv
