#pragma once

// The reel flows on virtual time, against the recording router and its factory, a scripted
// opener whose movies the tests describe, the recording card and the console's shared state,
// whose request slots the tests answer.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/reels/ReelFlows.h"
#include "app/ui/reels/RelinkFolderIndex.h"
#include "engine/GlCompositor.h"
#include "engine/ReelRouter.h"
#include "engine/VideoOutputPipeline.h"
#include "engine/base/Scheduler.h"
#include "tests/fakes/RecordingAppActivation.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/fakes/ScriptedDecoder.h"
#include "tests/fakes/ScriptedReelPanels.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {

using Model = WaveformViewModel;

inline VideoInfo movieInfo(float rate, int64_t width = 640, int64_t height = 360,
                           double duration = 10.0) {
    return VideoInfo("h264", "avc1", width, height, rate, duration, false, std::nullopt, false);
}

// How the scripted opener answers for one file.
struct ScriptedMovie {
    VideoInfo info = movieInfo(25);
    bool firstFrameFails = false;
    std::optional<Error> openError;
};

// A movie that opens and decodes, described by `info`.
inline ScriptedMovie playable(VideoInfo info) {
    return ScriptedMovie{std::move(info), false, std::nullopt};
}

// Workers whose tasks can be held back, as a worker busy for a long time holds them: the tasks
// given while held run once released. Queues of the ManualScheduler underneath.
class HeldWorkers final : public Scheduler {
public:
    explicit HeldWorkers(Scheduler& underneath) : underneath_(underneath) {}
    void hold() { held_ = true; }
    void release() {
        held_ = false;
        auto parked = std::exchange(parked_, {});
        for (auto& [queue, task] : parked) queue->async(std::move(task));
    }
    std::unique_ptr<SerialQueue> makeQueue(std::string label) override {
        return std::make_unique<Queue>(*this, underneath_.makeQueue(std::move(label)));
    }
    const HostClock& clock() const override { return underneath_.clock(); }

private:
    class Queue final : public SerialQueue {
    public:
        Queue(HeldWorkers& owner, std::unique_ptr<SerialQueue> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        const std::string& label() const override { return inner_->label(); }
        void async(std::function<void()> task) override {
            if (!owner_.held_) return inner_->async(std::move(task));
            owner_.parked_.emplace_back(inner_.get(), std::move(task));
        }
        void sync(const std::function<void()>& task) override { inner_->sync(task); }
        std::unique_ptr<RepeatingTimer> makeTimer(TimerSpec spec,
                                                  std::function<void()> handler) override {
            return inner_->makeTimer(spec, std::move(handler));
        }
        bool isCurrent() const override { return inner_->isCurrent(); }

    private:
        HeldWorkers& owner_;
        std::unique_ptr<SerialQueue> inner_;
    };

    Scheduler& underneath_;
    bool held_ = false;
    std::vector<std::pair<SerialQueue*, std::function<void()>>> parked_;
};

class ReelFlowsFixture : public test::FollowFixture {
protected:
    QTemporaryDir folder;
    std::unique_ptr<ConsoleSharedState> console;
    test::RecordingAppActivation activation;
    test::ScriptedReelPanels panels;
    std::unique_ptr<ReelFlows> flows;

    std::map<std::string, ScriptedMovie> movies;
    std::vector<std::string> opened;  // paths, in the order the opener got them
    // Every pipeline the opener made, to see that a refused one is let go.
    std::vector<std::weak_ptr<VideoOutputPipeline>> pipelines;
    std::shared_ptr<GlCompositor> compositor;
    // The factory's routers; none while it fails.
    std::vector<std::shared_ptr<test::RecordingReelRouter>> madeRouters;
    bool compositorFails = false;
    int compositorFailuresLeft = 0;     // the next makings that fail
    std::vector<std::string> madeWith;  // "640x360 cap 3840" per call

