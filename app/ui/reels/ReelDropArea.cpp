/*
 * Turns Qt's drag events into a highlight state and one signal, with ReelDropVerdict as the judge.
 * The verdict is taken on entry and kept in targeted_, which the moves reuse without looking at
 * the files again. Leaving or dropping clears it, and the drop is then judged afresh.
 */
#include "app/ui/reels/ReelDropArea.h"

#include <QMetaObject>
#include <QMimeData>
#include <QPointer>

#include "app/ui/reels/ReelDropVerdict.h"

namespace qv::ui {

ReelDropArea::ReelDropArea(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag the item receives no drag or drop events.
    setFlag(ItemAcceptsDrops, true);
}

void ReelDropArea::setTargeted(bool targeted) {
    if (targeted_ == targeted) return;
    targeted_ = targeted;
    emit targetedChanged();
}

void ReelDropArea::dragEnterEvent(QDragEnterEvent* event) {
    const bool accepted = event->mimeData() && ReelDropVerdict::accepts(*event->mimeData());
    setTargeted(accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ReelDropArea::dragMoveEvent(QDragMoveEvent* event) {
    // The platform's proposal stands for a drag this target took.
    if (targeted_)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ReelDropArea::dragLeaveEvent(QDragLeaveEvent*) { setTargeted(false); }

void ReelDropArea::dropEvent(QDropEvent* event) {
    setTargeted(false);
    if (!event->mimeData()) {
        event->ignore();
        return;
    }
    // The item may be destroyed before the queued call runs, so the lambda holds a guarded pointer
    // and tests it before emitting.
    QPointer<ReelDropArea> self(this);
    const bool taken = ReelDropVerdict::drop(*event->mimeData(), [self](const QList<QUrl>& urls) {
        QMetaObject::invokeMethod(
            self, [self, urls] { if (self) emit self->filesDropped(urls); }, Qt::QueuedConnection);
    });
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

}  // namespace qv::ui
