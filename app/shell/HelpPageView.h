#pragma once

// The help page window's view: a text browser whose page a screen reader reads as the page is
// built, not as one label holding it all. Its accessible object (HelpPageAccessible) is a
// document named by the window's title, holding a heading, paragraph or list item per block of
// the page, each with its links, and the two scroll bars, each named. Tab and Shift+Tab move
// the keyboard focus from link to link, as the browser does, and each link says so as it takes
// the focus; Return follows it, and so does a reader's press.
// Thread: main.

#include <QString>
#include <QTextBrowser>
#include <QTextCursor>

namespace qv {

class HelpPageView : public QTextBrowser {
    Q_OBJECT

public:
    static inline const QString kVerticalScrollBarName = QStringLiteral("Help page, up and down");
    static inline const QString kHorizontalScrollBarName = QStringLiteral("Help page, across");

    explicit HelpPageView(QWidget* parent = nullptr);

    // The link that has the keyboard focus: its span in the page, or a cursor without selection.
    QTextCursor focusedLink() const;
    // Follows `href` as a click on it does.
    void followLink(const QString& href);

protected:
    bool focusNextPrevChild(bool next) override;
};

}  // namespace qv
