#include "app/ui/console/ProConsoleController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <utility>

#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/SwapLineKey.h"
#include "app/ui/console/TimecodeCardController.h"
#include "app/ui/console/WaveformCardController.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/ReelRouterPort.h"

namespace qv::ui {
namespace {

// Assigns and tells the change; an unchanged value tells nothing.
template <typename T, typename Signal>
void assign(ProConsoleController* self, T& member, T value, Signal signal) {
    if (member == value) return;
    member = std::move(value);
    emit(self->*signal)();
}

QString idText(const Uuid& id) { return QString::fromStdString(id.text()); }

}  // namespace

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
      flashAnimationCurve_(ProTheme::easeInOut()),
      everConnected_(model.pluginConnected()) {
    flashMotion_ = std::make_unique<FlashMotion>(
        model.mainExecutor(), [this](const FlashMotion::Shown&) { emit flashShownChanged(); });
    pulse_ = std::make_unique<ConnectionPulse>(
        model.mainExecutor(), [this](const ConnectionPulse::Step& step) { applyPulseStep(step); },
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
    waveformCard_ = new WaveformCardController(*this, this);
    timecodeCard_ = new TimecodeCardController(*this, this);
}

LiveTimecode* ProConsoleController::makeReadout() {
    auto* readout = new LiveTimecode(model_, model_.mainExecutor(), visibility_, this);
    const auto follow = [this, readout] {
        readout->setQuanta(tcQuanta_);
        readout->setDropFrame(tcDropFrame_);
        readout->setPullDown(tcPullDown_);
    };
    follow();
    connect(this, &ProConsoleController::timecodeConventionChanged, readout, follow);
    return readout;
}

void ProConsoleController::observeModel() {
    connect(&model_, &WaveformViewModel::pluginConnectionFlashChanged, this,
            [this](bool flash) { pulse_->flashChanged(flash); });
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
        model_.mainExecutor().post([self = QPointer<ProConsoleController>(this)] {
            if (self) emit self->footerPlayingChanged();
        });
    });
    connect(&model_, &WaveformViewModel::reelsChanged, this,
            &ProConsoleController::footerPlayingChanged);
    connect(&model_, &WaveformViewModel::deckLinkHealthChanged, this,
            &ProConsoleController::footerPlayingChanged);
}

// ---- Shared view state ---------------------------------------------------------------------

void ProConsoleController::setIsDropTargeted(bool value) {
    assign(this, isDropTargeted_, value, &ProConsoleController::isDropTargetedChanged);
}

void ProConsoleController::setTcQuanta(int value) {
    assign(this, tcQuanta_, value, &ProConsoleController::timecodeConventionChanged);
}

void ProConsoleController::setTcDropFrame(bool value) {
    assign(this, tcDropFrame_, value, &ProConsoleController::timecodeConventionChanged);
}

void ProConsoleController::setTcPullDown(bool value) {
    assign(this, tcPullDown_, value, &ProConsoleController::timecodeConventionChanged);
}

void ProConsoleController::setFlashOpacity(qreal value) {
    assign(this, flashOpacity_, value, &ProConsoleController::flashChanged);
    flashMotion_->moveTo({flashOpacity_, glowRadius_, 0, ConnectionPulse::Curve::none});
}

void ProConsoleController::setGlowRadius(qreal value) {
    assign(this, glowRadius_, value, &ProConsoleController::flashChanged);
    flashMotion_->moveTo({flashOpacity_, glowRadius_, 0, ConnectionPulse::Curve::none});
}

void ProConsoleController::applyPulseStep(const ConnectionPulse::Step& step) {
    flashAnimationMs_ = int(step.durationNs / 1'000'000);
    switch (step.curve) {
        case ConnectionPulse::Curve::none:
        case ConnectionPulse::Curve::easeInOut:
            flashAnimationCurve_ = ProTheme::easeInOut();
            break;
        case ConnectionPulse::Curve::easeOut:
            flashAnimationCurve_ = ProTheme::easeOut();
            break;
    }
    emit flashAnimationChanged();
    flashMotion_->moveTo(step);
    if (flashOpacity_ == step.flashOpacity && glowRadius_ == step.glowRadius) return;
    flashOpacity_ = step.flashOpacity;
    glowRadius_ = step.glowRadius;
    emit flashChanged();
}

void ProConsoleController::setShowMIDIWarning(bool value) {
    assign(this, showMIDIWarning_, value, &ProConsoleController::showMIDIWarningChanged);
}

void ProConsoleController::setShowPluginLostWarning(bool value) {
    assign(this, showPluginLostWarning_, value,
           &ProConsoleController::showPluginLostWarningChanged);
}

void ProConsoleController::setFocusedReelId(const std::optional<Uuid>& value) {
    assign(this, focusedReelId_, value, &ProConsoleController::focusedReelIdChanged);
}

QString ProConsoleController::focusedReelIdText() const {
    return focusedReelId_ ? idText(*focusedReelId_) : QString();
}

void ProConsoleController::setExpandedReelIds(const std::set<Uuid>& value) {
    assign(this, expandedReelIds_, value, &ProConsoleController::expandedReelIdsChanged);
}

QStringList ProConsoleController::expandedReelIdTexts() const {
    QStringList texts;
    for (const Uuid& id : expandedReelIds_) texts.append(idText(id));
    return texts;
}

void ProConsoleController::setEditingNameSlot(const std::optional<int>& value) {
    assign(this, editingNameSlot_, value, &ProConsoleController::editingNameSlotChanged);
}

void ProConsoleController::setEditingNameSlotNumber(int slot) {
    setEditingNameSlot(slot > 0 ? std::optional<int>(slot) : std::nullopt);
}

void ProConsoleController::setShowBatchImport(bool value) {
    assign(this, showBatchImport_, value, &ProConsoleController::showBatchImportChanged);
}

void ProConsoleController::setBatchImportRows(std::vector<BatchImportRow> rows) {
    batchImportRows_ = std::move(rows);
    emit batchImportRowsChanged();
}

void ProConsoleController::reportSwapLine(qreal y) {
    assign(this, swapLineY_, qreal(SwapLineKey::reduce(swapLineY_, y)),
           &ProConsoleController::swapLineYChanged);
}

bool ProConsoleController::differentiateWithoutColor() const {
    return a11y_.differentiateWithoutColor();
}

// ---- Actions -------------------------------------------------------------------------------

namespace {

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
    return {&WaveformViewModel::helpVisible, &WaveformViewModel::setHelpVisible};
}

}  // namespace

void ProConsoleController::setFlag(ModelFlag flag, bool value) {
    (model_.*accessOf(flag).set)(value);
}

void ProConsoleController::toggleFlag(ModelFlag flag) {
    const FlagAccess access = accessOf(flag);
    (model_.*access.set)(!(model_.*access.get)());
}

void ProConsoleController::zoom(QWindow* window) {
    if (!window) return;
    if (window->windowStates() & Qt::WindowMaximized)
        window->showNormal();
    else
        window->showMaximized();
}

bool ProConsoleController::footerPlaying() const {
    const std::shared_ptr<ReelRouterPort> router = model_.reelRouter();
    return router && router->isPlaying();
}

}  // namespace qv::ui
