/*
 * Keeps application windows under stable numeric ids, and lists, hides, shows and activates them
 * by id. The id is stored as a dynamic property on the window itself, so finding the window again
 * needs no table that could go stale. Focus changes and orderFront both feed toFront, whose list
 * visibleWindows reads first before adding the windows only Qt reports. The calls that act on an
 * id do nothing when its window is gone.
 */
#include "app/automation/QtAppWindows.h"

#include <QGuiApplication>
#include <QVariant>

#include <algorithm>

namespace qv::automation {

namespace {

// Where a window keeps the id this layer gave it.
constexpr char kIdProperty[] = "qvAppWindowId";
// Shared by every QtAppWindows, as the property is: a window keeps the id one object gave it when
// another object meets it.
uint64_t nextId = 1;

bool counts(const QWindow* window) {
    const Qt::WindowType type = window->type();
    return type != Qt::ToolTip && type != Qt::Popup && type != Qt::Desktop;
}

}  // namespace

QtAppWindows::QtAppWindows() {
    focusWatch_ = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged,
                                   [this](QWindow* window) {
                                       // The signal carries null when no window of the application
                                       // has the focus; the order seen so far then stays as it is.
                                       if (window) toFront(window);
                                   });
    // A window focused before the connection was made sends no signal, so it is entered by hand.
    if (QWindow* focus = QGuiApplication::focusWindow()) toFront(focus);
}

QtAppWindows::~QtAppWindows() { QObject::disconnect(focusWatch_); }

AppWindowId QtAppWindows::idOf(QWindow* window) {
    const QVariant stored = window->property(kIdProperty);
    if (stored.isValid()) return AppWindowId{stored.toULongLong()};
    const AppWindowId id{nextId++};
    window->setProperty(kIdProperty, QVariant::fromValue<qulonglong>(id.value));
    return id;
}

QWindow* QtAppWindows::windowOf(AppWindowId id) const {
    for (QWindow* window : QGuiApplication::allWindows()) {
        const QVariant stored = window->property(kIdProperty);
        if (stored.isValid() && stored.toULongLong() == id.value) return window;
    }
    return nullptr;
}

void QtAppWindows::toFront(QWindow* window) {
    // Removing before inserting keeps a window in the list once, and clears out entries of
    // destroyed windows on the way.
    std::erase_if(recentFirst_, [window](const QPointer<QWindow>& seen) {
        return seen.isNull() || seen.data() == window;
    });
    recentFirst_.insert(recentFirst_.begin(), QPointer<QWindow>(window));
}

std::vector<AppWindowId> QtAppWindows::visibleWindows() {
    std::vector<QWindow*> ordered;
    for (const QPointer<QWindow>& seen : recentFirst_) {
        if (seen && seen->isTopLevel()) ordered.push_back(seen.data());
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (std::find(ordered.begin(), ordered.end(), window) == ordered.end())
            ordered.push_back(window);
    }
    std::vector<AppWindowId> visible;
    for (QWindow* window : ordered) {
        if (window->isVisible() && counts(window)) visible.push_back(idOf(window));
    }
    return visible;
}

std::optional<AppWindowId> QtAppWindows::keyWindow() {
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus || !counts(focus)) return std::nullopt;
    return idOf(focus);
}

void QtAppWindows::orderOut(AppWindowId id) {
    if (QWindow* window = windowOf(id)) window->hide();
}

void QtAppWindows::orderFront(AppWindowId id) {
    QWindow* window = windowOf(id);
    if (!window) return;
    window->show();
    window->raise();
    toFront(window);
}

void QtAppWindows::makeKey(AppWindowId id) {
    if (QWindow* window = windowOf(id)) window->requestActivate();
}

}  // namespace qv::automation
