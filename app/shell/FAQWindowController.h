#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace qv {

class HelpPageView;

// The help page window: the bundled page "FAQ/faq.html" in a text browser (HelpPageView, which a
// screen reader reads as a document and whose links Tab reaches), 980 × 820 (at least
// 560 × 420) on the page's dark background, built on the first show and kept (closing hides it,
// as Escape does; the next show brings back the same page, neither reloaded nor re-centred). It
// is centred on the primary screen's available area, and smaller where its frame would not fit
// there, so that its title bar stays within reach. Without the page no
// window is made: the show writes a line to the journal and opens the online help page instead,
// and the next show looks for the page again.
//
// Links: the browser follows none by itself. A link to a file inside the page's folder (another
// page, an anchor) stays in the window; http, https and mailto links go to the desktop's handler
// (the browser, the mail program); anything else (files elsewhere, other schemes) is dropped and
// logged, so a page can neither show a local file nor start a handler of its choosing.
// Thread: main.
class FAQWindowController final : public QObject {
    Q_OBJECT

public:
    static constexpr int kWidth = 980;
    static constexpr int kHeight = 820;
    static constexpr int kMinimumWidth = 560;
    static constexpr int kMinimumHeight = 420;
    static inline const QString kTitle = QStringLiteral("Quorvelle Pro Help");
    static inline const QString kMissingLine = QStringLiteral(
        "FAQ : Contents/Resources/FAQ/faq.html absent du bundle — repli sur la FAQ en ligne");

    struct Options {
        // Folders that may hold "FAQ/faq.html", in order; the first that has it is used.
        QStringList resourceFolders = defaultResourceFolders();
        QUrl onlineFAQ = defaultOnlineFAQ();
        // Opens an address with the desktop's handler.
        std::function<void(const QUrl&)> openUrl;
    };

    // What a link leads to.
    enum class LinkAction { stayInWindow, openOutside, drop };

    FAQWindowController(QString produit, QString title, Options options, QObject* parent = nullptr);
    FAQWindowController(QString produit, QString title, QObject* parent = nullptr);
    ~FAQWindowController() override;

    // Shows the window (built first when needed), or falls back to the online page.
    void show();

    // The window; null until a show found the page.
    HelpPageView* window() const { return window_.get(); }

    // Where a link goes, for a page shown from `pageFolder` (canonical).
    static LinkAction linkAction(const QUrl& link, const QString& pageFolder);

    // Beside the executable (the build tree), then <prefix>/share/quorvelle-pro.
    static QStringList defaultResourceFolders();
    static QUrl defaultOnlineFAQ();

protected:
    // The first showing under a window manager: placed once more, now that the frame is known.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool build();
    void place();
    void linkClicked(const QUrl& link);

    QString produit_;
    QString title_;
    Options options_;
    QString pageFolder_;
    std::unique_ptr<HelpPageView> window_;
    bool framed_ = false;
};

}  // namespace qv
