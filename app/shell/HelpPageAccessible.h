#pragma once

// What a screen reader reads of the help page (HelpPageView): a document named by its window's
// title, whose children are the page's blocks in reading order (a heading, a list item or a
// paragraph each, named by its text, with its links as its children: named by their text,
// focusable, focused while the view's keyboard focus is on them, pressed as a click follows
// them) and then the view's two scroll bars. Blocks and links are shown while they lie in the
// visible part of the page. The children are made anew when the page changes.
// Thread: main.

#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace qv {

class HelpPageView;

class HelpPageAccessible final : public QAccessibleWidget {
public:
    explicit HelpPageAccessible(HelpPageView* view);
    ~HelpPageAccessible() override;

    // Makes the view's accessible object this one, once per process.
    static void installOnce();

    QAccessible::Role role() const override { return QAccessible::Document; }
    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The link with the keyboard focus, else none.
    QAccessibleInterface* focusChild() const override;

private:
    HelpPageView* view() const;
    // The blocks, made anew when the page has changed since they were made.
    const std::vector<QAccessible::Id>& blocks() const;
    void forgetBlocks() const;

    mutable std::vector<QAccessible::Id> blocks_;
    mutable int revision_ = -1;
    mutable const void* document_ = nullptr;
};

}  // namespace qv
