/*
 * Composes the message and the download address once, from the update record, and keeps both fixed
 * for the sheet's life. The exits differ only in whether the opener is called before the sheet is
 * dismissed.
 */
#include "app/ui/sheets/UpdateAvailablePresenter.h"

#include "app/ui/kit/UrlOpener.h"

namespace qv::ui {

namespace {

SheetChrome updateSheetFrame() {
    SheetChrome c;
    c.width = 485;
    c.appIconSide = 34;
    c.title = QStringLiteral("A new version is available");
    c.titleSize = 14.5;
    c.contentSpacing = 16;
    c.primaryLabel = QStringLiteral("Download");
    c.secondaryLabel = QStringLiteral("Later");
    c.primaryIsDefault = true;
    return c;
}

}  // namespace

// With versions 2.1 and 2.0 the message reads "Quorvelle Pro 2.1 is available. You have 2.0."
// Strict parsing leaves a malformed address as an invalid QUrl instead of repairing it.
UpdateAvailablePresenter::UpdateAvailablePresenter(const AvailableUpdate& update,
                                                   UrlOpener& opener, QObject* parent)
    : SheetPresenter(QStringLiteral("UpdateAvailableView"), updateSheetFrame(), parent),
      message_(QStringLiteral("Quorvelle Pro ") + QString::fromStdString(update.latestVersion) +
               QStringLiteral(" is available. ") + QStringLiteral("You have ") +
               QString::fromStdString(update.currentVersion) + QStringLiteral(".")),
      downloadUrl_(QUrl(QString::fromStdString(update.downloadURL), QUrl::StrictMode)),
      opener_(opener) {}

bool UpdateAvailablePresenter::onExit(Exit exit) {
    if (exit == Exit::primary)
        opener_.open(downloadUrl_);  // the sheet closes whether or not a browser opened
    // Shared by both exits; no follow-up is passed.
    dismissThen();
    return true;
}

}  // namespace qv::ui
