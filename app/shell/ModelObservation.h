#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <optional>

#include "app/model/WaveformViewModel.h"
#include "engine/VideoInfo.h"

namespace qv {

class LearningOverlaySubscriptions;
class UserDefaults;
namespace ui {
class AuxWindowMetrics;
}

// What the model's subscriptions do to the shell's windows beyond showing and hiding the
// settings and Getting Started windows themselves. The application delegate implements it over
// its windows; tests record the calls.
// Thread: main.
class ShellWindowActions {
public:
    virtual ~ShellWindowActions() = default;
    virtual QWindow* consoleWindow() = 0;
    virtual QWindow* settingsWindow() = 0;
    virtual QWindow* helpWindow() = 0;
    // Places the Getting Started window, the settings window or both over the console.
    virtual void placeAuxWindows(bool help, bool settings) = 0;
    // The shared colour panel beside the console, editing that colour.
    virtual void showColorPanel(WaveformViewModel::ColorTarget target) = 0;
    // Ends the colour panel's observations and hides it.
    virtual void closeColorPanel() = 0;
    virtual bool hasVideoOutputWindow() = 0;
    virtual void showVideoOutputWindow() = 0;
    virtual void orderOutVideoOutputWindow() = 0;
    // The pop-out window's aspect from the session format or the loaded video.
    virtual void applyVideoWindowAspect() = 0;
    virtual void restoreVideoWindowIfNeeded() = 0;
    virtual void showConsole() = 0;
};

// The delegate's fourteen subscriptions to the model, made once at launch in their order:
//  1 settingsVisible            settings window shown beside the console, or hidden
//  2 aux window height          (changes only, repeats dropped) auxiliary windows re-placed
//  3 activeColorTarget          colour panel shown for the target, or closed
//  4 helpVisible                Getting Started window shown, or hidden
//  5 reels non-empty            (changes only) console 54 higher or lower, top edge kept
//  6-8                          the learning overlay's own (LearningOverlaySubscriptions)
//  9 session format / video     (none = none, else width and height compared) pop-out aspect
// 10 isVideoPoppedOut           (changes only) stored as the user's choice unless ours
// 11 isVideoPoppedOut           (repeats dropped) pop-out window shown, or hidden and console up
// 12 pluginConnected false      (changes only, every false) connection lost: pop-out taken in
// 13 pluginConnected true       (changes only, every true) the pop-out given back
// 14 pluginConnected true       (first true only) the pop-out of the last run restored
// A subscription receives the current value at once unless it drops it; every assignment
// passes (the model emits on each), repeats only where said. Its operators run inside the
// assignment; its action is posted to the main event loop, so actions run in the order of the
// assignments, after the code that assigned. The connection-lost steps rely on that order.
// Thread: main. The model, the metrics, the defaults and the actions must outlive it.
class ModelObservation final : public QObject {
    Q_OBJECT

public:
    // The console's height change when the first reel arrives or the last goes (less where its
    // screen has not that much room left).
    static constexpr int kReelRowHeight = 54;

    ModelObservation(WaveformViewModel& model, ui::AuxWindowMetrics& metrics,
                     UserDefaults& defaults, ShellWindowActions& actions,
                     QObject* parent = nullptr);

    // Makes the subscriptions; `overlay` (may be null) makes 6 to 8.
    void subscribe(LearningOverlaySubscriptions* overlay);

    bool videoWasPoppedOutBeforeSessionClose() const { return videoWasPoppedOutBeforeSessionClose_; }
    bool popoutChangeIsOurs() const { return popoutChangeIsOurs_; }

private:
    // Runs `action` on a later turn of the event loop, after what is queued already.
    template <typename Fn>
    void post(Fn action);

    void settingsVisible(bool visible);
    void helpVisible(bool visible);
    // Shows `window` above the console as the front, active window.
    void openAuxWindow(QWindow& window);
    void closeAuxWindow(QWindow& window);
    void replaceAuxWindows();
    void colorTarget(const std::optional<WaveformViewModel::ColorTarget>& target);
    void consoleHeight(bool hasReels);
    void videoPoppedOut(bool poppedOut);
    void connectionLost();
    void connectionBack();

    static bool visible(QWindow* window) { return window && window->isVisible(); }

    WaveformViewModel& model_;
    ui::AuxWindowMetrics& metrics_;
    UserDefaults& defaults_;
    ShellWindowActions& actions_;
    bool videoWasPoppedOutBeforeSessionClose_ = false;
    bool popoutChangeIsOurs_ = false;
    // How much the first reel grew the console by, until the last reel goes.
    std::optional<int> reelRowGrowth_;
};

}  // namespace qv
