// Scenes of the console window's root view with its preview pane (the other slots still
// empty): the header's chips in their states (no plug-in yet and no card; learn needed with a
// card; waveform ready with a running card output; the plug-in lost with an unstable card
// output), at the console's minimum size and at a wide size; the preview pane's states (no
// video, a video drawn by a router, popped out, a frame-rate hold, a stall, a learn under way,
// the connection flash). Then the control column's waveform card (both panels expanded, band 2
// without data) and timecode card, each in a card of the column's width.

#include <QQuickItem>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/decklink/CardOutputPort.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/preview/PreviewGlView.h"
#include "engine/ReelRouterPort.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tools/ui-snap/SceneModel.h"
#include "tools/ui-snap/SceneRegistry.h"

namespace qv::snap {
namespace {

// A card manager that only has a name (or none): the chips read nothing else.
class NamedCard final : public CardOutputPort {
public:
    explicit NamedCard(std::optional<std::string> name) : name_(std::move(name)) {}
    void start(std::shared_ptr<ReelRouterPort>, float, int64_t, int64_t, double,
               std::function<void(std::optional<std::string>)>) override {}
    void stop() override {}
    void freezeForStop() override {}
    void resumeIfFrozen() override {}
    std::optional<CardHealth> pollHealth() override { return std::nullopt; }
    bool supportsOutput(float, int64_t, int64_t) override { return true; }
    int64_t cardMaxLongEdge() override { return 3840; }
    const std::optional<std::string>& deviceName() const override { return name_; }

private:
    std::optional<std::string> name_;
};

// A router whose every preview frame is one still picture (a sky over a horizon with colour
// bars); it does nothing else.
class StillPictureRouter final : public ReelRouterPort {
public:
    StillPictureRouter() : picture_(PixelBuffer::create(960, 540)) {
        const uint8_t bars[7][3] = {{192, 192, 192}, {0, 192, 192}, {192, 192, 0}, {0, 192, 0},
                                    {192, 0, 192},   {0, 0, 192},   {192, 0, 0}};
        for (int y = 0; y < picture_.height(); ++y) {
            uint8_t* row = picture_.row(y);
            for (int x = 0; x < picture_.width(); ++x) {
                uint8_t* px = row + 4 * x;  // BGRA
                if (y < 300) {
                    const double t = double(y) / 300;
                    px[0] = uint8_t(200 - 80 * t), px[1] = uint8_t(140 - 40 * t),
                    px[2] = uint8_t(60 + 40 * t);
                } else if (y < 380) {
                    const uint8_t* bar = bars[x * 7 / picture_.width()];
                    px[0] = bar[2], px[1] = bar[1], px[2] = bar[0];
                } else {
                    px[0] = 40, px[1] = 60, px[2] = 50;
                }
                px[3] = 255;
            }
        }
    }
    std::vector<Reel> reels() const override { return {}; }
    void removeReel(const Uuid&) override {}
    Result<void> repositionReel(const Uuid&, double) override { return {}; }
    void setMediaLossListener(std::function<void(const Reel&, const MediaLoss&)>) override {}
    void openForProbe(const std::string&, std::function<void(PipelineResult)> done) override {
        done(Error{1, "a still picture only"});
    }
    Result<Reel> commitReel(std::shared_ptr<VideoOutputPipeline>, const std::string&,
                            const std::string&, double) override {
        return Error{1, "a still picture only"};
    }
    void updateFromProTools(bool, double, double, uint64_t, ExternalSeek) override {}
    double currentPTPosition(uint64_t) override { return 0; }
    bool isPlaying() const override { return false; }
    void togglePlayPause() override {}
    void pause(double, ExternalSeek) override {}
    void setScrubbing(bool) override {}
    void discardQueuedPreviewOutput(uint64_t) override {}
    void setTransportHeld(bool) override {}
    void setParams(const GlCompositorParams&) override {}
    void setWaveformSpan(double) override {}
    void setPreviewOutputOffsetMs(double) override {}
    PixelBuffer previewFrame(uint64_t, OutputID, CompositionMemo*) override { return picture_; }
    void setPreviewTargetSize(const std::string&, int64_t, int64_t) override {}
    void clearPreviewTargetSize(const std::string&) override {}
    bool render(uint8_t*, int, int, int, uint64_t, uint64_t, double) override { return false; }
    void setCardOutputActive(bool) override {}

private:
    const PixelBuffer picture_;
};

struct ConsoleState {
    enum class Plugin { none, learnNeeded, ready, lost };
    Plugin plugin = Plugin::none;
    std::optional<std::string> card;
    std::optional<std::string> mode;
    std::optional<CardHealth> health;
    // The preview pane's states.
    enum class Preview { noVideo, video, poppedOut, frameRateHold, stall, learning, flash };
    Preview preview = Preview::noVideo;
};

// A model on a virtual clock of its own and the console's controller over it; both live while
// the scene is shown.
struct ConsoleScene {
    VirtualClock clock;
    ManualExecutor main{clock};
    InMemoryUserDefaults defaults;
    AlwaysShown visibility;
    ui::AccessibilityPreferences a11y{std::make_unique<display::SimulatedDisplayOptions>()};
    ui::BrandLogo noLogo{[] { return QImage(); }};
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<ui::ProConsoleController> controller;
    std::unique_ptr<ui::ConsolePreviewController> preview;

