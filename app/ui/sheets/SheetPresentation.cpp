#include "app/ui/sheets/SheetPresentation.h"

#include <QQmlEngine>

namespace qv::ui {

SheetPresentation::SheetPresentation(QObject* parent) : QObject(parent) {}

SheetPresentation::~SheetPresentation() = default;

void SheetPresentation::present(std::unique_ptr<SheetPresenter> presenter) {
    // The popup closes before the view of the new sheet is made.
    setShown(false);
    if (presenter_) {
        presenter_->setDismissAction(nullptr);
        // Its view, or its own exit, may still be running.
        presenter_.release()->deleteLater();
    }
    presenter_ = std::move(presenter);
    emit presenterChanged();
    if (!presenter_)
        return;
    // QML reads it through a property and a Loader's initial properties; it stays ours.
    QQmlEngine::setObjectOwnership(presenter_.get(), QQmlEngine::CppOwnership);
    presenter_->setDismissAction([this] { dismiss(); });
    setShown(true);
}

void SheetPresentation::dismiss() {
    if (!shown_)
        return;
    setShown(false);
    emit dismissed();
}

void SheetPresentation::setShown(bool shown) {
    if (shown_ == shown)
        return;
    shown_ = shown;
    emit shownChanged();
}

}  // namespace qv::ui
