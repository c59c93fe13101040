#include "app/ui/console/ConsoleReactions.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/AppActivation.h"
#include "app/ui/reels/ReelFlowsPort.h"
#include "engine/ReelRouterPort.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;

// Runs `fn` with each value of a published property that differs from the one before; the first
// "before" is the value the property holds now, so nothing runs for it. `project` picks the part
// of the value that is watched.
template <typename Get, typename Arg, typename Project, typename Fn>
void whenChanged(QObject* context, Model& model, Get get, void (Model::*signal)(Arg),
                 Project project, Fn fn) {
    using Value = std::remove_cvref_t<decltype(project((model.*get)()))>;
    auto last = std::make_shared<Value>(project((model.*get)()));
    QObject::connect(&model, signal, context, [last, project, fn](Arg value) {
        Value now = project(value);
        if (now == *last) return;
        *last = std::move(now);
        fn(*last);
    });
}

template <typename Get, typename Arg, typename Fn>
void whenChanged(QObject* context, Model& model, Get get, void (Model::*signal)(Arg), Fn fn) {
    whenChanged(context, model, get, signal, [](const auto& value) { return value; },
                std::move(fn));
}

}  // namespace

ConsoleReactions::ConsoleReactions(ProConsoleController& console, AppActivation& activation,
                                   ReelFlowsPort* reelFlows, QObject* parent)
    : QObject(parent), console_(console), activation_(activation), reelFlows_(reelFlows) {
    Model& model = console_.model();
    const auto params = [this](const auto&) { pushParams(); };
    whenChanged(this, model, &Model::waveformVisible, &Model::waveformVisibleChanged, params);
    whenChanged(this, model, &Model::waveformVerticalPosition,
                &Model::waveformVerticalPositionChanged, params);
    whenChanged(this, model, &Model::waveformHeight, &Model::waveformHeightChanged, params);
    whenChanged(this, model, &Model::playheadRatio, &Model::playheadRatioChanged, params);
    whenChanged(this, model, &Model::playheadThickness, &Model::playheadThicknessChanged, params);
    whenChanged(this, model, &Model::waveformColor, &Model::waveformColorChanged, params);
    whenChanged(this, model, &Model::playheadColor, &Model::playheadColorChanged, params);
    whenChanged(this, model, &Model::waveformOutline, &Model::waveformOutlineChanged, params);
    whenChanged(this, model, &Model::waveformBackgroundOpacity,
                &Model::waveformBackgroundOpacityChanged, params);
    whenChanged(this, model, &Model::waveform2Visible, &Model::waveform2VisibleChanged, params);
    whenChanged(this, model, &Model::waveform2VerticalPosition,
                &Model::waveform2VerticalPositionChanged, params);
    whenChanged(this, model, &Model::waveform2Height, &Model::waveform2HeightChanged, params);
    whenChanged(this, model, &Model::waveform2Color, &Model::waveform2ColorChanged, params);
    whenChanged(this, model, &Model::waveform2HasData, &Model::waveform2HasDataChanged, params);
    whenChanged(this, model, &Model::tcEnabled, &Model::tcEnabledChanged, params);
    whenChanged(this, model, &Model::tcCenterX, &Model::tcCenterXChanged, params);
    whenChanged(this, model, &Model::tcCenterY, &Model::tcCenterYChanged, params);
    whenChanged(this, model, &Model::tcHeight, &Model::tcHeightChanged, params);
    whenChanged(this, model, &Model::tcBackground, &Model::tcBackgroundChanged, params);

    const auto span = [this](double) { pushSpan(); };
    whenChanged(this, model, &Model::lookaheadSeconds, &Model::lookaheadSecondsChanged, span);
    whenChanged(this, model, &Model::pastSeconds, &Model::pastSecondsChanged, span);

    const auto refreshHold = [&model](const auto&) { model.refreshFrameRateMismatchBlock(); };
    whenChanged(this, model, &Model::proToolsSessionRate, &Model::proToolsSessionRateChanged,
                refreshHold);
    whenChanged(
        this, model, &Model::sessionFormat, &Model::sessionFormatChanged,
        [](const std::optional<VideoInfo>& format) {
            return format ? std::optional<float>(format->frameRate) : std::nullopt;
        },
        refreshHold);
    whenChanged(this, model, &Model::mediaStartTC, &Model::mediaStartTCChanged, refreshHold);

    whenChanged(this, model, &Model::frameRateHoldNoticePending,
                &Model::frameRateHoldNoticePendingChanged, [this, &model](bool pending) {
                    if (!pending) return;
                    model.acknowledgeFrameRateHoldNotice();
                    // In a task of its own, so that this reaction returns at once.
                    model.mainExecutor().post([self = QPointer<ConsoleReactions>(this)] {
                        if (self) self->showFrameRateHoldNotice();
                    });
                });
    whenChanged(this, model, &Model::midiConfigWarningPending,
                &Model::midiConfigWarningPendingChanged, [this, &model](bool pending) {
                    if (!pending) return;
                    activation_.activate();
                    console_.state()->setShowMIDIWarning(true);
                    model.acknowledgeMIDIConfigWarning();
                });
    // The warning is about the DAW that is connected: once it has gone, the warning is put away
    // (a DAW that connects again without Machine Control raises it again).
    whenChanged(this, model, &Model::pluginConnected, &Model::pluginConnectedChanged,
                [this](bool connected) {
                    if (!connected) console_.state()->setShowMIDIWarning(false);
                });
    whenChanged(this, model, &Model::pluginLostWarningPending,
                &Model::pluginLostWarningPendingChanged, [this, &model](bool pending) {
                    if (!pending) return;
                    activation_.activate();
                    console_.state()->setShowPluginLostWarning(true);
                    model.acknowledgePluginLostWarning();
                });

    // The reel list reaches the plug-ins through the model's own observer of `reels`, which
    // stays quiet while a session ends (the next session's plug-in must not get the emptied
    // list); a reaction here would send each list twice and speak through that silence.
    whenChanged(this, model, &Model::pendingReelsRestore, &Model::pendingReelsRestoreChanged,
                [this](const auto& offer) {
                    if (offer) takeReelOffer();
                });

    connect(&console_, &ProConsoleController::appeared, this, &ConsoleReactions::appear);
}

