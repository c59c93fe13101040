/*
 * Turns the outcome of a set-up into a one-button sheet. The success flag selects the header
 * symbol, its tint and the message colour, while the optional texts are stored as given and
 * exposed with a has-value flag beside each. Everything is settled in the constructor, so the
 * properties can be constant.
 */
#include "app/ui/sheets/AutoConfigResultPresenter.h"

#include "app/ui/kit/ProTheme.h"
#include "platform/accessibility/Accessibility.h"

namespace qv::ui {

namespace {

SheetChrome frame(const QString& title, bool succeeded) {
    SheetChrome c;
    c.width = 460;
    c.symbolName = succeeded ? QStringLiteral("checkmark.circle.fill")
                             : QStringLiteral("exclamationmark.triangle.fill");
    c.symbolTint = succeeded ? ProTheme::green() : ProTheme::orange();
    c.title = title;
    c.titleSize = 14.5;
    c.contentSpacing = 16;
    c.primaryLabel = QStringLiteral("OK");
    c.primaryIsDefault = true;
    return c;
}

}  // namespace

// The trust answer is a snapshot: access granted while the sheet is open does not remove the note.
AutoConfigResultPresenter::AutoConfigResultPresenter(const QString& title, bool succeeded,
                                                     const std::optional<QString>& message,
                                                     const std::optional<QString>& reminder,
                                                     ax::Accessibility& accessibility,
                                                     QObject* parent)
    : SheetPresenter(QStringLiteral("AutoConfigResultView"), frame(title, succeeded), parent),
      message_(message),
      messageColor_(succeeded ? ProTheme::textSecondary() : ProTheme::playheadRed()),
      reminder_(reminder),
      showsTrustNote_(!accessibility.isProcessTrusted(ax::TrustPrompt::none)) {}

// Returned whether or not the note applies, so a view has to check showsTrustNote before drawing
// it.
QString AutoConfigResultPresenter::trustNoteText() {
    return QStringLiteral("Accessibility access is needed by the setup buttons in this window, "
                          "and to read which Pro Tools tracks hold the plug-in.");
}

// The exit's kind is ignored because no callback depends on it.
bool AutoConfigResultPresenter::onExit(Exit) {
    dismissThen();
    return true;
}

}  // namespace qv::ui
