#pragma once

// Accessibility events caught in a test, for the views that tell a screen reader of a change.

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::test {

// The accessibility events the application sends while it lives, as a screen reader would get
// them: accessibility is on (Qt hands events on only then) and its handler stands in for the
// platform's bridge; both are given back at the end.
class AccessibleEventLog {
public:
    AccessibleEventLog() : previous_(QAccessible::installUpdateHandler(&record)) {
        seen().clear();
        if (platform()) {
            wasActive_ = platform()->isActive();
            platform()->setActive(true);
        }
    }
    ~AccessibleEventLog() {
        if (platform()) platform()->setActive(wasActive_);
        QAccessible::installUpdateHandler(previous_);
    }
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    // Forgets the events so far.
    void clear() { seen().clear(); }
    // How many events of `type` were sent about `object`.
    size_t count(const QObject* object, QAccessible::Event type) const {
        return size_t(std::count(seen().begin(), seen().end(), std::make_pair(object, type)));
    }

private:
    static std::vector<std::pair<const QObject*, QAccessible::Event>>& seen() {
        static std::vector<std::pair<const QObject*, QAccessible::Event>> events;
        return events;
    }
    static void record(QAccessibleEvent* event) {
        seen().emplace_back(event->object(), event->type());
    }
    static QPlatformAccessibility* platform() {
        QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
        return integration ? integration->accessibility() : nullptr;
    }

    QAccessible::UpdateHandler previous_;
    bool wasActive_ = false;
};

}  // namespace qv::test
