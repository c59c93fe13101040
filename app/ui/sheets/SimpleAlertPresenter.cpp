/*
 * Gives the alert its look and its single way out: the caller's title and button label go into the
 * sheet's chrome, and the callback waits in the presenter until an exit hands it on.
 */
#include "app/ui/sheets/SimpleAlertPresenter.h"

#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

namespace {

SheetChrome frame(const QString& title, const QString& okLabel) {
    SheetChrome c;
    c.width = 485;
    c.symbolName = QStringLiteral("exclamationmark.triangle.fill");
    c.symbolTint = ProTheme::orange();
    c.title = title;
    c.titleSize = 14.5;
    c.contentSpacing = 16;
    c.primaryLabel = okLabel;
    return c;
}

}  // namespace

SimpleAlertPresenter::SimpleAlertPresenter(const QString& title, const QString& message,
                                           const QString& okLabel, std::function<void()> onOK,
                                           QObject* parent)
    : SheetPresenter(QStringLiteral("SimpleAlertView"), frame(title, okLabel), parent),
      message_(message),
      onOK_(std::move(onOK)) {}

// The exit kind is left unnamed because it makes no difference. The callback goes to dismissThen
// instead of being called here, which keeps it behind the closing.
bool SimpleAlertPresenter::onExit(Exit) {
    dismissThen(onOK_);
    return true;
}

}  // namespace qv::ui