void ConsoleReactions::appear() {
    UserDefaults& defaults = console_.model().defaults();
    if (!defaults.boolValue(kHasLaunchedBeforeKey)) {
        defaults.set(kHasLaunchedBeforeKey, true);
        console_.model().setHelpVisible(true);
    }
    takeReelOffer();
}

void ConsoleReactions::pushParams() {
    const Model& model = console_.model();
    if (const std::shared_ptr<ReelRouterPort> router = model.reelRouter())
        router->setParams(model.compositorParams());
}

void ConsoleReactions::pushSpan() {
    const Model& model = console_.model();
    if (const std::shared_ptr<ReelRouterPort> router = model.reelRouter())
        router->setWaveformSpan(model.pastSeconds() + model.lookaheadSeconds());
}

void ConsoleReactions::takeReelOffer() {
    Model& model = console_.model();
    if (!reelFlows_ || !model.pendingReelsRestore()) return;
    const std::vector<SavedReelEntry> offer = *model.pendingReelsRestore();
    model.setPendingReelsRestore(std::nullopt);
    reelFlows_->restoreReelsFromSession(offer);
}

QCoro::Task<void> ConsoleReactions::showFrameRateHoldNotice() {
    const std::string message = console_.model().frameRateBlockMessage();
    if (message.empty()) co_return;
    activation_.activate();
    // Nothing of this object is touched once the alert is up: the console may go meanwhile.
    co_await console_.state()->showReelAlert(QStringLiteral("Framerate mismatch"),
                                             QString::fromStdString(message), QStringLiteral("OK"));
}

}  // namespace qv::ui
