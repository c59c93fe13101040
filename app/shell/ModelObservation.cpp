#include "app/shell/ModelObservation.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/model/Observe.h"
#include "app/model/UserDefaults.h"
#include "app/shell/LearningOverlaySubscriptions.h"
#include "app/shell/VideoWindowManager.h"
#include "app/shell/WindowFocus.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "engine/base/DiagnosticLogs.h"

namespace qv {
namespace {

// Two video descriptions that leave the pop-out window's aspect as it is.
bool sameFrameSize(const std::optional<VideoInfo>& a, const std::optional<VideoInfo>& b) {
    if (!a || !b) return !a && !b;
    return a->width == b->width && a->height == b->height;
}

// Clears the keyboard focus of a window's views, so that no text field starts in editing.
void dropFocus(QWindow* window) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) clearActiveFocus(*quick);
}

}  // namespace

ModelObservation::ModelObservation(WaveformViewModel& model, ui::AuxWindowMetrics& metrics,
                                   UserDefaults& defaults, ShellWindowActions& actions,
                                   QObject* parent)
    : QObject(parent), model_(model), metrics_(metrics), defaults_(defaults), actions_(actions) {}

template <typename Fn>
void ModelObservation::post(Fn action) {
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void ModelObservation::subscribe(LearningOverlaySubscriptions* overlay) {
    using Model = WaveformViewModel;
    // 1
    observe(&model_, &Model::settingsVisibleChanged, this,
            [this](bool visible) { post([this, visible] { settingsVisible(visible); }); });
    // 2: the first value dropped, then repeats.
    observe(&metrics_, &ui::AuxWindowMetrics::heightChanged, this,
            [this, first = true, last = std::optional<qreal>()](qreal height) mutable {
                if (std::exchange(first, false)) return;
                if (last == height) return;
                last = height;
                post([this] { replaceAuxWindows(); });
            });
    // 3
    observe(&model_, &Model::activeColorTargetChanged, this,
            [this](const std::optional<Model::ColorTarget>& target) {
                post([this, target] { colorTarget(target); });
            });
    // 4
    observe(&model_, &Model::helpVisibleChanged, this,
            [this](bool visible) { post([this, visible] { helpVisible(visible); }); });
    // 5: whether there are reels, repeats dropped, then the first value dropped.
    observe(&model_, &Model::reelsChanged, this,
            [this, last = std::optional<bool>()](const std::vector<Reel>& reels) mutable {
                const bool hasReels = !reels.empty();
                const bool isFirst = !last.has_value();
                if (last == hasReels) return;
                last = hasReels;
                if (isFirst) return;
                post([this, hasReels] { consoleHeight(hasReels); });
            });
    // 6, 7 and 8.
    if (overlay) overlay->subscribe(model_);
    // 9: both descriptions merged, one repeat filter over the two.
    auto lastSize = std::make_shared<std::optional<std::optional<VideoInfo>>>();
    const auto videoSize = [this, lastSize](const std::optional<VideoInfo>& info) {
        if (lastSize->has_value() && sameFrameSize(**lastSize, info)) return;
        *lastSize = info;
        post([this] {
            if (actions_.hasVideoOutputWindow()) actions_.applyVideoWindowAspect();
        });
    };
    observe(&model_, &Model::sessionFormatChanged, this, videoSize);
    observe(&model_, &Model::loadedVideoInfoChanged, this, videoSize);
    // 10: changes only; the flag is read when the action runs.
    observe(&model_, &Model::isVideoPoppedOutChanged, this,
            [this, first = true](bool poppedOut) mutable {
                if (std::exchange(first, false)) return;
                post([this, poppedOut] {
                    if (!popoutChangeIsOurs_)
                        defaults_.set(VideoWindowManager::kWasPoppedOutKey, poppedOut);
                });
            });
    // 11: repeats dropped.
    observe(&model_, &Model::isVideoPoppedOutChanged, this,
            [this, last = std::optional<bool>()](bool poppedOut) mutable {
                if (last == poppedOut) return;
                last = poppedOut;
                post([this, poppedOut] { videoPoppedOut(poppedOut); });
            });
    // 12 and 13: changes only, the current value and repeats dropped. The model assigns the
    // flag on every notice (a socket that closes, then the session's end, both say false): a
    // second loss would take the first one's memory of the pop-out, and its own queued pop-out
    // change would then run after the flag's reset and store false as the user's choice.
    observe(&model_, &Model::pluginConnectedChanged, this,
            [this, last = std::optional<bool>()](bool connected) mutable {
                const bool repeat = !last || *last == connected;
                last = connected;
                if (repeat) return;
                if (connected)
                    post([this] { connectionBack(); });
                else
                    post([this] { connectionLost(); });
            });
    // 14: the first true, the current value included; then the subscription ends.
    auto once = std::make_shared<QMetaObject::Connection>();
    auto done = std::make_shared<bool>(false);
    *once = observe(&model_, &Model::pluginConnectedChanged, this,
                    [this, once, done](bool connected) {
                        if (*done || !connected) return;
                        *done = true;
                        if (*once) disconnect(*once);
                        post([this] { actions_.restoreVideoWindowIfNeeded(); });
                    });
    if (*done) disconnect(*once);
}

void ModelObservation::openAuxWindow(QWindow& window) {
    // A child of the console, above it.
    if (QWindow* console = actions_.consoleWindow()) window.setTransientParent(console);
    // A minimised window comes back too.
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

void ModelObservation::closeAuxWindow(QWindow& window) {
    window.setTransientParent(nullptr);
    window.hide();
}

void ModelObservation::settingsVisible(bool visible) {
    QWindow* settings = actions_.settingsWindow();
    if (!settings) return;
    if (visible) {
        actions_.placeAuxWindows(ModelObservation::visible(actions_.helpWindow()), true);
        openAuxWindow(*settings);
        // No field of the settings starts in editing, now and once more after the window's
        // own first focus settles.
        dropFocus(settings);
        post([window = QPointer<QWindow>(settings)] { dropFocus(window); });
    } else {
        closeAuxWindow(*settings);
        actions_.placeAuxWindows(ModelObservation::visible(actions_.helpWindow()), false);
    }
}

void ModelObservation::helpVisible(bool visible) {
    QWindow* help = actions_.helpWindow();
    if (!help) return;
    if (visible) {
        actions_.placeAuxWindows(true, ModelObservation::visible(actions_.settingsWindow()));
        openAuxWindow(*help);
    } else {
        closeAuxWindow(*help);
        actions_.placeAuxWindows(false, ModelObservation::visible(actions_.settingsWindow()));
    }
}

void ModelObservation::replaceAuxWindows() {
    // Once the windows have taken their new height.
    post([this] {
        const bool help = visible(actions_.helpWindow());
        const bool settings = visible(actions_.settingsWindow());
        if (help || settings) actions_.placeAuxWindows(help, settings);
    });
}

void ModelObservation::colorTarget(const std::optional<WaveformViewModel::ColorTarget>& target) {
    if (target)
        actions_.showColorPanel(*target);
    else
        actions_.closeColorPanel();
}

void ModelObservation::consoleHeight(bool hasReels) {
    QWindow* console = actions_.consoleWindow();
    if (!console) return;
    const QRect content = console->geometry();
    if (!hasReels) {
        // Back by what the first reel added (a full row for reels the launch found); the top
        // edge stays.
        const int shrink = std::exchange(reelRowGrowth_, std::nullopt).value_or(kReelRowHeight);
        console->resize(content.width(), content.height() - shrink);
        return;
    }
    // Qt's y points down: the top edge stays and the console grows at its bottom, as far as its
    // screen's available area allows. Near the area's bottom it moves up; taller than the area
    // allows, it grows only by the room there is (the content shares out what it has).
    int grown = content.height() + kReelRowHeight;
    int top = content.y();
    if (const QScreen* screen = console->screen()) {
        const QRect area = screen->availableGeometry();
        const QMargins frame = console->frameMargins();
        const int tallest = area.height() - frame.top() - frame.bottom();
        grown = std::max(content.height(), std::min(grown, tallest));
        top = std::max(area.top() + frame.top(),
                       std::min(top, area.bottom() + 1 - frame.bottom() - grown));
    }
    reelRowGrowth_ = grown - content.height();
    console->setGeometry(content.x(), top, content.width(), grown);
}

void ModelObservation::videoPoppedOut(bool poppedOut) {
    SyncDiagnosticLog::log(std::string("video window isVideoPoppedOut=") +
                           (poppedOut ? "true" : "false"));
    if (poppedOut) {
        actions_.showVideoOutputWindow();
        return;
    }
    if (actions_.hasVideoOutputWindow()) actions_.orderOutVideoOutputWindow();
    if (!popoutChangeIsOurs_) actions_.showConsole();
}

void ModelObservation::connectionLost() {
    videoWasPoppedOutBeforeSessionClose_ = model_.isVideoPoppedOut();
    popoutChangeIsOurs_ = true;
    // Subscriptions 10 and 11 queue their actions now, ahead of the flag's reset below.
    model_.setIsVideoPoppedOut(false);
    post([this] { popoutChangeIsOurs_ = false; });
}

void ModelObservation::connectionBack() {
    if (!videoWasPoppedOutBeforeSessionClose_) return;
    videoWasPoppedOutBeforeSessionClose_ = false;
    model_.setIsVideoPoppedOut(true);
}

}  // namespace qv
