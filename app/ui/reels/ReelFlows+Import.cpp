// The single-file import: one movie file checked, placed at the start timecode the user enters,
// and the model, the console's timecode convention, the drawing parameters and the card output
// brought in line with it. Every refusal ends the run with the probe pipeline's decoding stopped
// and nothing of the model changed.

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <cmath>
#include <utility>

#include "app/model/OpenableReelPath.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/ReelFileGate.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/reels/ReelVideoCheck.h"
#include "app/ui/reels/RelinkFolderIndex.h"
#include "engine/ReelRouterPort.h"
#include "engine/ScrubDiagLog.h"
#include "engine/Timecode.h"

namespace qv::ui {
namespace {

// The error text of a path that is never opened (not absolute, not UTF-8, not a regular file).
constexpr const char* kUnopenablePath = "not an existing regular file";

}  // namespace

void ReelFlows::addReelFlow(const QString& path) {
    const bool refused = ReelFileGate::isObviouslyNotVideo(path);
    // Started from a task of its own: the caller may be a drop's or a sheet's handler.
    model_.mainExecutor().post([this, alive = std::weak_ptr<const int>(alive_), path, refused] {
        if (alive.expired()) return;
        if (refused) {
            refuseAtGate(path);
        } else {
            importReel(path);
        }
    });
}

QCoro::Task<void> ReelFlows::refuseAtGate(QString path) { co_await reportUnsupportedFile(path); }

QCoro::Task<void> ReelFlows::importReel(QString path) {
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    ReelFlowsConsole& console = console_;
    const std::string file = path.toStdString();
    const std::string name = QFileInfo(path).fileName().toStdString();

    // Until another flow places the first reel while this one waits.
    bool firstReel = !model.reelRouter();

    if (!isOpenableReelPath(file)) {
        ScrubDiagLog::log(refusalLine(path, std::string("illisible (") + kUnopenablePath + ")"));
        co_await reportUnsupportedFile(path);
        co_return;
    }
    Result<ReelProbe> opened = co_await openProbe(file, model.reelRouter());
    if (token.gone()) {
        if (opened) opened.value().pipeline->stopDecoding();
        co_return;
    }
    if (!opened) {
        ScrubDiagLog::log(
            refusalLine(path, "illisible (" + withoutPath(opened.error().message, file) + ")"));
        co_await reportUnsupportedFile(path);
        co_return;
    }
    const PipelinePtr pipeline = opened.value().pipeline;

    if (!opened.value().firstFrameDecoded) {
        pipeline->stopDecoding();
        const VideoInfo& info = pipeline->videoInfo();
        ScrubDiagLog::log(refusalLine(path, "indécodable (" + info.codecName + ", " +
                                                std::to_string(info.width) + "\u00D7" +
                                                std::to_string(info.height) + ")"));
        co_await reportUnsupportedFile(path);
        co_return;
    }

    const VideoInfo info = pipeline->videoInfo();
    if (const std::optional<NotAVideo> reason = notAVideoReason(info)) {
        pipeline->stopDecoding();
        ScrubDiagLog::log(refusalLine(path, "n'est pas une vidéo (" + reason->logText + ")"));
        co_await reportUnsupportedFile(path, QString::fromStdString(reason->userText));
        co_return;
    }

    if (info.isHDR) {
        co_await reportHDRWarning(path);
        if (token.gone()) {
            pipeline->stopDecoding();
            co_return;
        }
    }

    // The session check: can the reel's cadence follow the Pro Tools session?
    const FrameRateConvention convention = Timecode::convention(info.frameRate);
    if (const std::optional<TimecodeConvention> session = model.proToolsSessionRate();
        session && session->quanta >= 1) {
        TimecodeConvention reel{convention.quanta, convention.dropFrame, convention.pullDown};
        // The movie's own timecode says whether it counts drop-frame.
        if (info.startTimecode) reel.drop = Timecode::isDropFrameText(*info.startTimecode);
        const SessionRateCheck::Verdict verdict = SessionRateCheck::compare(*session, reel);
        if (verdict.kind() == SessionRateCheck::Verdict::Kind::PullDownOnly &&
            model.takePullDownNotice()) {
            const bool unknown = model.sessionPullDownUnknown();
            ScrubDiagLog::log("IMPORT : " + logDescription(path) + " " +
                              SessionRateCheck::label(reel) + ", session Pro Tools " +
                              SessionRateCheck::label(*session) +
                              (unknown ? ", pull-down jamais annoncé par l'hôte"
                                       : " sans pull-down annoncé"));
            co_await reportPullDownNotReported(path, *session, reel, unknown);
            if (token.gone()) {
                pipeline->stopDecoding();
                co_return;
            }
        }
        if (verdict.isMismatch()) {
            pipeline->stopDecoding();
            ScrubDiagLog::log("IMPORT bloqué : " + logDescription(path) + " " +
                              SessionRateCheck::label(reel) + " \u2260 session Pro Tools " +
                              SessionRateCheck::label(*session));
            co_await reportSessionFrameRateBlocked(path, *session, reel);
            co_return;
        }
    }

    // The reel against the card (first reel) or against the session format (later reels).
    if (firstReel) {
        if (!model.deckLinkManager().supportsOutput(info.frameRate, info.width, info.height)) {
            co_await reportCardFrameRateWarning(path, info);
            if (token.gone()) {
                pipeline->stopDecoding();
                co_return;
            }
        }
    } else if (!co_await admitLaterReel(path, info, pipeline, token)) {
        co_return;
    }

    // The start timecode, asked again after an overlap (with the refused text) until the reel
    // is placed or the user cancels.
    const QString defaultText = QString::fromStdString(
        info.startTimecode
            ? *info.startTimecode
            : Timecode::string(0, convention.quanta, convention.dropFrame, convention.pullDown));
    std::optional<QString> entered =
        co_await console.promptStartTimecode(defaultText, convention.quanta);
    std::shared_ptr<ReelRouterPort> router;
    std::optional<Reel> placed;
    double startSeconds = 0;
    while (!placed) {
        if (token.gone() || !entered) {
            pipeline->stopDecoding();
            co_return;
        }
        const std::optional<double> parsed =
            Timecode::parse(entered->toStdString(), convention.quanta, convention.pullDown);
        if (!parsed) {
            // The sheet only confirms texts that parse; a text that does not is no answer,
            // never a start at second 0.
            entered = co_await console.promptStartTimecode(*entered, convention.quanta);
            continue;
        }
        startSeconds = *parsed - model.editOriginSeconds();

        // Read again now: another flow may have made the router meanwhile, and then placed
        // the first reel, which this one follows as a later reel.
        router = model.reelRouter();
        if (router && firstReel) {
            firstReel = false;
            if (!co_await admitLaterReel(path, info, pipeline, token)) co_return;
        }
        if (!router) {
            router = co_await makeRouter(int(info.width), int(info.height));
            if (token.gone()) {
                pipeline->stopDecoding();
                co_return;
            }
            if (!router) {
                pipeline->stopDecoding();
                co_await reportCompositorUnavailable();
                co_return;
            }
            if (const auto madeMeanwhile = model.reelRouter()) {
                // Another flow placed its first reel while this router was made: this reel
                // follows as a later one, on that router.
                router = madeMeanwhile;
                firstReel = false;
                if (!co_await admitLaterReel(path, info, pipeline, token)) co_return;
            } else {
                model.setReelRouter(router);
                model.refreshFrameRateMismatchBlock();
                router->setPreviewOutputOffsetMs(model.previewOutputOffsetMs());
            }
        }

        Result<Reel> committed = router->commitReel(pipeline, file, name, startSeconds);
        if (committed) {
            placed = std::move(committed.value());
            break;
        }
        if (!isRouterError(committed.error(), RouterError::overlap)) {
            // Not a placement the user can change by another start.
            pipeline->stopDecoding();
            co_await reportUnsupportedFile(path);
            co_return;
        }
        co_await reportOverlapFailure(path);
        if (token.gone()) co_return;  // the router stopped the decoding
        entered = co_await console.promptStartTimecode(*entered, convention.quanta);
    }

    // Installing the placed reel.
    model.setReels(router->reels());
    console.setFocusedReelId(placed->id);
    model.setLoadedVideoName(placed->name);
    model.setLoadedVideoInfo(info);
    if (!model.sessionFormat()) model.setSessionFormat(info);
    model.setMediaStartTC(entered->toStdString());
    model.setFollowProTools(true);
    console.setTcQuanta(int(convention.quanta));
    console.setTcDropFrame(entered->contains(u';'));
    console.setTcPullDown(convention.pullDown);
    if (const std::optional<std::string> oldName = model.reelReplacesLearnedVersion(
            placed->startSeconds, placed->durationSeconds(), info.frameRate)) {
        co_await reportReelVersionOverLearned(QString::fromStdString(*oldName));
        if (token.gone()) co_return;
    }
    router->setParams(model.compositorParams());
    router->setWaveformSpan(model.pastSeconds() + model.lookaheadSeconds());
    // The session clock waits at the first reel's first frame.
    if (firstReel) router->pause(startSeconds, ExternalSeek::no);
    co_await startCardOnce(router, info);
}

QCoro::Task<bool> ReelFlows::admitLaterReel(QString path, VideoInfo info, PipelinePtr pipeline,
                                            FlowToken token) {
    const std::optional<VideoInfo> format = model_.sessionFormat();
    if (!format) co_return true;
    if (std::fabs(format->frameRate - info.frameRate) >= 0.01f) {
        pipeline->stopDecoding();
        co_await reportFrameRateMismatchBlocked(path, info, *format);
        co_return false;
    }
    if (format->width != info.width || format->height != info.height) {
        co_await reportFormatMismatchWarning(path, info);
        if (token.gone()) {
            pipeline->stopDecoding();
            co_return false;
        }
    }
    co_return true;
}

}  // namespace qv::ui
