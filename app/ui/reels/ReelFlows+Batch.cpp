// Every import's entry and the batch import: several movie files probed one after the other,
// the refused ones listed in one alert, the accepted ones offered as rows of the batch sheet
// with a proposed start timecode, and the sheet's Import and Cancel. Batches run one at a time:
// a later one waits until the current sheet has closed, so rows are never replaced and no
// probed pipeline is left behind.

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <cmath>
#include <utility>

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/ReelFileGate.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/reels/ReelPanels.h"
#include "app/ui/reels/ReelVideoCheck.h"
#include "app/ui/reels/RelinkFolderIndex.h"
#include "engine/ReelRouter.h"
#include "engine/ScrubDiagLog.h"
#include "engine/Timecode.h"

namespace qv::ui {
namespace {

const QString kNotAVideo = QStringLiteral("Not a video Quorvelle Pro can read");

// The convention a movie counts in: its frame rate's, with drop-frame taken from its own start
// timecode when it has one.
TimecodeConvention movieConvention(const VideoInfo& info) {
    const FrameRateConvention rate = Timecode::convention(info.frameRate);
    TimecodeConvention convention{rate.quanta, rate.dropFrame, rate.pullDown};
    if (info.startTimecode) convention.drop = Timecode::isDropFrameText(*info.startTimecode);
    return convention;
}

QString label(const TimecodeConvention& convention) {
    return QString::fromStdString(SessionRateCheck::labelWithUnit(convention));
}

// What a refusal for the session's rate says of the session; the exclusions sheet looks for it
// to tell where to change the rate.
QString sessionIs() {
    return QString::fromStdString(SystemWording::current().theSession(true)) +
           QStringLiteral(" is ");
}

void stopRows(const std::vector<BatchImportRow>& rows) {
    for (const BatchImportRow& row : rows)
        if (row.pipeline) row.pipeline->stopDecoding();
}

}  // namespace

void ReelFlows::addReelsFlow(const std::vector<QString>& paths) {
    if (paths.empty()) return;
    if (paths.size() == 1) return addReelFlow(paths.front());
    waitingBatches_.push_back(paths);
    if (batchRunning_) return;
    batchEnded();
}

void ReelFlows::batchEnded() {
    batchRunning_ = false;
    if (waitingBatches_.empty()) return;
    batchRunning_ = true;
    std::vector<QString> next = std::move(waitingBatches_.front());
    waitingBatches_.pop_front();
    // Started from a task of its own: the caller may be a drop's or a sheet's handler.
    model_.mainExecutor().post(
        [this, alive = std::weak_ptr<const int>(alive_), next = std::move(next)]() mutable {
            if (alive.expired()) return;
            probeBatch(std::move(next));
        });
}

QCoro::Task<void> ReelFlows::probeBatch(std::vector<QString> paths) {
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    const std::optional<VideoInfo> sessionAtStart = model.sessionFormat();
    std::optional<VideoInfo> reference = sessionAtStart;
    std::vector<std::pair<QString, QString>> refused;
    std::vector<BatchImportRow> rows;

    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        if (ReelFileGate::isObviouslyNotVideo(path)) {
            refused.emplace_back(name, kNotAVideo);
            continue;
        }
        // Read again for each file: an import that finished meanwhile may have made it.
        Result<ReelProbe> opened = co_await openProbe(path.toStdString(), model.reelRouter());
        if (token.gone()) {
            if (opened) opened.value().pipeline->stopDecoding();
            stopRows(rows);
            co_return;
        }
        if (!opened) {
            refused.emplace_back(name, kNotAVideo);
            continue;
        }
        PipelinePtr pipeline = std::move(opened.value().pipeline);
        const VideoInfo info = pipeline->videoInfo();
        const TimecodeConvention convention = movieConvention(info);

        std::optional<QString> reason;
        if (!opened.value().firstFrameDecoded) {
            reason = kNotAVideo;
        } else if (const std::optional<NotAVideo> why = notAVideoReason(info)) {
            ScrubDiagLog::log(refusalLine(path, "n'est pas une vidéo (" + why->logText + ")"));
            reason = kNotAVideo + QStringLiteral(". ") + QString::fromStdString(why->userText);
        } else if (const std::optional<TimecodeConvention> session = model.proToolsSessionRate();
                   session && session->quanta >= 1 &&
                   SessionRateCheck::compare(*session, convention).isMismatch()) {
            reason = "Framerate is " + label(convention) + ". " + sessionIs() +
                     label(*session) + ".";
        } else if (reference && std::fabs(reference->frameRate - info.frameRate) >= 0.01f) {
            reason = "Framerate is " + label(convention) + ". The first reel loaded is " +
                     label(movieConvention(*reference)) + ".";
        }
        if (reason) {
            pipeline->stopDecoding();
            refused.emplace_back(name, *reason);
            continue;
        }

        BatchImportRow row;
        row.resolutionMismatch =
            reference && (reference->width != info.width || reference->height != info.height);
        if (!reference) reference = info;
        const FrameRateConvention rate = Timecode::convention(info.frameRate);
        row.url = QUrl::fromLocalFile(path);
        row.pipeline = std::move(pipeline);
        row.info = info;
        row.quanta = rate.quanta;
        row.dropFrame = rate.dropFrame;
        row.pullDown = rate.pullDown;
        row.tcText = QString::fromStdString(
            info.startTimecode ? *info.startTimecode
                               : Timecode::string(0, rate.quanta, rate.dropFrame, rate.pullDown));
        row.isHDR = info.isHDR;
        rows.push_back(std::move(row));
    }

