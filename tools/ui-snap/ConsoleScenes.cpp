// Scenes of the console window's root view with its slots still empty: the header's chips in
// their states (no plug-in yet and no card; learn needed with a card; waveform ready with a
// running card output; the plug-in lost with an unstable card output), at the console's minimum
// size and at a wide size. Then the control column's waveform card (both panels expanded, band 2
// without data) and timecode card, each in a card of the column's width.

#include <QQuickItem>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/decklink/CardOutputPort.h"
#include "app/link/MMCListener.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/AccessibilityPreferences.h"
#include "app/ui/UiEngine.h"
#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "platform/midi/SimulatedMidiInput.h"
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

class AlwaysShown final : public ui::ConsoleVisibility {
public:
    bool consoleHidden() const override { return false; }
};

struct ConsoleState {
    enum class Plugin { none, learnNeeded, ready, lost };
    Plugin plugin = Plugin::none;
    std::optional<std::string> card;
    std::optional<std::string> mode;
    std::optional<CardHealth> health;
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

    explicit ConsoleScene(const ConsoleState& state) {
        WaveformViewModel::Services services{main, defaults, {}, {}};
        services.makeCardOutput = [card = state.card] { return std::make_unique<NamedCard>(card); };
        services.makeMidiListener = [this](MMCListener::Callbacks callbacks) {
            return std::make_unique<MMCListener>(std::move(callbacks),
                                                 std::make_unique<SimulatedMidiInput>(), clock);
        };
        model = std::make_unique<WaveformViewModel>(std::move(services));
        clock.runDue();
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
    }
};

bool showConsole(ui::ViewHarness& harness, QSize size, KeepAlive& keep, ConsoleState state) {
    auto scene = std::make_shared<ConsoleScene>(state);
    keep.push_back(scene);
    return harness.show(
        ui::UiEngine::viewUrl(QStringLiteral("ProConsoleView")), size,
        {{QStringLiteral("controller"), QVariant::fromValue(scene->controller.get())}});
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
