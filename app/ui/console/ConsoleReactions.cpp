#include "app/ui/console/ConsoleReactions.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "app/model/Observe.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/kit/AppActivation.h"
#include "app/ui/reels/ReelFlowsPort.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;

}  // namespace

ConsoleReactions::ConsoleReactions(ProConsoleController& console, AppActivation& activation,
                                   ReelFlowsPort* reelFlows, QObject* parent)
    : QObject(parent), console_(console), activation_(activation), reelFlows_(reelFlows) {
    Model& model = console_.model();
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
