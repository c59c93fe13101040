#include "app/shell/TransportKeyFilter.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include "app/model/WaveformViewModel.h"
#include "app/shell/WindowFocus.h"
#include "engine/ReelRouterPort.h"
#include "engine/base/HostClock.h"

namespace qv {
namespace {

bool isTransportKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Left || key == Qt::Key_Right;
}

// Whether a text object has the keyboard: the focus object, whatever window holds it, takes
// input-method text (text fields and text areas do; buttons and lists do not).
bool acceptsText(QObject* focus) {
    if (!focus) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Whether the focus object uses the key itself, as it tells the shortcuts: a text field its
// editing keys, a button or switch Space, a slider or list the arrows (the kit's ControlKeys).
bool focusUsesKey(const QKeyEvent& key) {
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) return false;
    QKeyEvent query(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.nativeScanCode(),
                    key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                    key.isAutoRepeat(), ushort(key.count()));
    query.ignore();
    QCoreApplication::sendEvent(focus, &query);
    return query.isAccepted();
}

// Whether the item lies in a Qt Quick popup (a menu, a sheet).
bool inPopup(QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem")) return true;
    }
    return false;
}

// Whether a menu has the keyboard: a popup window (the status icon's menu) or a Qt Quick popup
// (the menu bar's menus) around the focus item. A menu's keys are its own.
bool menuHasKeys(QWindow& window) {
    if (window.type() == Qt::Popup) return true;
    auto* quick = qobject_cast<QQuickWindow*>(&window);
    return quick && inPopup(quick->activeFocusItem());
}

}  // namespace

TransportKeyFilter::TransportKeyFilter(WaveformViewModel& model, const HostClock& clock,
                                       QObject* parent)
    : QObject(parent), model_(model), clock_(clock) {}

void TransportKeyFilter::install() { qApp->installEventFilter(this); }

bool TransportKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: only key presses and clicks are looked at.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress)
        return false;
    // Input reaches a window first, then the item or widget inside it: each event is looked at
    // once, where it enters its window.
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (!isTransportKey(key.key())) return false;
            if (acceptsText(QGuiApplication::focusObject()) || menuHasKeys(*window) ||
                focusUsesKey(key))
                return false;
            return transportKey(key.key());
        }
        case QEvent::MouseButtonPress: {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton)
                releaseFocusOnClickOutside(*window, *event);
            return false;
        }
        default:
            return false;
    }
}

bool TransportKeyFilter::transportKey(int key) {
    const std::shared_ptr<ReelRouterPort> router = model_.reelRouter();
    if (!router) return false;
    if (key == Qt::Key_Space) {
        model_.setFollowProTools(false);
        router->togglePlayPause();
        return true;
    }
    if (model_.reels().empty()) return false;
    const auto& format = model_.sessionFormat();
    const double rate = format ? double(format->frameRate) : kDefaultFrameRate;
    if (!(rate > 0)) return false;
    const double step = 1.0 / rate;
    const double position = router->currentPTPosition(uint64_t(clock_.nowNs()));
    model_.setFollowProTools(false);
    const double target = std::max(0.0, key == Qt::Key_Right ? position + step : position - step);
    router->pause(target, ExternalSeek::yes);
    return true;
}

void TransportKeyFilter::releaseFocusOnClickOutside(QWindow& window, QEvent& event) {
    if (&window != console_.data()) return;
    auto* quick = qobject_cast<QQuickWindow*>(&window);
    if (!quick) return;
    QQuickItem* focused = quick->activeFocusItem();
    if (!focused || focused == quick->contentItem()) return;
    // A sheet's or a menu's button keeps the focus it was given; a field's editing ends anywhere.
    const bool field = acceptsText(focused);
    if (!field && inPopup(focused)) return;
    const QPointF inItem = focused->mapFromScene(static_cast<QMouseEvent&>(event).scenePosition());
    if (focused->contains(inItem)) return;
    // A field's editing ends (it commits as on Return); a control reached with Tab leaves its
    // keys to the transport again. What the press lands on may take the focus after.
    clearActiveFocus(*quick);
}

}  // namespace qv
