/*
 * Keeps at most one active hint, plus the time a visible one was last left, which decides whether
 * the next may skip its delay. Showing, hiding and dismissing all change the active hint through
 * setActive(), so QML hears of each real change once.
 */
#include "app/ui/kit/HintCoordinator.h"

#include <QQmlEngine>

#include "app/ui/kit/HintBubble.h"
#include "app/ui/kit/UiEngine.h"

namespace qv::ui {

HintCoordinator::HintCoordinator(MainExecutor& main, QObject* parent)
    : QObject(parent), main_(main) {}

HintCoordinator* HintCoordinator::create(QQmlEngine* engine, QJSEngine*) {
    HintCoordinator* coordinator = UiEngine::singletonsOf(engine).hintCoordinator;
    if (!coordinator) {
        engine->throwError(QStringLiteral("HintCoordinator: no instance given to the UiEngine"));
        return nullptr;
    }
    // Keeps the QML engine from deleting an object it didn't create.
    QJSEngine::setObjectOwnership(coordinator, QJSEngine::CppOwnership);
    return coordinator;
}

QRectF HintCoordinator::bubbleFrame(const QString& text, const QRectF& anchor,
                                    double containerWidth) const {
    return HintBubble::frame(text, anchor, containerWidth, HintBubble::font());
}

void HintCoordinator::hide(uint64_t owner) {
    // A late hide from one control must not remove the hint another has since shown.
    if (active_ && active_->owner == owner) setActive(std::nullopt);
}

void HintCoordinator::dismissAll() {
    // Cleared before the signals go out, so a handler asking showsImmediately() already gets
    // false.
    lastHiddenAt_.reset();
    setActive(std::nullopt);
    postDismissHints();
}

void HintCoordinator::present(const ActiveHint& hint) { setActive(hint); }

bool HintCoordinator::showsImmediately() const {
    return lastHiddenAt_ && main_.now() - *lastHiddenAt_ < kImmediateWindowNs;
}

void HintCoordinator::setActive(std::optional<ActiveHint> hint) {
    if (active_ == hint) return;
    active_ = std::move(hint);
    emit activeChanged();
}

}  // namespace qv::ui
