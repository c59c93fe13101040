#pragma once

// The console's reactions to the model: each watches one published property and acts when its
// value changes (never for the value it starts with, and not for an assignment of the same
// value):
// - the session rate, the session format's frame rate and the media's start timecode: the
//   model re-evaluates its frame-rate hold;
// - the hold notice: acknowledged at once, then shown from a main-thread task as the reel alert
//   "Framerate mismatch" (nothing when the block message is empty by then);
// - the Machine Control and plug-in-lost warnings: the application comes forward, the sheet's
//   flag is set, the warning acknowledged;
// - a session's reel offer: taken (the offer emptied) and restored through the reel flows.
// And the appearance handler, each time the console comes on screen: on the first launch ever
// ("hasLaunchedBefore" absent) it stores true and opens the Getting Started window; then it
// takes a reel offer that came before.
//
// Without reel flows a reel offer stays where it is.
// Thread: main. The controller (and its model), the activation and the reel flows must outlive
// this object.

#include <QObject>
#include <QString>

namespace QCoro {
template <typename T>
class Task;
}

namespace qv::ui {

class AppActivation;
class ProConsoleController;
class ReelFlowsPort;

class ConsoleReactions final : public QObject {
    Q_OBJECT

public:
    // The user-defaults key of the first launch.
    static inline const QString kHasLaunchedBeforeKey = QStringLiteral("hasLaunchedBefore");

    ConsoleReactions(ProConsoleController& console, AppActivation& activation,
                     ReelFlowsPort* reelFlows, QObject* parent = nullptr);

    // The appearance handler (the controller's `appeared` calls it).
    void appear();

private:
    void takeReelOffer();
    // Shows the frame-rate hold notice, unless its message is empty by the time it runs.
    QCoro::Task<void> showFrameRateHoldNotice();

    ProConsoleController& console_;
    AppActivation& activation_;
    ReelFlowsPort* reelFlows_;
};

}  // namespace qv::ui
