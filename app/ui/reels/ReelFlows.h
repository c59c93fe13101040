#pragma once

// The reel flows: how movie files become reels on the session timeline. Each flow is a
// QCoro::Task<> coroutine on the main thread, started from a plain call, that suspends while a
// movie opens, while the card output starts and while the user answers a sheet request; other
// main-thread work (plug-in messages, other flows) runs in those pauses.
//
// Rules every flow keeps:
// - It throws nothing: every failure is a value that it reports to the user and the log.
// - Every awaiter resumes it exactly once, in a main-thread task of its own: never inside a
//   sheet's or a QML signal's handler, nor inside the call that started the opening or the card.
// - After every co_await it checks its FlowToken first; when the console is gone it stops its
//   probe pipeline and ends without touching anything else (this object included).
//
// Thread: main. The model, the console and the activation must outlive this object; a flow that
// outlives it, or the console, ends at its next resumption.

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/reels/BatchImportRow.h"
#include "app/ui/reels/ReelAlertTexts.h"
#include "app/ui/reels/ReelFlowsConsole.h"
#include "app/ui/reels/ReelFlowsPort.h"
#include "engine/FrameOverlay.h"
#include "engine/GlCompositorParams.h"
#include "engine/ReelRouterPort.h"
#include "engine/Timecode.h"
#include "engine/VideoInfo.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/MainExecutorAwait.h"
#include "engine/base/Result.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace qv {
class Scheduler;
class WaveformViewModel;
}  // namespace qv

namespace qv::ui {

class AppActivation;
class ReelPanels;

// Whether the console that a flow works for is still there. A flow takes one when it starts and
// asks it after every co_await.
class FlowToken {
public:
    // The console's presence and the flows' own.
    FlowToken(std::weak_ptr<const void> console, std::weak_ptr<const void> flows);
    bool gone() const;

private:
    std::weak_ptr<const void> console_;
    std::weak_ptr<const void> flows_;
};

// A movie opened for probing, not yet placed, with the result of its first-frame test.
struct ReelProbe {
    std::shared_ptr<VideoOutputPipeline> pipeline;
    bool firstFrameDecoded = false;
};

class ReelFlows final : public ReelFlowsPort {
public:
    using PipelinePtr = std::shared_ptr<VideoOutputPipeline>;
    // Makes the reel router for a first reel: its width and height, the card-size cap, the
    // drawing parameters and the overlay sources. Nothing when no card compositor can be built.
    using RouterFactory = std::function<std::shared_ptr<ReelRouterPort>(
        int width, int height, int cardMaxLongEdge, const GlCompositorParams& params,
        OverlaySources sources)>;
    // Opens a movie outside any router (blocking; runs on the flow's worker).
    using PipelineOpener =
        std::function<Result<PipelinePtr>(const std::string& path, VideoOutputPipeline::Setup)>;

    struct Services {
        // Empty: ReelRouter::create on the model's executor and `scheduler`. Called on a worker
        // queue of `scheduler`, never on the main thread.
        RouterFactory makeRouter;
        // Empty: VideoOutputPipeline::open.
        PipelineOpener openPipeline;
        // The flows' worker queues and the decode pumps of what they open; the system's when
        // null. Must outlive every flow.
        Scheduler* scheduler = nullptr;
        // The open panels; null: QtReelPanels, made on first use. Must outlive this object.
        ReelPanels* panels = nullptr;
    };

    ReelFlows(WaveformViewModel& model, ReelFlowsConsole& console, AppActivation& activation,
              Services services);
    ~ReelFlows();
    ReelFlows(const ReelFlows&) = delete;
    ReelFlows& operator=(const ReelFlows&) = delete;

    // ---- Single-file import (ReelFlows+Import.cpp) ----

    // Imports one movie file as a reel: consults the file gate, then starts the import in a
    // main-thread task of its own and returns at once.
    void addReelFlow(const QString& path);

    // ---- Every import's entry, batch import (ReelFlows+Batch.cpp) ----

