/*
 * Pairs a warning frame with a list model and an optional footer, and reports back through one
 * callback whichever way the sheet is left.
 */
#include "app/ui/sheets/ReelExclusionsPresenter.h"

#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

namespace {

SheetChrome frame(const QString& title) {
    SheetChrome c;
    c.width = 485;
    c.symbolName = QStringLiteral("exclamationmark.triangle.fill");
    c.symbolTint = ProTheme::orange();
    c.title = title;
    c.titleSize = 14.5;
    c.contentSpacing = 14;
    c.primaryLabel = QStringLiteral("OK");
    return c;
}

}  // namespace

// The model is a member without a QObject parent, so it lives exactly as long as this presenter,
// and the pointer from rows() must not outlive it.
ReelExclusionsPresenter::ReelExclusionsPresenter(const QString& title,
                                                 std::vector<ReelExclusion> items,
                                                 const std::optional<QString>& footer,
                                                 std::function<void()> onOK, QObject* parent)
    : SheetPresenter(QStringLiteral("ReelExclusionsView"), frame(title), parent),
      rows_(std::move(items)),
      footer_(footer),
      onOK_(std::move(onOK)) {}

bool ReelExclusionsPresenter::onExit(Exit) {
    dismissThen(onOK_);
    return true;
}

}  // namespace qv::ui
