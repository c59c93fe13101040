// Rebuilding the timeline from the reels a session lists: everything placed is unloaded at once,
// then each entry is reopened at its saved start, one after the other; an entry that cannot be
// reopened becomes an unresolved reel with its reason. Nothing is asked and nothing is shown.
// The run holds its generation: once a newer restore has begun, it stops at its next resumption
// without touching the model, the router or the console, so the newer timeline and the list
// sent to the session come from the newer list alone.

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <cmath>
#include <utility>

#include "app/model/OpenableReelPath.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/reels/ReelVideoCheck.h"
#include "engine/ReelRouter.h"
#include "engine/ScrubDiagLog.h"

namespace qv::ui {

using Reason = WaveformViewModel::UnresolvedReel::Reason;

void ReelFlows::restoreReelsFromSession(const std::vector<SavedReelEntry>& entries) {
    WaveformViewModel& model = model_;
    ScrubDiagLog::log("restoreReelsFromSession : " + std::to_string(entries.size()) +
                      " entrée(s) demandée(s) (bobines actuelles : " +
                      std::to_string(model.reels().size()) + ")");
    const int generation = model.beginReelsRestore();
    if (const std::shared_ptr<ReelRouterPort> router = model.reelRouter()) {
        for (const Reel& reel : model.reels()) router->removeReel(reel.id);
    }
    model.setReels({});
    model.setLoadedVideoName(std::nullopt);
    model.setLoadedVideoInfo(std::nullopt);
    model.setMediaStartTC(std::nullopt);
    console_.setFocusedReelId(std::nullopt);
    console_.setExpandedReelIds({});
    model.releaseVideoChain();
    if (entries.empty()) {
        model.endReelsRestore(generation);
        return;
    }
    runRestore(generation, entries);
}

QCoro::Task<void> ReelFlows::runRestore(int generation, std::vector<SavedReelEntry> entries) {
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    ReelFlowsConsole& console = console_;
    // Whether this run is still the newest restore of a console that is still there.
    const auto overtaken = [&token, &model, generation] {
        return token.gone() || model.restoringReelsGeneration() != generation;
    };
    bool firstReel = true;

    for (const SavedReelEntry& entry : entries) {
        if (!QFileInfo::exists(QString::fromStdString(entry.path))) {
            model.noteUnresolvedReel(entry, Reason::missing, generation);
            continue;
        }
        if (!isOpenableReelPath(entry.path)) {
            model.noteUnresolvedReel(entry, Reason::unreadable, generation);
            continue;
        }
        Result<ReelProbe> opened = co_await openProbe(entry.path, model.reelRouter());
        if (overtaken()) {
            if (opened) opened.value().pipeline->stopDecoding();
            co_return;
        }
        if (!opened) {
            model.noteUnresolvedReel(entry, Reason::unreadable, generation);
            continue;
        }
        const PipelinePtr pipeline = opened.value().pipeline;
        const auto refuse = [&](Reason reason, std::string detail = {}) {
            pipeline->stopDecoding();
            model.noteUnresolvedReel(entry, reason, generation, std::move(detail));
        };
        if (!opened.value().firstFrameDecoded) {
            refuse(Reason::unreadable);
            continue;
        }
        const VideoInfo info = pipeline->videoInfo();
        if (const std::optional<NotAVideo> reason = notAVideoReason(info)) {
            ScrubDiagLog::log("Restauration : " + entry.path + " n'est pas une vidéo (" +
                              reason->logText + ")");
            refuse(Reason::unreadable, reason->userText);
            continue;
        }
        if (!firstReel) {
            if (const std::optional<VideoInfo> format = model.sessionFormat();
                format && std::fabs(format->frameRate - info.frameRate) >= 0.01f) {
                refuse(Reason::formatMismatch);
                continue;
            }
        }

        std::shared_ptr<ReelRouterPort> router = model.reelRouter();
        if (!router) {
            router = co_await makeRouter(int(info.width), int(info.height));
            if (overtaken()) {
                pipeline->stopDecoding();
                co_return;
            }
            if (!router) {
                refuse(Reason::unreadable);
                continue;
            }
            if (const auto madeMeanwhile = model.reelRouter()) {
                router = madeMeanwhile;  // an import placed its reel meanwhile
            } else {
                model.setReelRouter(router);
                model.refreshFrameRateMismatchBlock();
                router->setPreviewOutputOffsetMs(model.previewOutputOffsetMs());
            }
        }
        const std::string name =
            QFileInfo(QString::fromStdString(entry.path)).fileName().toStdString();
        Result<Reel> committed = router->commitReel(pipeline, entry.path, name, entry.startSeconds);
        if (!committed) {
            refuse(Reason::unreadable);
            continue;
        }

        model.setReels(router->reels());
        console.setFocusedReelId(committed.value().id);
        model.setLoadedVideoName(committed.value().name);
        model.setLoadedVideoInfo(info);
        if (!model.sessionFormat()) model.setSessionFormat(info);
        const FrameRateConvention convention = Timecode::convention(info.frameRate);
        console.setTcQuanta(int(convention.quanta));
        console.setTcDropFrame(convention.dropFrame);
        console.setTcPullDown(convention.pullDown);
        model.setMediaStartTC(Timecode::string(entry.startSeconds + model.editOriginSeconds(),
                                               convention.quanta, convention.dropFrame,
                                               convention.pullDown));
        model.setFollowProTools(true);
        router->setParams(model.compositorParams());
        router->setWaveformSpan(model.pastSeconds() + model.lookaheadSeconds());
        if (firstReel) router->pause(entry.startSeconds, ExternalSeek::no);
        firstReel = false;

        co_await startCardOnce(router, info, overtaken);
        if (overtaken()) co_return;
    }
    model.endReelsRestore(generation);
}

}  // namespace qv::ui
