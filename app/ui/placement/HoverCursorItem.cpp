/*
 * Chooses the mouse cursor from the region under the pointer. The setters store the regions, a
 * filter on the window counts real mouse moves, and hover events go through applyCursor, which
 * acts at most once per counted move. The arrow comes back on leaving, when the window stops being
 * active and at a drag's end. itemChange carries the filter and the activity connection over to
 * the new window.
 */
#include "app/ui/placement/HoverCursorItem.h"

#include <QHoverEvent>
#include <QQuickWindow>

#include "app/ui/placement/HandleCursor.h"

namespace qv::ui {

HoverCursorItem::HoverCursorItem(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setCursor(Qt::ArrowCursor);
}

QVariantList HoverCursorItem::bandRects() const {
    QVariantList list;
    for (const QRectF& rect : regions_.bandRects) list.append(rect);
    return list;
}

void HoverCursorItem::setBandRects(const QVariantList& rects) {
    regions_.bandRects.clear();
    for (const QVariant& rect : rects) regions_.bandRects.push_back(rect.toRectF());
    emit regionsChanged();
}

QVariantList HoverCursorItem::resizePoints() const {
    QVariantList list;
    for (const QPointF& point : regions_.resizePoints) list.append(point);
    return list;
}

void HoverCursorItem::setResizePoints(const QVariantList& points) {
    regions_.resizePoints.clear();
    for (const QVariant& point : points) regions_.resizePoints.push_back(point.toPointF());
    emit regionsChanged();
}

QVariant HoverCursorItem::tcRect() const {
    return regions_.tcRect ? QVariant(*regions_.tcRect) : QVariant();
}

void HoverCursorItem::setTcRect(const QVariant& rect) {
    // An invalid or null variant clears the region; PlacementController::activeTcRect() gives an
    // invalid one while the box is hidden.
    regions_.tcRect =
        rect.isValid() && !rect.isNull() ? std::optional(rect.toRectF()) : std::nullopt;
    emit regionsChanged();
}

QVariant HoverCursorItem::tcCorner() const {
    return regions_.tcCorner ? QVariant(*regions_.tcCorner) : QVariant();
}

void HoverCursorItem::setTcCorner(const QVariant& corner) {
    regions_.tcCorner =
        corner.isValid() && !corner.isNull() ? std::optional(corner.toPointF()) : std::nullopt;
    emit regionsChanged();
}

void HoverCursorItem::setDragging(bool dragging) {
    if (dragging == dragging_) return;
    dragging_ = dragging;
    // A drag's end brings the arrow back; the hover cursor returns at the next movement.
    if (!dragging_) {
        showArrow();
        // Marks the latest movement as handled, so a hover event that arrives without a new mouse
        // move cannot replace the arrow.
        appliedAtMove_ = pointerMoves_;
    }
    emit draggingChanged();
}

const QCursor& HoverCursorItem::cursorFor(HoverRegions::Kind kind) {
    switch (kind) {
        case HoverRegions::Kind::BandBody:
            return HandleCursor::move();
        case HoverRegions::Kind::BandHandle:
            return HandleCursor::resize();
        case HoverRegions::Kind::TcHandle:
            return HandleCursor::resizeDiagonal();
        case HoverRegions::Kind::TcBox:
            return HandleCursor::moveFree();
    }
    return HandleCursor::move();
}

void HoverCursorItem::hoverEnterEvent(QHoverEvent* event) { applyCursor(*event); }

void HoverCursorItem::hoverMoveEvent(QHoverEvent* event) { applyCursor(*event); }

void HoverCursorItem::hoverLeaveEvent(QHoverEvent*) {
    showArrow();
}

void HoverCursorItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    disconnect(activeConnection_);
    // window_ still names the previous window here, so its filter has to be removed before the
    // assignment. The new window is null when the item leaves a scene; then nothing is hooked up
    // and windowActive() answers false.
    if (window_) window_->removeEventFilter(this);
    window_ = value.window;
    if (window_) {
        window_->installEventFilter(this);
        activeConnection_ = connect(window_, &QWindow::activeChanged, this, [this] {
            if (!windowActive()) showArrow();
        });
    }
}

bool HoverCursorItem::eventFilter(QObject* watched, QEvent* event) {
    // Only counts: the event still travels on to the window. The filter runs before the window
    // handles the move, so the count has already risen when the resulting hover event reaches
    // applyCursor.
    if (watched == window_ && event->type() == QEvent::MouseMove) ++pointerMoves_;
    return QQuickItem::eventFilter(watched, event);
}

void HoverCursorItem::applyCursor(const QHoverEvent& event) {
    if (dragging_ || pointerMoves_ == appliedAtMove_) return;
    // Set before the activity check, so a movement over an inactive window is used up as well:
    // once the window becomes active, its cursor waits for the next movement.
    appliedAtMove_ = pointerMoves_;
    const QPointF at = mapFromScene(event.scenePosition());
    // Only the active window's overlay shows its cursors.
    if (!windowActive()) {
        showArrow();
        return;
    }
    const std::optional<HoverRegions::Kind> kind = regions_.kind(at);
    if (!kind) {
        showArrow();
        return;
    }
    shown_ = kind;
    setCursor(cursorFor(*kind));
}

bool HoverCursorItem::windowActive() const {
    // Without a window the answer is no, even when a probe is set.
    if (!window_) return false;
    return activeProbe_ ? activeProbe_() : window_->isActive();
}

void HoverCursorItem::showArrow() {
    shown_.reset();
    setCursor(Qt::ArrowCursor);
}

}  // namespace qv::ui
