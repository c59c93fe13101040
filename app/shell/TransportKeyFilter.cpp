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

// Whether a text object has the keyboard: the focus object, whatever window holds it, takes
// input-method text (text fields and text areas do; buttons and lists do not).
bool acceptsText(QObject* focus) {
    if (!focus) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Whether a menu has the keyboard: a popup window (the status icon's menu) or a Qt Quick popup
// (the menu bar's menus) around the focus item. A menu's keys are its own.
bool menuHasKeys(QWindow& window) {
    if (window.type() == Qt::Popup) return true;
    auto* quick = qobject_cast<QQuickWindow*>(&window);
    for (QQuickItem* item = quick ? quick->activeFocusItem() : nullptr; item;
         item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem")) return true;
    }
    return false;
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
            if (acceptsText(QGuiApplication::focusObject()) || menuHasKeys(*window)) return false;
            return transportKey(static_cast<QKeyEvent*>(event)->key());
        }
        case QEvent::MouseButtonPress: {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            if (button == Qt::LeftButton || button == Qt::RightButton)
                endEditingOnClickOutside(*window, *event);
            return false;
        }
        default:
            return false;
    }
}

bool TransportKeyFilter::transportKey(int key) {
    if (key != Qt::Key_Space && key != Qt::Key_Left && key != Qt::Key_Right) return false;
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

void TransportKeyFilter::endEditingOnClickOutside(QWindow& window, QEvent& event) {
    if (&window != console_.data()) return;
    auto* quick = qobject_cast<QQuickWindow*>(&window);
    if (!quick) return;
    QQuickItem* field = quick->activeFocusItem();
    if (!field || !acceptsText(field)) return;
    const QPointF inField = field->mapFromScene(static_cast<QMouseEvent&>(event).scenePosition());
    if (field->contains(inField)) return;
    // The field's editing ends (it commits as on Return).
    clearActiveFocus(*quick);
}

}  // namespace qv