    void SetUp() override {
        FollowFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        compositor = GlCompositor::create(64, 36);
        ASSERT_TRUE(compositor) << "the scripted pipelines share one compositor";
        console = std::make_unique<ConsoleSharedState>(model->mainExecutor());
        flows = std::make_unique<ReelFlows>(*model, *console, activation, flowServices(scheduler));
    }
    // The scripted opener, the recording router's factory and the panels, on `workers`.
    ReelFlows::Services flowServices(Scheduler& workers) {
        ReelFlows::Services services;
        services.scheduler = &workers;
        services.panels = &panels;
        services.openPipeline = [this](const std::string& path, VideoOutputPipeline::Setup setup) {
            return open(path, std::move(setup));
        };
        services.makeRouter = [this](int width, int height, int cap, const GlCompositorParams&,
                                     OverlaySources) -> std::shared_ptr<ReelRouterPort> {
            madeWith.push_back(std::to_string(width) + "x" + std::to_string(height) + " cap " +
                               std::to_string(cap));
            if (compositorFails) return nullptr;
            if (compositorFailuresLeft > 0) {
                --compositorFailuresLeft;
                return nullptr;
            }
            auto router = std::make_shared<test::RecordingReelRouter>();
            wireProbes(*router);
            madeRouters.push_back(router);
            return router;
        };
        return services;
    }
    void TearDown() override {
        flows.reset();
        console.reset();
        // A card start still out ends as a card that did not start; the flows then see the
        // console gone.
        if (card->pendingDone) std::exchange(card->pendingDone, nullptr)(std::nullopt);
        // So do the panels' questions, as cancelled.
        if (panels.folderPending()) panels.answerFolder(std::nullopt);
        if (panels.moviesPending()) panels.answerMovies({});
        clock.runDue();  // resumes the flows that were answered as the console went
        FollowFixture::TearDown();
    }

    // A file that exists (the flow never opens a path that does not), described by `movie`.
    QString file(const std::string& name, ScriptedMovie movie = {}) {
        const QString path = folder.filePath(QString::fromStdString(name));
        QFile created(path);
        EXPECT_TRUE(created.open(QIODevice::WriteOnly));
        movies[path.toStdString()] = std::move(movie);
        return path;
    }

    Result<std::shared_ptr<VideoOutputPipeline>> open(const std::string& path,
                                                      VideoOutputPipeline::Setup setup) {
        opened.push_back(path);
        const ScriptedMovie& movie = movies.at(path);
        if (movie.openError) return *movie.openError;
        auto decoder = std::make_shared<test::ScriptedDecoder>(movie.info.frameRate, 1, 25, 10);
        decoder->described = movie.info;
        decoder->failAlways = movie.firstFrameFails;
        setup.compositor = compositor;
        auto pipeline = VideoOutputPipeline::create(decoder, std::move(setup));
        if (pipeline) pipelines.push_back(pipeline.value());
        return pipeline;
    }
    void wireProbes(test::RecordingReelRouter& router) {
        router.probeAnswer = [this](const std::string& path) {
            VideoOutputPipeline::Setup setup;
            setup.scheduler = &scheduler;
            return open(path, std::move(setup));
        };
    }
    // A router in the model as an earlier import leaves it, with `format` as the session's.
    std::shared_ptr<test::RecordingReelRouter> existingRouter(const VideoInfo& format) {
        auto router = std::make_shared<test::RecordingReelRouter>();
        wireProbes(*router);
        model->setReelRouter(router);
        model->setSessionFormat(format);
        model->setDeckLinkModeDescription(std::string("1920×1080 · 25p"));
        router->clearCalls();
        return router;
    }

    void import(const QString& path) {
        flows->addReelFlow(path);
        clock.runDue();
    }
    // The alert on screen, or nothing.
    std::optional<ReelAlertText> alert() const {
        const ReelAlertRequest* request = console->reelAlertRequest();
        if (!request) return std::nullopt;
        return ReelAlertText{request->title, request->message, request->okLabel};
    }
    QString alertTitle() const { return alert() ? alert()->title : QString(); }
    void dismissAlert() {
        ASSERT_NE(console->reelAlertRequest(), nullptr);
        console->answerReelAlert(console->reelAlertRequest()->id);
        clock.runDue();
    }
    // The question's default text, or nothing while none is asked.
    std::optional<QString> question() const {
        const TimecodeEntryRequest* request = console->timecodeEntryRequest();
        if (!request) return std::nullopt;
        return request->defaultValue;
    }
    void answer(std::optional<QString> text) {
        ASSERT_NE(console->timecodeEntryRequest(), nullptr);
        console->answerTimecodeEntry(console->timecodeEntryRequest()->id, std::move(text));
        clock.runDue();
    }
    void finishCardStart(std::optional<std::string> mode) {
        ASSERT_TRUE(card->pendingDone);
        auto done = std::move(card->pendingDone);
        card->pendingDone = nullptr;
        done(std::move(mode));
        clock.runDue();
    }
    bool everyPipelineReleased() const {
        for (const auto& pipeline : pipelines)
            if (!pipeline.expired()) return false;
        return true;
    }
    // The flows' lines, without the pipelines' own (their preview rule, once per process).
    std::vector<std::string> importLines() const { return scrubLines({"APER\u00C7U"}); }
    static std::string describe(const QString& path) { return logDescription(path); }
};

}  // namespace qv::ui
