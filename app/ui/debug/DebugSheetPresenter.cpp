/*
 * Gives the debug sheet its width of 485 and answers an exit of whatever kind by closing through
 * the controller and returning true.
 */
#include "app/ui/debug/DebugSheetPresenter.h"

namespace qv::ui {
namespace {

SheetChrome debugSheetFrame() {
    SheetChrome c;
    c.width = 485;
    return c;
}

}  // namespace

DebugSheetPresenter::DebugSheetPresenter(DebugViewController& controller, QObject* parent)
    : SheetPresenter(QStringLiteral("DebugSheet"), debugSheetFrame(), parent),
      controller_(controller) {}

bool DebugSheetPresenter::onExit(Exit) {
    controller_.close();
    return true;
}

}  // namespace qv::ui