    // No path does nothing, one goes to addReelFlow, two or more are probed one after the other
    // and offered in the batch sheet. A batch waits while an earlier one is probing or its
    // sheet is open. Returns at once.
    void addReelsFlow(const std::vector<QString>& paths);
    // Asks the open panel for movie files (several at once) and hands the chosen ones, in the
    // panel's order, to addReelsFlow. Returns at once; a cancelled panel changes nothing.
    void loadVideo() override;
    // Lists the refused files in one alert; returns once the user dismissed it.
    QCoro::Task<void> reportBatchExclusions(std::vector<std::pair<QString, QString>> refused);
    void confirmBatchImport() override;
    void cancelBatchImport() override;

    // ---- Restoring a session's reels (ReelFlows+Restore.cpp) ----

    // Unloads every reel at once, then reopens the entries one by one in a main-thread task;
    // what cannot be reopened becomes an unresolved reel. A newer restore ends an older run at
    // its next resumption.
    void restoreReelsFromSession(const std::vector<SavedReelEntry>& entries) override;

    // ---- Removing and moving reels (ReelFlows+Edit.cpp) ----

    // Takes a placed reel off the timeline at once and tidies the model and the console: the
    // removed reel is remembered for the learned-version check, its card's fold and the focus
    // follow, and the loaded reel's fields are cleared (none left, the video chain released) or
    // describe the one reel left. Nothing without a router.
    void removeReelFlow(const Uuid& id) override;
    // Asks for a new start timecode for a placed reel and moves it there, or shows the overlap
    // alert; returns at once. An answer that comes once the timeline has been rebuilt (another
    // router) or without the reel is dropped.
    void repositionReelFlow(const Uuid& id) override;
    // A placed reel whose movie was lost while it played (the router's report) goes offline as
    // a reel that fails to reopen does: the model lists it with its reason (a file gone is
    // "missing", a changed or undecodable one "unreadable", with what happened for the row) and
    // it leaves the timeline as a removal does, without being remembered as removed. Relink
    // brings it back. Nothing when the model's router no longer has it.
    void takeReelOffline(const Reel& reel, const MediaLoss& loss);

    // ---- Offline reels (ReelFlows+Relink.cpp) ----

    // Asks for the folder that now holds the offline reels (as they are at the call) and, once
    // its files are indexed by name off the main thread, rebuilds every reel through the
    // restore: the loaded reels first, then the offline ones with the paths found, by start.
    // Reels still missing are listed in an alert. Returns once the panel has been asked; nothing
    // without offline reels.
    void relinkOfflineReels() override;

    // ---- Fixed import settings, shared by every flow that opens movies ----

    // Until a placed reel takes the model's own drawing parameters.
    static GlCompositorParams placeholderParams();
    // Band 1 and band 2 from the model's stores, band 1's tiles, the burnt-in timecode text.
    OverlaySources overlaySources() const;
    // The long edge the card may compose at (the card manager's rule).
    int cardMaxLongEdge() const;
    // The token of a flow that starts now.
    FlowToken flowToken() const;

    // ---- Flow primitives ----

    // Opens `path` for probing: through `router` when there is one, else on its own compositor
    // with the placeholder parameters and the cap; the first-frame test runs on the worker too.
    // Resumes on the main thread.
    QCoro::Task<Result<ReelProbe>> openProbe(std::string path,
                                             std::shared_ptr<ReelRouterPort> router);
    // Starts the card output for a placed reel; the running mode's description, or nothing.
    MainExecutorCompletion<std::optional<std::string>> startCard(
        std::shared_ptr<ReelRouterPort> router, float fps, int64_t width, int64_t height);
    // Starts the card for a placed reel once: not while it runs or another flow's start is out.
    // The mode is stored when the start is over unless `ended` then says the flow has ended.
    QCoro::Task<void> startCardOnce(std::shared_ptr<ReelRouterPort> router, VideoInfo info,
                                    std::function<bool()> ended = {});
    // The router for a first reel, made with the placeholder parameters, the overlay sources
    // and the cap on a worker of its own, its lost reels going to takeReelOffline; nothing when
    // the compositor cannot be built. Resumes on the main thread.
    QCoro::Task<std::shared_ptr<ReelRouterPort>> makeRouter(int width, int height);

