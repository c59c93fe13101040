// Taking a reel off the timeline (the user's removal, or a reel whose movie was lost going
// offline) and moving one to another start. None touches the learned waveforms:
// the removal only remembers the removed reel (start, duration, name) for the learned-version
// check of a later import.

#include <QCoro/QCoroTask>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/ReelFlows.h"
#include "engine/ReelRouterPort.h"

namespace qv::ui {
namespace {

std::optional<Reel> findReel(const std::vector<Reel>& reels, const Uuid& id) {
    const auto it =
        std::find_if(reels.begin(), reels.end(), [&](const Reel& reel) { return reel.id == id; });
    if (it == reels.end()) return std::nullopt;
    return *it;
}

struct OfflineReason {
    WaveformViewModel::UnresolvedReel::Reason reason;
    std::string detail;  // what the offline row says after the reason
};

// How a lost reel is listed: a file that went as one missing at a restore, a changed or
// undecodable one as unreadable, with what happened and whether the DAW was playing it then (a
// file changed while the transport stood is found at the stopped frame's next check).
OfflineReason offlineReason(const MediaLoss& loss, bool playing) {
    using Reason = WaveformViewModel::UnresolvedReel::Reason;
    switch (loss.kind) {
        case MediaLoss::Kind::fileGone:
            return {Reason::missing, {}};
        case MediaLoss::Kind::fileChanged:
            return {Reason::unreadable, playing ? "The file changed while it played."
                                                : "The file changed after it was loaded."};
        case MediaLoss::Kind::undecodable:
            break;
    }
    return {Reason::unreadable, playing ? "Its pictures stopped decoding while it played."
                                        : "Its pictures stopped decoding."};
}

}  // namespace

void ReelFlows::removeReelFlow(const Uuid& id) {
    WaveformViewModel& model = model_;
    const std::shared_ptr<ReelRouterPort> router = model.reelRouter();
    if (!router) return;
    if (const std::optional<Reel> reel = findReel(router->reels(), id)) {
        model.noteReelRemoved(reel->startSeconds, reel->durationSeconds(), reel->name);
    }
    takeOffTimeline(*router, id);
}

void ReelFlows::takeReelOffline(const Reel& reel, const MediaLoss& loss) {
    const std::shared_ptr<ReelRouterPort> router = model_.reelRouter();
    // A report from a router the model has let go, or for a reel already taken off.
    if (!router || !findReel(router->reels(), reel.id)) return;
    const OfflineReason offline = offlineReason(loss, router->isPlaying());
    // Listed first: the reel list that its leaving sends to the session then still names it.
    model_.noteReelOffline(SavedReelEntry{reel.path, reel.startSeconds, reel.durationSeconds()},
                           offline.reason, offline.detail);
    takeOffTimeline(*router, reel.id);
}

void ReelFlows::takeOffTimeline(ReelRouterPort& router, const Uuid& id) {
    WaveformViewModel& model = model_;
    router.removeReel(id);
    const std::vector<Reel> left = router.reels();
    model.setReels(left);

    std::set<Uuid> expanded = console_.expandedReelIds();
    if (expanded.erase(id) > 0) console_.setExpandedReelIds(expanded);
    if (console_.focusedReelId() == id) {
        console_.setFocusedReelId(left.empty() ? std::nullopt : std::optional<Uuid>(left[0].id));
    }

    if (left.empty()) {
        model.setLoadedVideoName(std::nullopt);
        model.setLoadedVideoInfo(std::nullopt);
        model.setMediaStartTC(std::nullopt);
        model.releaseVideoChain();
    } else if (left.size() == 1) {
        const Reel& only = left[0];
        model.setLoadedVideoName(only.name);
        model.setLoadedVideoInfo(only.videoInfo);
        model.setMediaStartTC(Timecode::string(only.startSeconds + model.editOriginSeconds(),
                                               console_.tcQuanta(), console_.tcDropFrame(),
                                               console_.tcPullDown()));
    }
    // With two or more left, the loaded reel's fields stay as they were.
}

void ReelFlows::repositionReelFlow(const Uuid& id) {
    const std::shared_ptr<ReelRouterPort> router = model_.reelRouter();
    if (!router) return;
    std::optional<Reel> reel = findReel(router->reels(), id);
    if (!reel) return;
    const QString startText = QString::fromStdString(
        Timecode::string(reel->startSeconds + model_.editOriginSeconds(), console_.tcQuanta(),
                         console_.tcDropFrame(), console_.tcPullDown()));
    runReposition(std::move(*reel), router, startText, console_.tcQuanta(), console_.tcPullDown());
}

QCoro::Task<void> ReelFlows::runReposition(Reel reel, std::shared_ptr<ReelRouterPort> router,
                                           QString startText, int64_t quanta, bool pullDown) {
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    ReelFlowsConsole& console = console_;

    const std::optional<QString> entered = co_await console.promptStartTimecode(startText, quanta);
    if (token.gone() || !entered) co_return;
    // The timeline may have been rebuilt (a restore, the last reel removed) or the reel removed
    // while the question was open: moving a reel of a router the model no longer holds would
    // hand its list to the model and the session. The answer is dropped then.
    if (model.reelRouter() != router || !findReel(router->reels(), reel.id)) co_return;
    const std::optional<double> parsed = Timecode::parse(entered->toStdString(), quanta, pullDown);
    if (!parsed) co_return;  // the sheet confirms only texts that parse
    const double newStart = *parsed - model.editOriginSeconds();

    if (Result<void> moved = router->repositionReel(reel.id, newStart); !moved) {
        if (isRouterError(moved.error(), RouterError::overlap)) {
            co_await reportOverlapFailure(QString::fromStdString(reel.path));
        }
        co_return;
    }
    const std::vector<Reel> placed = router->reels();
    model.setReels(placed);
    model.sendReelsToPlugin(placed);
    if (console.focusedReelId() == reel.id) {
        model.setMediaStartTC(entered->toStdString());
        console.setTcDropFrame(entered->contains(u';'));
    }
}

}  // namespace qv::ui
