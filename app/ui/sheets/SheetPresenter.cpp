/*
 * Funnels the three ways out of a sheet into one guarded call of the subclass's onExit(), and
 * gives subclasses dismissThen() for closing.
 */
#include "app/ui/sheets/SheetPresenter.h"

#include "app/ui/kit/UiEngine.h"

namespace qv::ui {

SheetPresenter::SheetPresenter(const QString& viewName, SheetChrome chrome, QObject* parent)
    : QObject(parent), viewUrl_(UiEngine::viewUrl(viewName)), chrome_(std::move(chrome)) {}

SheetPresenter::~SheetPresenter() = default;

void SheetPresenter::cancel() { exit(Exit::cancel); }
void SheetPresenter::primary() { exit(Exit::primary); }
void SheetPresenter::secondary() { exit(Exit::secondary); }

void SheetPresenter::exit(Exit exit) {
    if (exited_)
        return;
    exited_ = true;  // before the exit runs: an exit that arrives while it runs does nothing
    // A refused exit lifts the guard, so the user can try again.
    if (!onExit(exit))
        exited_ = false;
}

void SheetPresenter::dismissThen(const std::function<void()>& callback) {
    // Without a dismiss action the callback still runs.
    if (dismiss_)
        dismiss_();
    if (callback)
        callback();
}

}  // namespace qv::ui