    if (!refused.empty()) {
        co_await reportBatchExclusions(std::move(refused));
        if (token.gone()) {
            stopRows(rows);
            co_return;
        }
    }
    if (rows.empty()) {
        batchEnded();
        co_return;
    }

    // The card is asked once, for the first accepted file, and only for a session's first reels.
    const BatchImportRow& first = rows.front();
    if (!sessionAtStart && model.deckLinkManager().deviceName() && first.info.frameRate > 0 &&
        !model.deckLinkManager().supportsOutput(first.info.frameRate, first.info.width,
                                                first.info.height)) {
        co_await reportCardFrameRateWarning(first.url.toLocalFile(), first.info);
        if (token.gone()) {
            stopRows(rows);
            co_return;
        }
    }
    console_.setBatchImportRows(std::move(rows));
    console_.setShowBatchImport(true);
}

QCoro::Task<void> ReelFlows::reportBatchExclusions(
    std::vector<std::pair<QString, QString>> refused) {
    std::vector<ReelExclusion> items;
    bool sessionRefusal = false;
    for (auto& [name, reason] : refused) {
        sessionRefusal = sessionRefusal || reason.contains(sessionIs());
        items.push_back(ReelExclusion{Uuid::random(), std::move(name), std::move(reason)});
    }
    const QString title = items.size() == 1 ? QStringLiteral("1 file wasn\u2019t imported")
                                            : QString::number(items.size()) +
                                                  QStringLiteral(" files weren\u2019t imported");
    std::optional<QString> footer;
    if (sessionRefusal)
        footer = QStringLiteral("Change the session framerate in ") +
                 QString::fromStdString(SystemWording::current().daw()) +
                 QStringLiteral(" and re-import.");
    co_await console_.showReelExclusions(title, std::move(items), std::move(footer));
}

void ReelFlows::cancelBatchImport() {
    // Only an open sheet ends its batch: a batch still probing goes on.
    const bool wasOpen = console_.showBatchImport();
    stopRows(console_.batchImportRows());
    console_.setBatchImportRows({});
    console_.setShowBatchImport(false);
    if (wasOpen) batchEnded();
}

void ReelFlows::confirmBatchImport() {
    if (batchCommitting_ || console_.batchImportRows().empty()) return;
    commitBatch();
}

