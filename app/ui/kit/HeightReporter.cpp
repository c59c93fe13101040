/*
 * Follows one item's height, but holds reports back until the window has produced a frame.
 * itemChange() drives both halves: a new parent may change the measured item, and a new window
 * starts the wait for that frame.
 */
#include "app/ui/kit/HeightReporter.h"

#include <QQuickWindow>

namespace qv::ui {

HeightReporter::HeightReporter(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, false);
    setEnabled(false);
}

QQuickItem* HeightReporter::target() const {
    return explicitTarget_ ? explicitTarget_.data() : parentItem();
}

void HeightReporter::setTarget(QQuickItem* target) {
    if (explicitTarget_ == target)
        return;
    explicitTarget_ = target;
    follow();
    emit targetChanged();
}

void HeightReporter::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        follow();
    else if (change == ItemSceneChange)
        appear();
}

void HeightReporter::follow() {
    QQuickItem* measured = target();
    if (measured == followed_)
        return;
    disconnect(heightConnection_);
    followed_ = measured;
    if (!measured)
        return;
    // Height changes before the first frame are dropped here; the frame handler then reports the
    // height reached by that time.
    heightConnection_ = connect(measured, &QQuickItem::heightChanged, this, [this] {
        if (appeared_ && followed_)
            emit heightReported(followed_->height());
    });
}

// On screen: the first report waits for the window's next frame, after the layouts have placed
// the measured item (they settle during the frame's polish).
void HeightReporter::appear() {
    disconnect(frameConnection_);
    QQuickWindow* shownIn = window();
    if (!shownIn) {
        // Leaving the window rearms the first report for the next time the item is shown.
        appeared_ = false;
        return;
    }
    if (appeared_)
        return;
    frameConnection_ = connect(shownIn, &QQuickWindow::afterAnimating, this, [this] {
        // One shot: afterAnimating comes with every frame.
        disconnect(frameConnection_);
        appeared_ = true;
        follow();
        if (followed_)
            emit heightReported(followed_->height());
    });
    // An idle window draws no frame by itself, so one is requested.
    shownIn->update();
}

}  // namespace qv::ui
