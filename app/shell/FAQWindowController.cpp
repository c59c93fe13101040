/*
 * Finds the help page on disk, shows it in one reused window, and hands over to the online page
 * when no folder holds it. A show builds the window if there is none, places it, and after its
 * first exposure places it again with the real frame margins. Clicks come back through the
 * browser's signal, are resolved against the current page and sorted by linkAction, which compares
 * canonical paths with the folder recorded during the build. A failed build leaves the window
 * pointer null, and that null makes the next show search again.
 */
#include "app/shell/FAQWindowController.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrlQuery>
#include <QWindow>
#include <QtDebug>

#include <cmath>
#include <utility>

#include "app/shell/HelpPageView.h"
#include "app/shell/OwnExecutable.h"
#include "app/shell/WindowGeometry.h"

namespace qv {
namespace {

const QColor kSiteBackground(16, 18, 22);

}  // namespace

FAQWindowController::FAQWindowController(QString produit, QString title, Options options,
                                         QObject* parent)
    : QObject(parent),
      produit_(std::move(produit)),
      title_(std::move(title)),
      options_(std::move(options)) {
    // Filled in here so that the later calls need no check: calling an empty std::function throws.
    if (!options_.openUrl) options_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

FAQWindowController::FAQWindowController(QString produit, QString title, QObject* parent)
    : FAQWindowController(std::move(produit), std::move(title), Options{}, parent) {}

FAQWindowController::~FAQWindowController() = default;

QStringList FAQWindowController::defaultResourceFolders() {
    const QString executable = QString::fromStdString(ownExecutable());
    // An unknown executable path gives an empty list; build then finds no page and show falls back
    // to the online one.
    if (executable.isEmpty()) return {};
    const QDir bin = QFileInfo(executable).absoluteDir();
    return {bin.absolutePath(), bin.absoluteFilePath(QStringLiteral("../share/quorvelle-pro"))};
}

QUrl FAQWindowController::defaultOnlineFAQ() {
    return QUrl(QStringLiteral(QV_ONLINE_FAQ_URL));
}

void FAQWindowController::show() {
    if (!window_ && !build()) {
        qWarning().noquote() << kMissingLine;
        options_.openUrl(options_.onlineFAQ);
        return;
    }
    window_->show();
    // The native handle is looked up after show() because a widget may have none before. Once
    // framed_ is set the filter is no longer installed, so later shows keep the position the user
    // gave the window.
    if (QWindow* handle = window_->windowHandle(); handle && !framed_)
        handle->installEventFilter(this);
    window_->raise();
    window_->activateWindow();
}

bool FAQWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The exchange stands last because it sets framed_ as it reads it: an event of another kind,
    // or one without real exposure, must not use up the single second placement.
    if (window_ && watched == window_->windowHandle() && event->type() == QEvent::Expose &&
        window_->windowHandle()->isExposed() && !std::exchange(framed_, true)) {
        watched->removeEventFilter(this);
        // Queued, so the resize and move run from the event loop instead of inside the delivery of
        // the expose event.
        QMetaObject::invokeMethod(this, &FAQWindowController::place, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FAQWindowController::place() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens()[0];
    if (!screen || !window_) return;
    // The decorations are known once the window manager has framed the window; until then the
    // content stands for the frame.
    const QMargins margins =
        window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
    // The fit is computed for the whole frame, then the decorations come off again for the
    // content. With margins of 4 left, right and below and 30 above, they are 8 × 34: the frame
    // asked for is 988 × 854, and if it fits, the content gets 980 × 820.
    const QSize decorations(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect area = screen->availableGeometry();
    const geometry::Rect frame = geometry::fittedCenteredFrame(
        {double(kWidth + decorations.width()), double(kHeight + decorations.height())},
        {double(kMinimumWidth + decorations.width()),
         double(kMinimumHeight + decorations.height())},
        geometry::Rect{double(area.x()), double(area.y()), double(area.width()),
                       double(area.height())});
    window_->resize(QSize(int(frame.width), int(frame.height)) - decorations);
    // A window's position is its frame's.
    window_->move(int(std::lround(frame.x)), int(std::lround(frame.y)));
}

bool FAQWindowController::build() {
    QString page;
    for (const QString& folder : options_.resourceFolders) {
        const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("FAQ/faq.html")));
        if (candidate.isFile()) {
            // Canonical, with symbolic links resolved, because linkAction compares canonical
            // targets with this page's folder; a path through a symbolic link would make the
            // page's own links look foreign.
            page = candidate.canonicalFilePath();
            break;
        }
    }
    if (page.isEmpty()) return false;
    pageFolder_ = QFileInfo(page).canonicalPath();

    QUrl url = QUrl::fromLocalFile(page);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("produit"), produit_);
    url.setQuery(query);

    auto window = std::make_unique<HelpPageView>();
    // With link opening off, the browser still emits anchorClicked but does not navigate, which
    // leaves each decision to linkClicked.
    window->setOpenLinks(false);
    window->setOpenExternalLinks(false);
    window->setFrameShape(QFrame::NoFrame);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Base, kSiteBackground);
    palette.setColor(QPalette::Window, kSiteBackground);
    palette.setColor(QPalette::Text, QColor(226, 229, 235));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setWindowTitle(title_);
    window->resize(kWidth, kHeight);
    window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    window->setSource(url);
    connect(window.get(), &QTextBrowser::anchorClicked, this, &FAQWindowController::linkClicked);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    connect(escape, &QShortcut::activated, window.get(), &QWidget::close);

    // Centred once, on the screen that is the primary one now.
    window_ = std::move(window);
    // Must follow the move into window_, since place() returns at once while that is null.
    place();
    return true;
}

FAQWindowController::LinkAction FAQWindowController::linkAction(const QUrl& link,
                                                                const QString& pageFolder) {
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        return LinkAction::openOutside;
    if (scheme != QLatin1String("file") || pageFolder.isEmpty()) return LinkAction::drop;
    // Links (and ".." in them) are followed to where they really lead.
    const QString target = QFileInfo(link.toLocalFile()).canonicalFilePath();
    // A canonical path is empty when the file does not exist, so a dead link is dropped. The added
    // slash keeps the match to whole folder names: for "/a/FAQ", "/a/FAQ/x.html" stays in the
    // window while "/a/FAQ-old/x.html" is dropped.
    if (target.isEmpty()) return LinkAction::drop;
    return target.startsWith(pageFolder + QLatin1Char('/')) ? LinkAction::stayInWindow
                                                            : LinkAction::drop;
}

void FAQWindowController::linkClicked(const QUrl& link) {
    // A link of the page is relative to the page.
    const QUrl resolved = window_->source().resolved(link);
    // A bare "#topic", as HelpPageView::followLink can emit it, only scrolls and leaves the source
    // as it is.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        window_->scrollToAnchor(link.fragment());
        return;
    }
    switch (linkAction(resolved, pageFolder_)) {
    case LinkAction::stayInWindow: window_->setSource(resolved); break;
    case LinkAction::openOutside: options_.openUrl(resolved); break;
    case LinkAction::drop:
        qWarning().noquote() << "Help page: link not followed:" << resolved.toDisplayString();
        break;
    }
}

}  // namespace qv