QCoro::Task<void> ReelFlows::commitBatch() {
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    std::vector<BatchImportRow> rows = console_.batchImportRows();
    batchCommitting_ = true;
    const bool routerAtEntry = model.reelRouter() != nullptr;
    std::optional<std::pair<VideoInfo, double>> firstCommitted;
    std::vector<BatchImportRow> kept;

    for (BatchImportRow& row : rows) {
        const std::optional<double> parsed =
            Timecode::parse(row.tcText.toStdString(), row.quanta, row.pullDown);
        if (!parsed) {
            row.errorText = QStringLiteral("Invalid timecode");
            kept.push_back(std::move(row));
            continue;
        }
        const double startSeconds = *parsed - model.editOriginSeconds();
        std::shared_ptr<ReelRouterPort> router = model.reelRouter();
        if (!router) {
            router = co_await makeRouter(int(row.info.width), int(row.info.height));
            if (token.gone()) co_return;
            if (!console_.showBatchImport()) {
                // The sheet was cancelled meanwhile: it stopped its rows.
                batchCommitting_ = false;
                co_return;
            }
            if (!router) {
                // No alert here: the row says it, and the next row tries again.
                row.pipeline->stopDecoding();
                row.errorText = QStringLiteral("GPU compositor unavailable");
                kept.push_back(std::move(row));
                continue;
            }
            if (const auto madeMeanwhile = model.reelRouter()) {
                router = madeMeanwhile;  // another flow placed its first reel meanwhile
            } else {
                model.setReelRouter(router);
                model.refreshFrameRateMismatchBlock();
                router->setPreviewOutputOffsetMs(model.previewOutputOffsetMs());
            }
        }
        const QString file = row.url.toLocalFile();
        Result<Reel> committed =
            router->commitReel(row.pipeline, file.toStdString(),
                               QFileInfo(file).fileName().toStdString(), startSeconds);
        if (!committed) {
            // The router refuses a placement that would overlap, after stopping the decoding;
            // any other refusal leaves the row in the same state.
            row.pipeline->stopDecoding();
            row.errorText = QStringLiteral("Overlaps another reel");
            kept.push_back(std::move(row));
            continue;
        }
        const Reel& placed = committed.value();
        if (!firstCommitted) firstCommitted = std::make_pair(row.info, startSeconds);
        if (!model.sessionFormat()) model.setSessionFormat(row.info);
        model.setReels(router->reels());
        console_.setFocusedReelId(placed.id);
        model.setLoadedVideoName(placed.name);
        model.setLoadedVideoInfo(row.info);
        model.setMediaStartTC(row.tcText.toStdString());
        console_.setTcQuanta(int(row.quanta));
        console_.setTcDropFrame(row.dropFrame);
        console_.setTcPullDown(row.pullDown);
        router->setParams(model.compositorParams());
        router->setWaveformSpan(model.pastSeconds() + model.lookaheadSeconds());
    }

    const std::shared_ptr<ReelRouterPort> router = model.reelRouter();
    if (firstCommitted && router) {
        model.setFollowProTools(true);
        if (!routerAtEntry) router->pause(firstCommitted->second, ExternalSeek::no);
        startCardOnce(router, firstCommitted->first);
    }

    batchCommitting_ = false;
    const bool closes = kept.empty();
    console_.setBatchImportRows(std::move(kept));
    if (closes) {
        console_.setShowBatchImport(false);
        batchEnded();
    }
}

void ReelFlows::loadVideo() { runLoadVideo(); }

QCoro::Task<void> ReelFlows::runLoadVideo() {
    const FlowToken token = flowToken();
    ReelPanels& panels = this->panels();
    using Paths = std::vector<QString>;
    std::function<void(std::function<void(Paths)>)> ask =
        [&panels](std::function<void(Paths)> complete) {
            panels.chooseMovies(std::move(complete));
        };
    const Paths paths = co_await awaitCompletion<Paths>(model_.mainExecutor(), std::move(ask));
    if (token.gone() || paths.empty()) co_return;
    addReelsFlow(paths);
}

}  // namespace qv::ui