    // ---- Alerts (ReelFlows+Alerts.cpp): each returns once the user dismissed it ----

    QCoro::Task<void> reportUnsupportedFile(QString path, QString why = {});
    QCoro::Task<void> reportHDRWarning(QString path);
    // Brings the application forward first.
    QCoro::Task<void> reportPullDownNotReported(QString path, TimecodeConvention session,
                                                TimecodeConvention reel, bool hostNeverReports);
    QCoro::Task<void> reportSessionFrameRateBlocked(QString path, TimecodeConvention session,
                                                    TimecodeConvention reel);
    QCoro::Task<void> reportFrameRateMismatchBlocked(QString path, VideoInfo info,
                                                     VideoInfo sessionInfo);
    QCoro::Task<void> reportFormatMismatchWarning(QString path, VideoInfo info);
    // Writes its diagnostic line first.
    QCoro::Task<void> reportCardFrameRateWarning(QString path, VideoInfo info);
    QCoro::Task<void> reportOverlapFailure(QString path);
    QCoro::Task<void> reportReelVersionOverLearned(QString oldName);
    QCoro::Task<void> reportCompositorUnavailable();

    // ---- Log texts ----

    // "IMPORT refusé : " + the file's description + " " + what went wrong.
    static std::string refusalLine(const QString& path, const std::string& what);
    // An opening error's text without the file's path (engine errors end with ": <path>") and
    // without its name (the decoder's name the movie).
    static std::string withoutPath(const std::string& message, const std::string& path);

private:
    QCoro::Task<void> refuseAtGate(QString path);
    QCoro::Task<void> importReel(QString path);
    // A later reel against the session format: a cadence 0.01 fps or more off is blocked,
    // another size is warned about. False when the flow ends there (its pipeline let go).
    QCoro::Task<bool> admitLaterReel(QString path, VideoInfo info, PipelinePtr pipeline,
                                     FlowToken token);
    QCoro::Task<void> showAlert(ReelAlertText text);
    QCoro::Task<void> probeBatch(std::vector<QString> paths);
    // Places the confirmed rows; what is not placed stays in the sheet with its reason.
    QCoro::Task<void> commitBatch();
    // Starts the next waiting batch, if any; called when the current one is over.
    void batchEnded();
    QCoro::Task<void> runRestore(int generation, std::vector<SavedReelEntry> entries);
    QCoro::Task<void> runLoadVideo();
    QCoro::Task<void> runRelink(std::vector<SavedReelEntry> snapshot);
    ReelPanels& panels();
    QCoro::Task<void> runReposition(Reel reel, std::shared_ptr<ReelRouterPort> router,
                                    QString startText, int64_t quanta, bool pullDown);
    // Takes a placed reel off `router`'s timeline and tidies the model and the console after it
    // (the fold and focus, the loaded reel's fields).
    void takeOffTimeline(ReelRouterPort& router, const Uuid& id);

    ReelFlowsConsole& console_;
    WaveformViewModel& model_;
    AppActivation& activation_;
    Services services_;
    // The panels made on first use when none was given.
    std::unique_ptr<ReelPanels> systemPanels_;
    // A card start is out (one flow waits for it); the next placed reel does not start another.
    bool cardStarting_ = false;
    // A batch is probing or its sheet is open; later batches wait in `waitingBatches_`.
    bool batchRunning_ = false;
    std::deque<std::vector<QString>> waitingBatches_;
    // The confirmed rows are being placed (a first router may be in the making): the sheet's
    // confirmation is not taken twice.
    bool batchCommitting_ = false;
    // Flows hold it weakly: it expires with this object.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace qv::ui
