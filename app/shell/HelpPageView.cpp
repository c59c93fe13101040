#include "app/shell/HelpPageView.h"

#include <QAccessible>
#include <QScrollBar>

#include "app/shell/HelpPageAccessible.h"

namespace qv {

HelpPageView::HelpPageView(QWidget* parent) : QTextBrowser(parent) {
    HelpPageAccessible::installOnce();
    verticalScrollBar()->setAccessibleName(kVerticalScrollBarName);
    horizontalScrollBar()->setAccessibleName(kHorizontalScrollBarName);
    // A new page is a new set of blocks for assistive technology.
    connect(this, &QTextBrowser::sourceChanged, this, [this] {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    });
}

QTextCursor HelpPageView::focusedLink() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return {};
    // The browser selects the link it gives the keyboard focus to.
    QTextCursor first(document());
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat().isAnchor() ? cursor : QTextCursor();
}

void HelpPageView::followLink(const QString& href) { emit anchorClicked(QUrl(href)); }

bool HelpPageView::focusNextPrevChild(bool next) {
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    // The link that took the focus says so (the page itself when the focus left the links).
    if (QAccessibleInterface* page = QAccessible::queryAccessibleInterface(this)) {
        QAccessibleInterface* link = page->focusChild();
        QAccessibleEvent event(link ? link : page, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
    return moved;
}

}  // namespace qv
