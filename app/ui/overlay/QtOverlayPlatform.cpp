#include "app/ui/overlay/QtOverlayPlatform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace qv::ui {

ScreenLayout QtOverlayScreens::layout() const {
    ScreenLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (int i = 0; i < screens.size(); ++i) {
        layout.screens.push_back({screens[i]->geometry(), screens[i]->availableGeometry()});
        if (screens[i] == primary) layout.primary = size_t(i);
    }
    layout.cursor = QCursor::pos();
    return layout;
}

QtFrontmostApplication::~QtFrontmostApplication() { QObject::disconnect(connection_); }

std::optional<std::string> QtFrontmostApplication::bundleIdentifier() const {
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) return kOwnBundleIdentifier;
    return std::nullopt;
}

std::optional<std::string> QtFrontmostApplication::ownBundleIdentifier() const {
    return kOwnBundleIdentifier;
}

void QtFrontmostApplication::watchActivations(std::function<void()> changed) {
    QObject::disconnect(connection_);
    connection_ = {};
    if (!changed) return;
    connection_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                                   [changed = std::move(changed)](Qt::ApplicationState) {
                                       changed();
                                   });
}

}  // namespace qv::ui
