#pragma once

// The learning overlay's floating panel: when it shows and hides, its size and place, whether it
// floats above other applications, and what Esc does. The panel shows the learn's progress while
// the plug-in scans or a batch learn runs, and the learn's summary when it ends; the summary
// comes up as the active window of an application brought to the front, the progress never
// takes the keyboard.
//
//   idle        no panel, or hidden       launch; visibility false; the summary dismissed
//   learning    780 × 420, not active     visibility true without a summary
//   summary     summary size, active      the summary's activation (visibility true while a
//                                         summary is held shows it without activating)
//   suppressed  hidden                    Esc during a learn, until visibility next goes false
//
// The panel floats (stays on top) while the application in front is Pro Tools, this
// application, or unknown, unless it was lowered for the system's Accessibility prompt; the
// level is looked at again on every show, on application activations while the panel is shown,
// and when access is granted with the panel on screen. Esc acts while the panel has the
// keyboard.
//
// Thread: main. The model, the executor and the platform outlive it. Queued work holds the
// controller weakly.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

#include "app/ui/overlay/LearningOverlayPorts.h"
#include "app/ui/overlay/OverlaySummaryState.h"
#include "engine/base/MainExecutor.h"

namespace qv {
class WaveformViewModel;
}

namespace qv::ui {

class LearningOverlayController final : public QObject {
    Q_OBJECT

public:
    static constexpr QSize kLearningSize{780, 420};
    // Above the screen's centre, as a share of its available height.
    static constexpr double kRaise = 0.08;
    static constexpr const char* kProToolsBundleIdentifier = "com.avid.ProTools";

    struct Platform {
        // Makes the panel (hidden) with the events it reports; its content sizes the summary
        // by the state given.
        std::function<std::unique_ptr<OverlayWindow>(OverlayWindow::Events,
                                                     OverlaySummaryState&)>
            makeWindow;
        OverlayScreens* screens = nullptr;
        FrontmostApplication* frontmost = nullptr;
    };

    // Creates no panel.
    LearningOverlayController(WaveformViewModel& model, MainExecutor& main, Platform platform,
                              QObject* parent = nullptr);
    ~LearningOverlayController() override;

    // The three subscriptions to the model's learn state, in this order: visibility (scanning,
    // a batch or a summary; repeats dropped, queued), the summary's re-fit (at once), the
    // summary's activation (its presence; repeats dropped, queued). At once visibility is
    // delivered with the state of the moment.
    void subscribe(WaveformViewModel& model);

    // Horizontally centred on the screen under the pointer (else the primary, else the first),
    // 8 % of its available height above the centre; at (0, 0) without screens.
    static QRect centeredFrame(QSize size, const ScreenLayout& screens);

    void setVisible(bool visible);
    void activateForSummary();
    void escapePressed();
    // What the summary's OK does: the panel hidden and the summary cleared.
    void dismissSummary();

    bool shouldElevate() const;
    QSize summarySize() const { return summaryState_.summarySize(); }
    OverlaySummaryState& summaryState() { return summaryState_; }

    // For tests and the real panel's owner: the panel once made.
    OverlayWindow* panel() const { return panel_.get(); }
    bool suppressedForThisRun() const { return suppressedForThisRun_; }
    bool forcedLow() const { return forcedLow_; }
    bool levelWatcherInstalled() const { return levelWatcherInstalled_; }

private:
    template <typename Fn>
    void post(Fn fn);

    QRect centeredFrame(QSize size) const;
    void show();
    void makePanel();
    void hidePanel();
    void applyLevel();
    void installLevelWatchers();
    void removeLevelWatchers();
    void summaryReplaced();
    void grantValue(bool granted);
    void recentre();

    WaveformViewModel& model_;
    MainExecutor& main_;
    Platform platform_;
    OverlaySummaryState summaryState_;
    std::unique_ptr<OverlayWindow> panel_;
    bool suppressedForThisRun_ = false;
    bool forcedLow_ = false;
    bool levelWatcherInstalled_ = false;
    std::optional<bool> lastVisible_;
    std::optional<bool> lastSummaryPresent_;
};

}  // namespace qv::ui
