// The reel flows' fixed import settings and the primitives every flow awaits: the probe opening,
// the router's making and the card start.

#include "app/ui/reels/ReelFlows.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

#include <utility>

#include "app/model/WaveformDataStore.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/reels/ReelPanels.h"
#include "app/ui/reels/RelinkFolderIndex.h"
#include "engine/ReelRouter.h"
#include "engine/base/Scheduler.h"

namespace qv::ui {

FlowToken::FlowToken(std::weak_ptr<const void> console, std::weak_ptr<const void> flows)
    : console_(std::move(console)), flows_(std::move(flows)) {}

bool FlowToken::gone() const { return console_.expired() || flows_.expired(); }

ReelFlows::ReelFlows(WaveformViewModel& model, ReelFlowsConsole& console, AppActivation& activation,
                     Services services)
    : console_(console), model_(model), activation_(activation), services_(std::move(services)) {}

ReelFlows::~ReelFlows() = default;

GlCompositorParams ReelFlows::placeholderParams() {
    return GlCompositorParams(1.0f / 3.0f, 0.8f, ColorRgba{0.255f, 0.412f, 0.882f, 1.0f},
                              ColorRgba{1.0f, 0.18f, 0.18f, 1.0f}, 0.0f, 0.5f, 0.0f, 0.6f, 0.0f,
                              true, std::nullopt);
}

OverlaySources ReelFlows::overlaySources() const {
    OverlaySources sources;
    const std::shared_ptr<WaveformDataStore> band1 = model_.waveformStore();
    const std::shared_ptr<WaveformDataStore> band2 = model_.waveformStore2();
    sources.amplitude = [band1](double seconds, int count, double span) {
        return band1->window(seconds, count, span);
    };
    sources.secondAmplitude = [band2](double seconds, int count, double span) {
        return band2->window(seconds, count, span);
    };
    sources.timecodeText = [formatter = model_.tcFormatter()](double seconds) {
        return formatter->text(seconds);
    };
    sources.tiles = band1->tileSource();
    return sources;
}

int ReelFlows::cardMaxLongEdge() const { return int(model_.deckLinkManager().cardMaxLongEdge()); }

FlowToken ReelFlows::flowToken() const { return FlowToken(console_.presence(), alive_); }

QCoro::Task<std::shared_ptr<ReelRouterPort>> ReelFlows::makeRouter(int width, int height) {
    RouterFactory factory = services_.makeRouter;
    if (!factory) {
        factory = [main = &model_.mainExecutor(), scheduler = services_.scheduler](
                      int w, int h, int cap, const GlCompositorParams& params,
                      OverlaySources sources) -> std::shared_ptr<ReelRouterPort> {
            ReelRouter::Environment environment;
            environment.main = main;
            environment.scheduler = scheduler;
            return ReelRouter::create(w, h, cap, params, std::move(sources),
                                      std::move(environment));
        };
    }
    // Making the card compositor (a GL context of its own, its shaders compiled) took tens of
    // seconds on a loaded software renderer: it runs on a worker while the main thread goes on
    // answering the plug-in and running the model's timers. The queue lives in this frame, which
    // only resumes once the worker's task has answered.
    Scheduler& scheduler = services_.scheduler ? *services_.scheduler : Scheduler::system();
    const std::unique_ptr<SerialQueue> worker =
        scheduler.makeQueue("com.quorvelleapp.card-compositor");
    using Made = std::shared_ptr<ReelRouterPort>;
    std::function<void(std::function<void(Made)>)> make =
        [queue = worker.get(), factory = std::move(factory), width, height,
         cap = cardMaxLongEdge(), params = placeholderParams(),
         sources = overlaySources()](std::function<void(Made)> complete) {
            queue->async([factory, width, height, cap, params, sources, complete] {
                complete(factory(width, height, cap, params, sources));
            });
        };
    const FlowToken token = flowToken();
    Made router = co_await awaitCompletion<Made>(model_.mainExecutor(), std::move(make));
    if (router && !token.gone()) {
        // The outputs compose gap frames from the loss on, but a preview's picture reaches the
        // screen only through the window's next drawing, which waits for the main thread: taking
        // the reel off (the reel list, the console's layout) comes once every preview shows a
        // frame drawn after the loss, not before the lost movie's last picture gives way.
        router->setMediaLossListener([this, token](const Reel& reel, const MediaLoss& loss) {
            if (token.gone()) return;
            model_.afterPreviewsShowNextDraw([this, token, reel, loss] {
                if (!token.gone()) takeReelOffline(reel, loss);
            });
        });
    }
    co_return router;
}

// The awaiting is written with named functions before each co_await: GCC 12 destroys a capturing
// lambda written inside a co_await expression twice.

QCoro::Task<Result<ReelProbe>> ReelFlows::openProbe(std::string path,
                                                    std::shared_ptr<ReelRouterPort> router) {
    MainExecutor& main = model_.mainExecutor();
    Scheduler& scheduler = services_.scheduler ? *services_.scheduler : Scheduler::system();
    // Lives in this frame, which only resumes once the worker's task has answered.
    const std::unique_ptr<SerialQueue> worker = scheduler.makeQueue("com.quorvelleapp.reel-probe");
    SerialQueue* queue = worker.get();

    if (router) {
        using Opened = ReelRouterPort::PipelineResult;
        std::function<void(std::function<void(Opened)>)> open =
            [&router, &path](std::function<void(Opened)> complete) {
                router->openForProbe(path, std::move(complete));
            };
        Opened opened = co_await awaitCompletion<Opened>(main, std::move(open));
        if (!opened) co_return Result<ReelProbe>(opened.error());
        PipelinePtr pipeline = std::move(opened.value());
        // The test moves the decoder and may take a while: on the worker as well.
        std::function<void(std::function<void(bool)>)> test =
            [queue, pipeline](std::function<void(bool)> complete) {
                queue->async([pipeline, complete]() mutable {
                    const bool decoded = pipeline->canDecodeFirstFrame();
                    pipeline.reset();
                    complete(decoded);
                });
            };
        const bool decoded = co_await awaitCompletion<bool>(main, std::move(test));
        co_return Result<ReelProbe>(ReelProbe{std::move(pipeline), decoded});
    }

    VideoOutputPipeline::Setup setup;
    setup.cardMaxLongEdge = cardMaxLongEdge();
    setup.params = placeholderParams();
    setup.sources = overlaySources();
    setup.scheduler = services_.scheduler;
    PipelineOpener opener = services_.openPipeline;
    if (!opener) {
        opener = [](const std::string& file, VideoOutputPipeline::Setup pipelineSetup) {
            return VideoOutputPipeline::open(file, std::move(pipelineSetup));
        };
    }
    std::function<void(std::function<void(Result<ReelProbe>)>)> open =
        [queue, opener = std::move(opener), path,
         setup = std::move(setup)](std::function<void(Result<ReelProbe>)> complete) {
            queue->async([opener, path, setup, complete] {
                Result<PipelinePtr> opened = opener(path, setup);
                if (!opened) return complete(opened.error());
                ReelProbe probe{std::move(opened.value()), false};
                probe.firstFrameDecoded = probe.pipeline->canDecodeFirstFrame();
                complete(std::move(probe));
            });
        };
    co_return co_await awaitCompletion<Result<ReelProbe>>(main, std::move(open));
}

MainExecutorCompletion<std::optional<std::string>> ReelFlows::startCard(
    std::shared_ptr<ReelRouterPort> router, float fps, int64_t width, int64_t height) {
    using Mode = std::optional<std::string>;
    CardOutputPort& card = model_.deckLinkManager();
    const double offsetMs = model_.cardOutputOffsetMs();
    return awaitCompletion<Mode>(
        model_.mainExecutor(), [&card, router = std::move(router), fps, width, height,
                                offsetMs](std::function<void(Mode)> complete) {
            card.start(router, fps, width, height, offsetMs, std::move(complete));
        });
}

QCoro::Task<void> ReelFlows::startCardOnce(std::shared_ptr<ReelRouterPort> router,
                                           VideoInfo info, std::function<bool()> ended) {
    if (model_.deckLinkModeDescription() || cardStarting_) co_return;
    cardStarting_ = true;
    const FlowToken token = flowToken();
    WaveformViewModel& model = model_;
    const float fps = info.frameRate > 0 ? info.frameRate : 25.0f;
    std::optional<std::string> mode =
        co_await startCard(std::move(router), fps, info.width, info.height);
    if (token.gone()) co_return;
    cardStarting_ = false;
    if (!ended || !ended()) model.setDeckLinkModeDescription(std::move(mode));
}

std::string ReelFlows::refusalLine(const QString& path, const std::string& what) {
    return "IMPORT refusé : " + logDescription(path) + " " + what;
}

std::string ReelFlows::withoutPath(const std::string& message, const std::string& path) {
    std::string text = message;
    const auto cut = [&text](const std::string& part) {
        if (part.empty()) return;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
            // "...: <path>" and "the movie <name>: ..." lose the space before the name too.
            const size_t from = at > 0 && text[at - 1] == ' ' ? at - 1 : at;
            text.erase(from, at + part.size() - from);
            at = from;
        }
    };
    cut(path);
    cut(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    if (text.ends_with(':')) text.pop_back();
    return text;
}

}  // namespace qv::ui
