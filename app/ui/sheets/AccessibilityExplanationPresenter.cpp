/*
 * Builds a two-button sheet from a fixed frame and a text assembled once in the constructor, where
 * the caller's two phrases complete a single sentence. The callback is stored until the base class
 * passes the sheet's first exit to onExit(), which runs it only for the primary button.
 */
#include "app/ui/sheets/AccessibilityExplanationPresenter.h"

namespace qv::ui {

namespace {

// With no symbolName the header falls back to the application icon, and primaryIsDefault stays
// false, so Return does not press "Continue".
SheetChrome accessibilitySheetFrame() {
    SheetChrome c;
    c.width = 485;
    c.appIconSide = 34;
    c.title = QStringLiteral("Accessibility access needed");
    c.titleSize = 14.5;
    c.contentSpacing = 16;
    c.primaryLabel = QStringLiteral("Continue");
    c.secondaryLabel = QStringLiteral("Cancel");
    return c;
}

}  // namespace

AccessibilityExplanationPresenter::AccessibilityExplanationPresenter(
    const QString& purpose, const QString& detail, std::function<void()> onContinue,
    QObject* parent)
    : SheetPresenter(QStringLiteral("AccessibilityExplanationView"), accessibilitySheetFrame(), parent),
      onContinue_(std::move(onContinue)) {
    // One concatenation, not arg(): a phrase holding "%1" must stay as it is.
    explanation_ = QStringLiteral("To ") + purpose +
                   QStringLiteral(" for you, Quorvelle Pro needs permission to control Pro "
                                  "Tools' menus (used only to ") +
                   detail + QStringLiteral("). Nothing else is accessed.") +
                   QStringLiteral("\n\n") +
                   QStringLiteral("macOS will now open System Settings. Enable Quorvelle Pro "
                                  "there under Privacy & Security \u2192 Accessibility, then "
                                  "click \"Configure automatically\" again.");
}

bool AccessibilityExplanationPresenter::onExit(Exit exit) {
    if (exit == Exit::primary)
        dismissThen(onContinue_);
    else
        dismissThen();
    // True keeps the base class's exited_ set, so a second click during closing cannot call
    // onContinue_ again.
    return true;
}

}  // namespace qv::ui
