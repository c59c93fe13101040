/*
 * Builds the JSON that describes the screens of Qt's offscreen platform and hands it over in two
 * ways: as a file, for the platform to read when it starts, and through a function looked up in
 * the running platform. Both go through the same wrapper, so a change at run time keeps the event
 * and margin options of the start.
 */
#include "tests/shell_screens/OffscreenScreens.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <qpa/qplatformnativeinterface.h>

namespace qv::test {
namespace {

QJsonObject configuration(const QJsonArray& screens) {
    return {{"synchronousWindowSystemEvents", true},
            {"windowFrameMargins", false},
            {"screens", screens}};
}

}  // namespace

// Equal logical and base DPI and a ratio of 1 keep window coordinates equal to screen pixels.
QJsonObject offscreenScreen(const QString& name, int x, int y, int width, int height) {
    return {{"name", name},         {"x", x},           {"y", y},     {"width", width},
            {"height", height},     {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1.0}};
}

QJsonArray twoScreens() {
    return {offscreenScreen("a-left", 0, 0, 1920, 1080),
            offscreenScreen("b-right", 1920, 0, 1280, 800)};
}

QString writeOffscreenConfiguration(const std::string& folder) {
    const QString path = QString::fromStdString(folder) + "/offscreen-screens.json";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(configuration(twoScreens())).toJson());
    return path;
}

bool setOffscreenScreens(const QJsonArray& screens) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return false;
    // The offscreen platform's entry point: (configuration, its native interface).
    using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    // The lookup yields an untyped pointer, so nothing checks this signature against the
    // platform's function; the two must agree.
    auto set = reinterpret_cast<SetConfiguration>(
        native->nativeResourceForIntegration(QByteArrayLiteral("setConfiguration")));
    if (!set) return false;
    set(configuration(screens), native);
    return true;
}

}  // namespace qv::test
