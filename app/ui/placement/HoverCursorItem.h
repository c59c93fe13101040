#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/ui/kit/HoverRegions.h"

class QQuickWindow;

namespace qv::ui {

// Laid on top of the placement overlay: shows what a drag would do where the pointer is (a
// vertical double arrow over a band, a bar between brackets over a band's handle, a diagonal
// double arrow over the box's handle, a four-way arrow over the box, the arrow elsewhere). It
// takes hover events and no buttons, so every press reaches the drag targets underneath.
//
// The regions come from the overlay at each change; they take effect at the next pointer event.
// The cursors change only while the item's window is the active one; the arrow comes back when
// the pointer leaves, when the window stops being active and when a drag ends (while a drag is
// under way hover changes nothing).
// Thread: main.
class HoverCursorItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Rectangles (QRectF) of the visible bands and points (QPointF) of their handles, band 1
    // first; the box and its handle, null while the box is off.
    Q_PROPERTY(QVariantList bandRects READ bandRects WRITE setBandRects NOTIFY regionsChanged)
    Q_PROPERTY(QVariantList resizePoints READ resizePoints WRITE setResizePoints NOTIFY
                   regionsChanged)
    Q_PROPERTY(QVariant tcRect READ tcRect WRITE setTcRect NOTIFY regionsChanged)
    Q_PROPERTY(QVariant tcCorner READ tcCorner WRITE setTcCorner NOTIFY regionsChanged)
    Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)

public:
    explicit HoverCursorItem(QQuickItem* parent = nullptr);

    QVariantList bandRects() const;
    void setBandRects(const QVariantList& rects);
    QVariantList resizePoints() const;
    void setResizePoints(const QVariantList& points);
    QVariant tcRect() const;
    void setTcRect(const QVariant& rect);
    QVariant tcCorner() const;
    void setTcCorner(const QVariant& corner);
    bool dragging() const { return dragging_; }
    void setDragging(bool dragging);

    const HoverRegions& regions() const { return regions_; }
    std::optional<HoverRegions::Kind> kind(QPointF at) const { return regions_.kind(at); }
    // The region whose cursor shows now; none while the arrow shows.
    std::optional<HoverRegions::Kind> shownKind() const { return shown_; }

    static const QCursor& cursorFor(HoverRegions::Kind kind);

    // Whether the item's window counts as the active one; the window's own answer when empty.
    // Tests sharing one X display with other windows set it (focus there is anyone's).
    void setActiveWindowProbe(std::function<bool()> probe) { activeProbe_ = std::move(probe); }

signals:
    void regionsChanged();
    void draggingChanged();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyCursor(const QHoverEvent& event);
    void showArrow();
    bool windowActive() const;

    HoverRegions regions_;
    bool dragging_ = false;
    std::optional<HoverRegions::Kind> shown_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection activeConnection_;
    std::function<bool()> activeProbe_;
    // Real pointer movements over the window, counted by an event filter: Qt Quick also sends
    // hover events when items move under a still pointer, and those change no cursor.
    uint64_t pointerMoves_ = 0;
    uint64_t appliedAtMove_ = 0;
};

}  // namespace qv::ui
