/*
 * Turns the text document into a tree of accessible objects: the page holds blocks, and blocks
 * hold links. The objects are registered with QAccessible and kept here as ids, so each owner must
 * delete its own: the page its blocks, a block its links. The tree is built when first asked for
 * and again once the document or its revision differs, because blocks and links remember plain
 * character positions. Rectangles, states and focus are computed from the view at each query.
 * Pressing a link goes through the view's followLink, and so reaches the same signal as a click.
 */
#include "app/shell/HelpPageAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

#include "app/shell/HelpPageView.h"

namespace qv {
namespace {

// The part of the page from `start` to `end`, in screen coordinates.
QRect screenRectOf(const HelpPageView* view, int start, int end) {
    // Joins the caret rectangles at both ends, which are in viewport coordinates, before mapping
    // to the screen. A link that wraps therefore gives one box reaching from its first line down
    // to its last.
    QTextCursor from(view->document());
    from.setPosition(start);
    QTextCursor to(view->document());
    to.setPosition(end);
    const QRect rect = view->cursorRect(from).united(view->cursorRect(to));
    return QRect(view->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// What is drawn of `rect` now: shown while the window is and the rectangle lies in the view.
QAccessible::State shownState(const HelpPageView* view, const QRect& rect) {
    QAccessible::State state;
    state.readOnly = true;
    if (!view->isVisible()) {
        state.invisible = true;
    } else {
        // Overlap is enough: a block half scrolled out still counts as shown, and only one wholly
        // outside the viewport is off screen.
        const QRect visible(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
        if (!visible.intersects(rect)) state.offscreen = true;
    }
    return state;
}

// A block's words on one line: the page's line breaks inside a block read as spaces.
QString wordsOf(const QString& text) {
    // simplified() also trims the ends and folds runs of spaces, so "  Open   the file " reads
    // "Open the file". A block of nothing but spaces becomes empty, which blocks() uses to leave
    // it out.
    QString words = text;
    words.replace(QChar::LineSeparator, QLatin1Char(' '));
    return words.simplified();
}

// What the page's blocks and links have in common: an object of the page without a QObject of
// its own.
class PagePart : public QAccessibleInterface {
public:
    explicit PagePart(HelpPageView* view) : view_(view) {}

    bool isValid() const override { return !view_.isNull(); }
    // With no QObject to identify it, a part is found again by its registered id; indexOfChild
    // relies on that.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    // Guarded, because a part may be queried after the view has gone; the methods that need the
    // view test this first and answer with empty values.
    QPointer<HelpPageView> view_;
};

class HelpLinkAccessible final : public PagePart, public QAccessibleActionInterface {
public:
    HelpLinkAccessible(HelpPageView* view, QAccessible::Id block, int start, int end, QString href,
                       QString text)
        : PagePart(view),
          block_(block),
          start_(start),
          end_(end),
          href_(std::move(href)),
          text_(std::move(text)) {}

    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Looked up by id at each call, so no pointer to the block is kept that could dangle once the
    // block is deleted.
    QAccessibleInterface* parent() const override {
        return QAccessible::accessibleInterface(block_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return text_;
        if (kind == QAccessible::Value) return href_;
        return {};
    }
    QRect rect() const override { return view_ ? screenRectOf(view_, start_, end_) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        if (!view_) return {};
        QAccessible::State state = shownState(view_, rect());
        state.focusable = true;
        state.linked = true;
        state.focused = hasFocus();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the second base matters: that base lies at its own address inside the
        // object, and the caller turns the void pointer straight back into an action interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (view_ && action == pressAction()) view_->followLink(href_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The view's keyboard focus is on this link.
    bool hasFocus() const {
        if (!view_ || !view_->hasFocus()) return false;
        const QTextCursor focused = view_->focusedLink();
        // The view reports its focused link as a selection, so the link is recognised by having
        // exactly the same two ends. This works only while start_ and end_ match the current
        // document.
        return focused.hasSelection() && focused.selectionStart() == start_ &&
               focused.selectionEnd() == end_;
    }

private:
    QAccessible::Id block_;
    int start_;
    int end_;
    QString href_;
    QString text_;
};

class HelpBlockAccessible final : public PagePart {
public:
    // Keeps the block's position and copies of its words and role, not the QTextBlock itself. The
    // heading test comes first, so a heading inside a list is reported as a heading.
    HelpBlockAccessible(HelpPageView* view, const QTextBlock& block)
        : PagePart(view),
          position_(block.position()),
          text_(wordsOf(block.text())),
          role_(block.blockFormat().headingLevel() > 0 ? QAccessible::Heading
                : block.textList()                     ? QAccessible::ListItem
                                                       : QAccessible::Paragraph) {}
    ~HelpBlockAccessible() override {
        // Deleting the block's registration runs this destructor, which takes the links with it;
        // without it they would stay registered under a parent that no longer exists.
        for (const QAccessible::Id link : links_) QAccessible::deleteAccessibleInterface(link);
    }

    // Its links, each a run of the same address.
    void addLinks(QAccessible::Id self, const QTextBlock& block) {
        // A fragment ends wherever the formatting changes, so one link with a bold word arrives in
        // pieces. "Open ", "the" and " manual" at 10–15, 15–18 and 18–25 with one address join
        // into a single run 10–25. Two links to the same address with plain text between them stay
        // apart, as the second does not start where the first ends.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            if (!runs_.empty() && runs_.back().href == format.anchorHref() &&
                runs_.back().end == start) {
                runs_.back().end = end;
                runs_.back().text += fragment.text();
            } else {
                runs_.push_back({start, end, format.anchorHref(), fragment.text()});
            }
        }
        // The words are tidied only now, on the joined text: trimming each piece first would turn
        // "Open " and "the" into "Openthe".
        for (const Run& run : runs_) {
            links_.push_back(QAccessible::registerAccessibleInterface(new HelpLinkAccessible(
                view_, self, run.start, run.end, run.href, wordsOf(run.text))));
        }
    }
    const std::vector<QAccessible::Id>& links() const { return links_; }

    QAccessibleInterface* childAt(int x, int y) const override {
        for (const QAccessible::Id link : links_) {
            QAccessibleInterface* child = QAccessible::accessibleInterface(link);
            if (child && child->rect().contains(x, y)) return child;
        }
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount()
                   ? QAccessible::accessibleInterface(links_[size_t(index)])
                   : nullptr;
    }
    int childCount() const override { return int(links_.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto found =
            std::find(links_.begin(), links_.end(),
                      QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)));
        return found == links_.end() ? -1 : int(found - links_.begin());
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? text_ : QString();
    }
    QRect rect() const override {
        if (!view_) return {};
        // The layout gives document coordinates, so the scroll offset comes off before mapping to
        // the screen: a block at y 900 with the page scrolled by 600 lies 300 below the viewport's
        // top. Looking the block up at each call lets the result follow a new layout after a
        // resize.
        const QTextBlock block = view_->document()->findBlock(position_);
        const QRectF area = view_->document()->documentLayout()->blockBoundingRect(block);
        const QPoint scrolled(view_->horizontalScrollBar()->value(),
                              view_->verticalScrollBar()->value());
        return QRect(view_->viewport()->mapToGlobal(area.toAlignedRect().topLeft() - scrolled),
                     area.toAlignedRect().size());
    }
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override {
        return view_ ? shownState(view_, rect()) : QAccessible::State();
    }

private:
    struct Run {
        int start;
        int end;
        QString href;
        QString text;
    };

    int position_;
    QString text_;
    QAccessible::Role role_;
    std::vector<Run> runs_;
    std::vector<QAccessible::Id> links_;
};

QAccessibleInterface* helpPageFactory(const QString& className, QObject* object) {
    // Qt offers each factory the class names of an object; null means "not mine" and lets it try
    // the others. The name match is also what makes the static cast below valid.
    if (className != QLatin1String(HelpPageView::staticMetaObject.className()) || !object)
        return nullptr;
    return new HelpPageAccessible(static_cast<HelpPageView*>(object));
}

}  // namespace

HelpPageAccessible::HelpPageAccessible(HelpPageView* view)
    : QAccessibleWidget(view, QAccessible::Document) {}

HelpPageAccessible::~HelpPageAccessible() { forgetBlocks(); }

void HelpPageAccessible::installOnce() {
    // A local static is initialised on the first call only, so each new view can call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(&helpPageFactory);
        return true;
    }();
    (void)installed;
}

// Valid because the constructor accepts nothing but a HelpPageView.
HelpPageView* HelpPageAccessible::view() const { return static_cast<HelpPageView*>(widget()); }

QString HelpPageAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Name) return view()->window()->windowTitle();
    return QAccessibleWidget::text(kind);
}

