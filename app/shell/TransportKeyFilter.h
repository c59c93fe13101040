#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace qv {

class HostClock;
class WaveformViewModel;

// The application's transport keys and its text-field click rule, one event filter installed on
// the application object so it sees every window's input before the window does:
// - space plays or pauses, left and right arrows step one frame back or forth (a paused locate),
//   each taking the picture off Pro Tools' transport first; modifiers are not looked at. Typing
//   is never taken: while the focus object accepts input-method text, in any window, keys pass;
//   so do they while a menu has the keyboard (a popup window, or a Qt Quick menu), and while the
//   focused control uses the key itself (it accepts the key's ShortcutOverride: a switch or
//   button Space, a slider or list the arrows). The keys are the transport's when the focus is
//   on nothing that uses them (the window itself, the preview, a label).
//   Before the first reel (no router) every key passes.
// - a mouse press in the console outside the text field being edited ends that editing, and one
//   outside the control that has the focus (not a sheet's or a menu's) takes the focus from it
//   (the console's focus goes to its content), so the transport keys work again; the press
//   passes. A click on the preview gives it the keys, as it does on a system where controls take
//   no keyboard focus.
// Thread: main. The model and the clock must outlive it; the console window may go first.
class TransportKeyFilter final : public QObject {
    Q_OBJECT

public:
    // Frames per second when the session has no format.
    static constexpr double kDefaultFrameRate = 25.0;

    TransportKeyFilter(WaveformViewModel& model, const HostClock& clock,
                       QObject* parent = nullptr);

    // The window whose text editing a click outside the field ends.
    void setConsoleWindow(QWindow* console) { console_ = console; }
    // Installs the filter on the application.
    void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was used (swallowed).
    bool transportKey(int key);
    void releaseFocusOnClickOutside(QWindow& window, QEvent& event);

    WaveformViewModel& model_;
    const HostClock& clock_;
    QPointer<QWindow> console_;
};

}  // namespace qv
