#pragma once

// Scrolls a Flickable from the keyboard while it (or an item inside it that leaves the key) has
// the focus, as a reader scrolls a page: Up and Down by a line, Page Up and Page Down by the
// visible height less a line, Home and End to the top and the end. Getting Started's list of
// steps takes the focus from Tab and reads on this way, without a mouse wheel. `visualFocus` says
// whether the focus is the keyboard user's (it came by Tab or a key scrolled since), so that a
// list that has the focus from the start shows its ring only to the keyboard.
//     KeyScroll { id: keys; flickable: scroller }
//     FocusRing { target: scroller; shown: keys.visualFocus }
// Thread: main.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <optional>

namespace qv::ui {

class KeyScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(bool visualFocus READ visualFocus NOTIFY visualFocusChanged)

public:
    // One line of the reader's text, in pixels.
    static constexpr qreal kLine = 40;

    explicit KeyScroll(QObject* parent = nullptr);

    QQuickItem* flickable() const { return flickable_; }
    void setFlickable(QQuickItem* flickable);
    bool visualFocus() const { return visualFocus_; }

    // The content position after `key` in a view of `viewHeight` now at `contentY`, within
    // [0, contentHeight − viewHeight]; none for a key that does not scroll.
    static std::optional<qreal> scrolledTo(int key, qreal contentY, qreal viewHeight,
                                           qreal contentHeight);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void flickableChanged();
    void visualFocusChanged();

private:
    void setVisualFocus(bool shown);

    QPointer<QQuickItem> flickable_;
    bool visualFocus_ = false;
};

}  // namespace qv::ui
