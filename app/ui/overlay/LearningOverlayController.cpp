/*
 * Decides when the learning panel is on screen, where it sits and whether it floats, from the
 * model's learn state. Signals connected in subscribe() mostly queue their reaction on the
 * executor, so setVisible() and activateForSummary() run on a later turn and read the model as it
 * is then. The panel is made on first need, and making it also subscribes to the grant and
 * lowering signals. Each path that shows the panel first calls applyLevel(), which takes the level
 * from shouldElevate().
 */
#include "app/ui/overlay/LearningOverlayController.h"

#include <cmath>
#include <utility>

#include "app/model/Observe.h"
#include "app/model/WaveformViewModel.h"

namespace qv::ui {

LearningOverlayController::LearningOverlayController(WaveformViewModel& model, MainExecutor& main,
                                                     Platform platform, QObject* parent)
    : QObject(parent), model_(model), main_(main), platform_(std::move(platform)),
      summaryState_(model) {}

// The frontmost-application port outlives the controller, so its callback is withdrawn here.
LearningOverlayController::~LearningOverlayController() { removeLevelWatchers(); }

template <typename Fn>
void LearningOverlayController::post(Fn fn) {
    main_.post([self = QPointer<LearningOverlayController>(this), fn = std::move(fn)]() mutable {
        if (self) fn(*self);
    });
}

void LearningOverlayController::subscribe(WaveformViewModel& model) {
    using Model = WaveformViewModel;
    // Visibility: the three inputs combined, repeats dropped, delivered on a later turn.
    const auto visibility = [this, &model] {
        const bool visible = model.pluginState() == "scanning" || model.batchLearn().has_value() ||
                             model.learnSummary().has_value();
        // lastVisible_ starts empty, so the first evaluation is delivered even when it is false.
        // Going from scanning straight to a summary keeps the value true and posts nothing.
        if (lastVisible_ == visible) return;
        lastVisible_ = visible;
        post([visible](LearningOverlayController& self) { self.setVisible(visible); });
    };
    observe(&model, &Model::pluginStateChanged, this, [visibility](const std::string&) {
        visibility();
    });
    observe(&model, &Model::batchLearnChanged, this,
            [visibility](const std::optional<Model::BatchLearn>&) { visibility(); });
    observe(&model, &Model::learnSummaryChanged, this,
            [visibility](const std::optional<Model::LearnSummary>&) { visibility(); });
    // The summary's re-fit, inside the assignment, with the new value.
    observe(&model, &Model::learnSummaryChanged, this,
            [this](const std::optional<Model::LearnSummary>& summary) {
                // A cleared summary leaves the frame alone; hiding belongs to the visibility path.
                if (summary) summaryReplaced();
            });
    // The summary's activation: its presence, repeats dropped, on a later turn.
    observe(&model, &Model::learnSummaryChanged, this,
            [this](const std::optional<Model::LearnSummary>& summary) {
                const bool present = summary.has_value();
                if (lastSummaryPresent_ == present) return;
                lastSummaryPresent_ = present;
                // The loss of a summary is recorded but posts nothing; recording it is what lets
                // the next summary activate the panel again.
                if (present)
                    post([](LearningOverlayController& self) { self.activateForSummary(); });
            });
}

QRect LearningOverlayController::centeredFrame(QSize size, const ScreenLayout& layout) {
    const auto& screens = layout.screens;
    if (screens.empty()) return QRect(QPoint(0, 0), size);
    const ScreenLayout::Screen* chosen = nullptr;
    for (const auto& screen : screens) {
        if (screen.geometry.contains(layout.cursor)) {
            chosen = &screen;
            break;
        }
    }
    // A primary index beyond the list is ignored, which leaves the first screen as the choice.
    if (!chosen && layout.primary && *layout.primary < screens.size())
        chosen = &screens[*layout.primary];
    if (!chosen) chosen = &screens.front();
    const QRectF v = chosen->available;
    const double x = v.center().x() - size.width() / 2.0;
    // The pointer is matched against the full geometry, but the place comes from the available
    // area. For 780 × 420 on an available area of 1920 × 1040 at (0, 0), x is 960 - 390 = 570 and
    // y is 520 - 210 - 83.2 = 226.8, rounded to 227.
    const double y = v.center().y() - size.height() / 2.0 - kRaise * v.height();
    return QRect(QPoint(int(std::lround(x)), int(std::lround(y))), size);
}

QRect LearningOverlayController::centeredFrame(QSize size) const {
    return centeredFrame(size, platform_.screens ? platform_.screens->layout() : ScreenLayout{});
}

void LearningOverlayController::setVisible(bool visible) {
    if (visible) {
        // A true value does not lift the suppression; a false one has to arrive first.
        if (!suppressedForThisRun_) show();
        return;
    }
    suppressedForThisRun_ = false;
    hidePanel();
}

void LearningOverlayController::show() {
    if (!panel_) makePanel();
    forcedLow_ = false;
    applyLevel();
    // This runs on a later turn than the change that caused it, so a summary may be held by now;
    // the size follows the model, not the cause.
    if (model_.learnSummary())
        panel_->setFrame(centeredFrame(summarySize()));
    else
        panel_->setFrame(centeredFrame(kLearningSize));
    panel_->showWithoutActivating();
    installLevelWatchers();
}

// Ignores suppressedForThisRun_, so a summary comes up even when Esc hid the progress of the same
// learn. It repeats the steps of show() because the panel may be hidden, or never made, at this
// point.
void LearningOverlayController::activateForSummary() {
    if (!panel_) makePanel();
    forcedLow_ = false;
    applyLevel();
    const QRect target = centeredFrame(summarySize());
    if (target != panel_->frame()) panel_->setFrame(target);
    panel_->showWithoutActivating();
    installLevelWatchers();
    panel_->activateAndFocus();
}

void LearningOverlayController::escapePressed() {
    if (model_.learnSummary()) {
        dismissSummary();
        return;
    }
    // The learn goes on; the panel stays away until the overlay is next invisible.
    suppressedForThisRun_ = true;
    hidePanel();
}

// Hides first, so the panel is gone before the model's change signals run. A false visibility
// queued by the clearing then calls hidePanel() a second time, which changes nothing.
void LearningOverlayController::dismissSummary() {
    hidePanel();
    model_.dismissLearnSummary();
}

void LearningOverlayController::hidePanel() {
    removeLevelWatchers();
    if (panel_) panel_->hide();
}

bool LearningOverlayController::shouldElevate() const {
    // The order matters: a lowering wins over everything, then an unknown front application counts
    // as a reason to float. With another application in front the result is false, also when this
    // application has no identifier of its own.
    if (forcedLow_) return false;
    if (!platform_.frontmost) return true;
    const std::optional<std::string> front = platform_.frontmost->bundleIdentifier();
    if (!front) return true;
    if (*front == kProToolsBundleIdentifier) return true;
    const std::optional<std::string> own = platform_.frontmost->ownBundleIdentifier();
    return own && *own == *front;
}

void LearningOverlayController::applyLevel() {
    if (panel_) panel_->setStaysOnTop(shouldElevate());
}

void LearningOverlayController::installLevelWatchers() {
    if (!levelWatcherInstalled_ && platform_.frontmost) {
        levelWatcherInstalled_ = true;
        platform_.frontmost->watchActivations([self = QPointer<LearningOverlayController>(this)] {
            if (self) self->post([](LearningOverlayController& c) { c.applyLevel(); });
        });
    }
    // Looks at the level again once the watcher is in place, so that a switch of application just
    // before the registration is not missed.
    applyLevel();
}

void LearningOverlayController::removeLevelWatchers() {
    if (!levelWatcherInstalled_) return;
    levelWatcherInstalled_ = false;
    if (platform_.frontmost) platform_.frontmost->watchActivations({});
}

void LearningOverlayController::summaryReplaced() {
    // A hidden or unmade panel needs no re-fit: show() and activateForSummary() set the frame
    // themselves.
    if (!panel_ || !panel_->isVisible()) return;
    const QRect target = centeredFrame(summarySize());
    if (target != panel_->frame()) panel_->setFrame(target);
}

// Runs once per controller, as panel_ is never reset; a second run would connect the model's
// signals twice.
void LearningOverlayController::makePanel() {
    const QPointer<LearningOverlayController> self(this);
    OverlayWindow::Events events;
    events.resized = [self] {
        // Queued, so the frame is not changed from inside the window's own resize event.
        // recentre() keeps the size and only moves the panel, so it causes no further resize
        // report.
        if (self) self->post([](LearningOverlayController& c) { c.recentre(); });
    };
    events.escapePressed = [self] {
        if (self) self->escapePressed();
    };
    events.dismissed = [self] {
        if (self) self->dismissSummary();
    };
    panel_ = platform_.makeWindow(std::move(events), summaryState_);
    forcedLow_ = false;

    // The two grant flags merged; the first value of the merged stream (one of the two current
    // values) is dropped, the other is delivered like every later one.
    using Model = WaveformViewModel;
    // The flag is behind a shared pointer so that copies of this lambda use the same one; a bool
    // captured by value would drop one value for each subscription instead of one in total.
    const auto grant = [this, first = std::make_shared<bool>(true)](bool granted) {
        if (std::exchange(*first, false)) return;
        post([granted](LearningOverlayController& c) { c.grantValue(granted); });
    };
    observe(&model_, &Model::axAccessJustGrantedChanged, this, grant);
    observe(&model_, &Model::axGrantedNeedsRelaunchChanged, this, grant);
    // Lowered so that the system's Accessibility prompt can come in front.
    connect(&model_, &Model::lowerLearnMaskRequested, this, [this] {
        post([](LearningOverlayController& c) {
            c.forcedLow_ = true;
            c.applyLevel();
        });
    });
}

void LearningOverlayController::grantValue(bool granted) {
    // A withdrawn grant is ignored, and a grant does not bring back a panel that was hidden
    // meanwhile. Otherwise the grant ends the lowering and returns the panel to the front with the
    // keyboard.
    if (!granted || !panel_ || !panel_->isVisible()) return;
    forcedLow_ = false;
    applyLevel();
    panel_->showWithoutActivating();
    panel_->activateAndFocus();
}

void LearningOverlayController::recentre() {
    if (!panel_) return;
    const QSize size = panel_->frame().size();
    panel_->setFrame(centeredFrame(size));
}

}  // namespace qv::ui
