#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWindow>

#include <optional>
#include <vector>

#include "app/automation/AppWindows.h"

namespace qv::automation {

// The application's top-level Qt windows as the window curtain sees them. Hiding is hide();
// showing in front is show() then raise(); making one the key window is requestActivate().
// Qt cannot tell the windows' stacking order, so the front-to-back order is this object's own:
// the order in which windows last became the focus window or were brought to the front here,
// the most recent first; visible windows never seen so follow in the application's order.
// Tool tips and pop-up menus close themselves and are not counted as windows.
// Thread: main, with a QGuiApplication; the object watches focus changes from its construction.
class QtAppWindows final : public AppWindows {
public:
    QtAppWindows();
    ~QtAppWindows() override;
    QtAppWindows(const QtAppWindows&) = delete;
    QtAppWindows& operator=(const QtAppWindows&) = delete;

    std::vector<AppWindowId> visibleWindows() override;
    std::optional<AppWindowId> keyWindow() override;
    void orderOut(AppWindowId window) override;
    void orderFront(AppWindowId window) override;
    void makeKey(AppWindowId window) override;

    // The id this object gives a window (the same for as long as the window lives).
    AppWindowId idOf(QWindow* window);
    // The live window with that id, or null.
    QWindow* windowOf(AppWindowId id) const;

private:
    void toFront(QWindow* window);

    QMetaObject::Connection focusWatch_;
    // Most recent first; entries of windows that are gone read null and are skipped.
    std::vector<QPointer<QWindow>> recentFirst_;
};

}  // namespace qv::automation
