#include "app/ui/kit/HoverHintModifier.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QVariant>

#include "app/ui/kit/HintBubble.h"

namespace qv::ui {

namespace {

// The first ancestor (the item itself included) whose property `name` satisfies `accept`.
template <typename Accept>
QQuickItem* nearestWith(QQuickItem* item, const char* name, Accept accept) {
    for (; item; item = item->parentItem()) {
        const QVariant value = item->property(name);
        if (value.isValid() && accept(value)) return item;
    }
    return nullptr;
}

bool isLayerId(const QVariant& v) { return v.toInt() != 0; }

}  // namespace

HoverHintModifier::HoverHintModifier(QObject* parent) : QObject(parent) {}

HoverHintModifier::~HoverHintModifier() { disappeared(); }

void HoverHintModifier::setCoordinator(HintCoordinator* coordinator) {
    if (coordinator_ == coordinator) return;
    disappeared();
    QObject::disconnect(dismissConnection_);
    coordinator_ = coordinator;
    id_ = coordinator ? coordinator->newOwnerId() : 0;
    if (coordinator)
        dismissConnection_ = connect(coordinator, &HintCoordinator::dismissHints, this,
                                     &HoverHintModifier::disappeared);
    emit coordinatorChanged();
}

void HoverHintModifier::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
    // A hint on screen says what the control does now: a toggle changed by other means (a key,
    // another window) while the pointer rests on it would otherwise keep the old words.
    const bool shown =
        showing_ || (coordinator_ && coordinator_->active() && coordinator_->active()->owner == id_);
    if (shown) present();
}

void HoverHintModifier::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    target_ = target;
    emit targetChanged();
}

QRectF HoverHintModifier::anchor() const {
    if (!target_) return {};
    const QRectF frame(0, 0, target_->width(), target_->height());
    // The layer covers the window's content, which need not start at the window's top (the
    // console's menu bar stands above it): its own top is the content's.
    if (QQuickItem* layer = nearestWith(target_, "hintLayerId", isLayerId))
        return target_->mapRectToItem(layer, frame);
    return target_->mapRectToScene(frame);
}

int HoverHintModifier::layerId() const {
    QQuickItem* layer = nearestWith(target_, "hintLayerId", isLayerId);
    return layer ? layer->property("hintLayerId").toInt() : 0;
}

double HoverHintModifier::containerWidth() const {
    const QQuickItem* container = nearestWith(
        target_, "hintContainerWidth", [](const QVariant& v) { return v.toDouble() > 0; });
    if (container) return container->property("hintContainerWidth").toDouble();
    if (auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()))
        return window->contentItem()->width();
    if (QWindow* window = QGuiApplication::focusWindow()) return window->width();
    return 0;
}

void HoverHintModifier::hoverChanged(bool hovered) {
    pending_.cancel();
    pending_ = {};
    if (!coordinator_) return;
    if (!hovered) {
        dismiss();
    } else if (coordinator_->showsImmediately()) {
        present();
    } else {
        QPointer<HoverHintModifier> self(this);
        pending_ = coordinator_->executor().postAfter(HintCoordinator::kShowDelayNs, [self] {
            if (self) self->present();
        });
    }
}

void HoverHintModifier::tapped() {
    if (coordinator_) coordinator_->dismissAll();
}

void HoverHintModifier::disappeared() {
    pending_.cancel();
    pending_ = {};
    setShowing(false);
    if (coordinator_) coordinator_->hide(id_);
}

void HoverHintModifier::present() {
    if (!coordinator_) return;
    const QRectF frameInWindow = anchor();
    if (const int layer = layerId()) {
        coordinator_->present({id_, layer, text_, frameInWindow});
        return;
    }
    const QRectF bubble =
        HintBubble::frame(text_, frameInWindow, containerWidth(), HintBubble::font());
    bubbleFrame_ = bubble.translated(-frameInWindow.topLeft());
    showing_ = true;
    emit showingChanged();  // also when already showing: the frame may have moved
}

void HoverHintModifier::dismiss() {
    const auto& active = coordinator_->active();
    if (showing_ || (active && active->owner == id_)) coordinator_->noteVisibleHintLeft();
    setShowing(false);
    coordinator_->hide(id_);
}

void HoverHintModifier::setShowing(bool showing) {
    if (showing_ == showing) return;
    showing_ = showing;
    emit showingChanged();
}

}  // namespace qv::ui