    explicit ConsoleScene(const ConsoleState& state) {
        WaveformViewModel::Services services{main, defaults, {}, {}};
        services.makeCardOutput = [card = state.card] { return std::make_unique<NamedCard>(card); };
        model = makeSceneModel(std::move(services), clock);
        using Plugin = ConsoleState::Plugin;
        if (state.plugin != Plugin::none) model->updatePluginState("idle");
        if (state.plugin == Plugin::ready || state.plugin == Plugin::lost)
            model->loadPluginCache(std::vector<float>(200, 0.5f), 100, 0, 1);
        if (state.plugin == Plugin::lost) {
            model->handlePluginSocketDisconnected();
            clock.advance(1'500'000'000);
        }
        model->setDeckLinkModeDescription(state.mode);
        model->setDeckLinkHealth(state.health);
        controller = std::make_unique<ui::ProConsoleController>(*model, visibility, a11y, noLogo);
        preview = std::make_unique<ui::ConsolePreviewController>(*model, main, *controller->state(),
                                                                 visibility);
        setPreview(state.preview);
    }

    void setPreview(ConsoleState::Preview state) {
        using Preview = ConsoleState::Preview;
        if (state == Preview::noVideo || state == Preview::learning) {
            if (state == Preview::learning) model->updatePluginState("scanning");
            return;
        }
        VideoInfo format;
        format.width = 1920;
        format.height = 1080;
        format.frameRate = 25;
        model->setSessionFormat(format);
        model->setReelRouter(std::make_shared<StillPictureRouter>());
        switch (state) {
            case Preview::poppedOut:
                model->setIsVideoPoppedOut(true);
                break;
            case Preview::frameRateHold:
                // The reel counts 25 frames a second, the session 24.
                model->updateSessionFrameRate(24, false, false);
                break;
            case Preview::stall:
                // Positions stop advancing while the session plays; then the socket goes, so
                // no position can be run on from the play anchor.
                model->updatePluginState("idle");
                model->updateFromPlugin(10.0, true, 0, 1.0, 0, false, clock.nowNs());
                for (int i = 0; i < 14; ++i) {
                    clock.advance(100'000'000);
                    model->updateFromPlugin(10.0, true, 0, 1.0, 0, false, clock.nowNs());
                }
                model->handlePluginSocketDisconnected();
                break;
            case Preview::flash:
                controller->state()->setFlashOpacity(1);
                controller->state()->setGlowRadius(8);
                break;
            default:
                break;
        }
    }
};

bool showConsole(ui::ViewHarness& harness, QSize size, KeepAlive& keep, ConsoleState state) {
    auto scene = std::make_shared<ConsoleScene>(state);
    keep.push_back(scene);
    if (!harness.show(
            ui::UiEngine::viewUrl(QStringLiteral("ProConsoleView")), size,
            {{QStringLiteral("controller"), QVariant::fromValue(scene->controller.get())},
             {QStringLiteral("previewController"), QVariant::fromValue(scene->preview.get())}}))
        return false;
    // The first frame (a gap frame builds its compositor first, slow on a loaded machine): the
    // picture is taken with whatever has arrived by then.
    if (auto* view = qobject_cast<ui::PreviewGlView*>(harness.find(QStringLiteral("previewView"))))
        harness.waitFor([&] { return !view->frameRect().isEmpty(); }, 30000);
    return true;
}

SceneRegistrar scene(const char* name, QSize size, ConsoleState state) {
    return SceneRegistrar{{
        QString::fromUtf8(name),
        size,
        [state](ui::ViewHarness& harness, QSize shown, KeepAlive& keep) {
            return showConsole(harness, shown, keep, state);
        },
    }};
}

// One card of the control column (`card` is its QML type, `property` the console controller's
// property holding its controller) in a ProCard 272 wide, as the column lays it.
bool showCard(ui::ViewHarness& harness, QSize size, KeepAlive& keep, const QByteArray& card,
              const QByteArray& property) {
    auto scene =
        std::make_shared<ConsoleScene>(ConsoleState{ConsoleState::Plugin::ready, {}, {}, {}});
    keep.push_back(scene);
    scene->model->setWaveform1Name("Dialog");
    scene->model->setExpandedWaveforms({1, 2});
    return harness.showSource(
        "import QtQuick\nimport Quorvelle.Ui\n"
        "HintLayer { id: root; required property ProConsoleController consoleController\n"
        "  Rectangle { anchors.fill: parent; color: ProTheme.bg }\n"
        "  ProCard { x: 14; y: 14; width: 272\n"
        "    " +
            card + " { controller: root.consoleController." + property + " } } }",
        size,
        {{QStringLiteral("consoleController"), QVariant::fromValue(scene->controller.get())}});
}

SceneRegistrar cardScene(const char* name, QSize size, const char* card, const char* property) {
    return SceneRegistrar{{
        QString::fromUtf8(name),
        size,
        [card, property](ui::ViewHarness& harness, QSize shown, KeepAlive& keep) {
            return showCard(harness, shown, keep, card, property);
        },
    }};
}

using Plugin = ConsoleState::Plugin;
const SceneRegistrar minimum = scene("console-minimum-not-connected", {1010, 600}, {});
const SceneRegistrar learnNeeded =
    scene("console-learn-needed", {1010, 600}, {Plugin::learnNeeded, "DeckCard Mini", {}, {}});
const SceneRegistrar ready =
    scene("console-wide-ready", {1600, 900},
          {Plugin::ready, "DeckCard Mini", "1920×1080 · 25p", CardHealth{true, 0}});
const SceneRegistrar lost =
    scene("console-plugin-lost", {1010, 600},
          {Plugin::lost, "DeckCard Mini", "1920×1080 · 25p", CardHealth{true, 3}});
const SceneRegistrar waveformCard =
    cardScene("console-waveform-card", {300, 1010}, "WaveformCard", "waveformCard");
const SceneRegistrar timecodeCard =
    cardScene("console-timecode-card", {300, 260}, "TimecodeCard", "timecodeCard");

}  // namespace
}  // namespace qv::snap

namespace qv::snap {
namespace {

using Preview = ConsoleState::Preview;
SceneRegistrar previewScene(const char* name, Plugin plugin, Preview preview) {
    return scene(name, {1265, 800}, {plugin, "DeckCard Mini", {}, {}, preview});
}

const SceneRegistrar previewNoVideo =
    previewScene("console-preview-no-video", Plugin::learnNeeded, Preview::noVideo);
const SceneRegistrar previewVideo =
    previewScene("console-preview-video", Plugin::ready, Preview::video);
const SceneRegistrar previewPoppedOut =
    previewScene("console-preview-popped-out", Plugin::ready, Preview::poppedOut);
const SceneRegistrar previewHold =
    previewScene("console-preview-frame-rate-hold", Plugin::ready, Preview::frameRateHold);
const SceneRegistrar previewStall =
    previewScene("console-preview-stall", Plugin::ready, Preview::stall);
const SceneRegistrar previewLearning =
    previewScene("console-preview-learning", Plugin::learnNeeded, Preview::learning);
const SceneRegistrar previewFlash =
    previewScene("console-preview-flash", Plugin::ready, Preview::flash);

}  // namespace
}  // namespace qv::snap