const std::vector<QAccessible::Id>& HelpPageAccessible::blocks() const {
    const QTextDocument* document = view()->document();
    // The initial null document matches no real one, so the first call builds the list. Callers
    // should not hold the returned reference or a child pointer across a page change, since the
    // rebuild deletes the old objects.
    if (document == document_ && document->revision() == revision_) return blocks_;
    forgetBlocks();
    document_ = document;
    revision_ = document->revision();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (wordsOf(block.text()).isEmpty()) continue;
        auto* part = new HelpBlockAccessible(view(), block);
        // Registered before its links are added, because each link stores this id to find its
        // parent.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(part);
        part->addLinks(id, block);
        blocks_.push_back(id);
    }
    return blocks_;
}

void HelpPageAccessible::forgetBlocks() const {
    for (const QAccessible::Id block : blocks_) QAccessible::deleteAccessibleInterface(block);
    blocks_.clear();
}

// The two extra children are the scroll bars: with 5 blocks the count is 7, indices 0 to 4 being
// blocks, 5 the vertical bar and 6 the horizontal one. child() and indexOfChild() must keep the
// same numbering.
int HelpPageAccessible::childCount() const { return int(blocks().size()) + 2; }

QAccessibleInterface* HelpPageAccessible::child(int index) const {
    // Calling blocks() first brings the list up to date, which is why blocks_ can then be read
    // directly.
    const int count = int(blocks().size());
    if (index >= 0 && index < count)
        return QAccessible::accessibleInterface(blocks_[size_t(index)]);
    if (index == count) return QAccessible::queryAccessibleInterface(view()->verticalScrollBar());
    if (index == count + 1)
        return QAccessible::queryAccessibleInterface(view()->horizontalScrollBar());
    return nullptr;
}

int HelpPageAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    const int count = int(blocks().size());
    // Scroll bars are matched by their QObject. Blocks have none, so they fall through to the
    // search by id.
    if (child->object() == view()->verticalScrollBar()) return count;
    if (child->object() == view()->horizontalScrollBar()) return count + 1;
    const auto found = std::find(blocks_.begin(), blocks_.end(),
                                 QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)));
    return found == blocks_.end() ? -1 : int(found - blocks_.begin());
}

QAccessibleInterface* HelpPageAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* part = child(i);
        // The state test passes over a scroll bar that is hidden but still has a rectangle.
        if (part && part->rect().contains(x, y) && !part->state().invisible) return part;
    }
    return nullptr;
}

QAccessibleInterface* HelpPageAccessible::focusChild() const {
    for (const QAccessible::Id block : blocks()) {
        QAccessibleInterface* part = QAccessible::accessibleInterface(block);
        for (int i = 0; part && i < part->childCount(); ++i) {
            // The cast holds because a block's children are only ever links. When none has the
            // focus the result is null, and HelpPageView then reports the focus on the page
            // itself.
            if (static_cast<HelpLinkAccessible*>(part->child(i))->hasFocus()) return part->child(i);
        }
    }
    return nullptr;
}

}  // namespace qv
