/*
 * open() reaches the virtual openAccepted() only once isOpenable() has passed, so each kind of
 * opener inherits the same check.
 */
#include "app/ui/kit/UrlOpener.h"

#include <QDesktopServices>

namespace qv::ui {

bool UrlOpener::isOpenable(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool UrlOpener::open(const QUrl& url) { return isOpenable(url) && openAccepted(url); }

bool DesktopUrlOpener::openAccepted(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace qv::ui
