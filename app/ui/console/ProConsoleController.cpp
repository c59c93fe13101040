/*
 * Builds the console's presenters and cards around one model and one shared state, and keeps what
 * QML shows up to date. Most model changes are passed on as plain change signals, after which the
 * bound getters read the model again, so little is cached here. In the other direction, the flag
 * actions write to the model, and its own signals bring the new value back to the buttons. The
 * read-outs take their timecode convention from the shared state, which must therefore exist
 * before the first of them is made.
 */
#include "app/ui/console/ProConsoleController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <utility>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/TimecodeCardController.h"
#include "app/ui/console/WaveformCardController.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "engine/ReelRouterPort.h"

namespace qv::ui {

// The first-connection flag starts from the model's present state, because a plug-in that
// connected earlier sends no change to observe. The presenters and cards get this object as
// parent, which deletes them.
ProConsoleController::ProConsoleController(WaveformViewModel& model,
                                           const ConsoleVisibility& visibility,
                                           AccessibilityPreferences& a11y, BrandLogo& logo,
                                           QObject* parent)
    : QObject(parent),
      model_(model),
      visibility_(visibility),
      a11y_(a11y),
      logo_(logo.image()),
      versionLabel_(versionLabelFor(QCoreApplication::applicationVersion())),
      state_(model.mainExecutor()),
      everConnected_(model.pluginConnected()) {
    // The pulse starts from the flash flag's present value and hears of later changes through
    // observeModel(). Its callback writes to state_, which is declared before pulse_ and so is
    // destroyed after it; swapping the two members would break that.
    pulse_ = std::make_unique<ConnectionPulse>(
        model.mainExecutor(),
        [this](const ConnectionPulse::Step& step) { state_.applyPulseStep(step); },
        model.pluginConnectionFlash());
    observeModel();
    connect(&a11y_, &AccessibilityPreferences::differentiateWithoutColorChanged, this,
            &ProConsoleController::displayOptionsChanged);
    connect(&a11y_, &AccessibilityPreferences::reduceMotionChanged, this,
            &ProConsoleController::displayOptionsChanged);
    followPill_ = new FollowPillPresenter(model, this);
    transportTimecode_ = makeReadout();
    footer_ = new FooterPresenter(model, makeReadout(), this);
    learnRow_ = new LearnRowPresenter(model, this);
    waveformCard_ = new WaveformCardController(model, state_, a11y, this);
    timecodeCard_ = new TimecodeCardController(model, this);
}

LiveTimecode* ProConsoleController::makeReadout() {
    auto* readout = new LiveTimecode(model_, model_.mainExecutor(), visibility_, this);
    const auto follow = [this, readout] {
        readout->setQuanta(state_.tcQuanta());
        readout->setDropFrame(state_.tcDropFrame());
        readout->setPullDown(state_.tcPullDown());
    };
    // Called once by hand, since the signal tells only of later changes and the new read-out would
    // miss the convention already in force.
    follow();
    // With the read-out as context, the connection ends when the read-out is destroyed, so the
    // captured pointer is not used afterwards.
    connect(&state_, &ConsoleSharedState::timecodeConventionChanged, readout, follow);
    return readout;
}

void ProConsoleController::observeModel() {
    connect(&model_, &WaveformViewModel::pluginConnectionFlashChanged, this,
            [this](bool flash) { pulse_->flashChanged(flash); });
    // Works as a latch: a disconnect does not clear it, and only the run's first connection emits
    // from here. A later loss reaches the chip through the banner's signal below.
    connect(&model_, &WaveformViewModel::pluginConnectedChanged, this, [this](bool connected) {
        if (connected && !everConnected_) {
            everConnected_ = true;
            emit pluginChipChanged();
        }
    });
    connect(&model_, &WaveformViewModel::pluginLostBannerVisibleChanged, this,
            &ProConsoleController::pluginChipChanged);
    connect(&model_, &WaveformViewModel::dataSourceChanged, this,
            &ProConsoleController::pluginChipChanged);
    connect(&model_, &WaveformViewModel::deckLinkModeDescriptionChanged, this,
            &ProConsoleController::cardChipChanged);
    connect(&model_, &WaveformViewModel::deckLinkHealthChanged, this,
            &ProConsoleController::cardChipChanged);
    connect(&model_, &WaveformViewModel::helpVisibleChanged, this,
            &ProConsoleController::helpVisibleChanged);
    connect(&model_, &WaveformViewModel::settingsVisibleChanged, this,
            &ProConsoleController::settingsVisibleChanged);
    // The router has no signal of its own: its transport changes come with the model's, and a
    // router comes and goes with the reels. The model may tell its transport before it starts
    // or stops the router, so the footer reads the router again once that turn is over; and
    // with the card's health, written every second, as every other read-out of the footer.
    connect(&model_, &WaveformViewModel::isPlayingChanged, this, [this] {
        emit footerPlayingChanged();
        // The posted task may run after the controller is destroyed; the QPointer is null by then
        // and the task does nothing.
        model_.mainExecutor().post([self = QPointer<ProConsoleController>(this)] {
            if (self) emit self->footerPlayingChanged();
        });
    });
    // These connections cover the other inputs of footerPlaying(): the reel lists decide which of
    // its branches answers, and the plug-in's connection counts in the branch for offline reels.
    connect(&model_, &WaveformViewModel::reelsChanged, this,
            &ProConsoleController::footerPlayingChanged);
    connect(&model_, &WaveformViewModel::unresolvedReelsChanged, this,
            &ProConsoleController::footerPlayingChanged);
    connect(&model_, &WaveformViewModel::pluginConnectedChanged, this,
            &ProConsoleController::footerPlayingChanged);
    connect(&model_, &WaveformViewModel::deckLinkHealthChanged, this,
            &ProConsoleController::footerPlayingChanged);
}

void ProConsoleController::tellSettingsKeptAside(const QString& keptPath) {
    if (std::exchange(settingsNoticeGiven_, true)) return;
    state_.postReelAlert(ReelAlertRequest::alert(
        QStringLiteral("Your settings could not be read"),
        QStringLiteral("Quorvelle Pro started with its default settings. The settings file it "
                       "could not read was kept as:\n%1")
            .arg(keptPath),
        QStringLiteral("OK"), OneShot<>()));
}

bool ProConsoleController::differentiateWithoutColor() const {
    return a11y_.differentiateWithoutColor();
}

// ---- Actions -------------------------------------------------------------------------------

namespace {

// A flag's getter and setter as member pointers, so that setFlag() and toggleFlag() share one
// table and a new flag needs only a case in accessOf().
struct FlagAccess {
    bool (WaveformViewModel::*get)() const;
    void (WaveformViewModel::*set)(bool);
};

FlagAccess accessOf(ProConsoleController::ModelFlag flag) {
    using Flag = ProConsoleController::ModelFlag;
    switch (flag) {
        case Flag::HelpVisible:
            return {&WaveformViewModel::helpVisible, &WaveformViewModel::setHelpVisible};
        case Flag::SettingsVisible:
            return {&WaveformViewModel::settingsVisible, &WaveformViewModel::setSettingsVisible};
        case Flag::VideoPoppedOut:
            return {&WaveformViewModel::isVideoPoppedOut,
                    &WaveformViewModel::setIsVideoPoppedOut};
        case Flag::TcCardExpanded:
            return {&WaveformViewModel::tcCardExpanded, &WaveformViewModel::setTcCardExpanded};
    }
    // Reached only by a number outside the enum; the function must still return a usable pair, as
    // its callers call through the pointers unchecked.
    return {&WaveformViewModel::helpVisible, &WaveformViewModel::setHelpVisible};
}

}  // namespace

void ProConsoleController::setFlag(ModelFlag flag, bool value) {
    (model_.*accessOf(flag).set)(value);
}

void ProConsoleController::toggleFlag(ModelFlag flag) {
    const FlagAccess access = accessOf(flag);
    const bool on = (model_.*access.get)();
    // Only these two flags have a window to bring forward; the others just turn over. With help
    // shown but covered, the front check answers false and true is set again. With help in front,
    // the flag goes to false.
    const bool window = flag == ModelFlag::HelpVisible || flag == ModelFlag::SettingsVisible;
    // Set again, the flag shows its window again, which brings it forward.
    if (on && window && windowInFront_ && !windowInFront_(flag)) {
        (model_.*access.set)(true);
        // Leaves before the line that turns the flag over, which would hide the window just
        // brought forward.
        return;
    }
    (model_.*access.set)(!on);
}

void ProConsoleController::zoom(QWindow* window) {
    if (!window) return;
    // Window states combine, so the bit is tested and not the whole value: a window both maximised
    // and minimised still counts as maximised and goes to normal.
    if (window->windowStates() & Qt::WindowMaximized)
        window->showNormal();
    else
        window->showMaximized();
}

// With no reels and 2 offline ones, the plug-in's connection and the DAW's transport decide. With
// 1 reel and 2 offline ones, or with none at all, the router decides.
bool ProConsoleController::footerPlaying() const {
    // A session whose reels are all offline shows the picture without reels, its burnt-in
    // timecode running with the DAW: the footer says what the DAW's transport does.
    if (model_.reels().empty() && !model_.offlineReels().empty())
        return model_.pluginConnected() && model_.isPlaying();
    // The local shared pointer keeps the router alive from the null check through the call, even
    // if the model lets go of it in between.
    const std::shared_ptr<ReelRouterPort> router = model_.reelRouter();
    return router && router->isPlaying();
}

}  // namespace qv::ui
