#include "app/ui/harness/ViewHarness.h"

#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/HintCoordinator.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UiEngine.h"

#include <QAbstractNativeEventFilter>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#ifndef QV_TEST_OUTPUT_DIR
#define QV_TEST_OUTPUT_DIR "test-output"
#endif

namespace qv::ui {

namespace {


// QML also reports through Qt's message log (console.warn, some type and binding errors): the
// harness counts those lines as warnings too, while one harness shows a view.
std::mutex gMessagesMutex;
QStringList* gMessages = nullptr;
QtMessageHandler gPreviousHandler = nullptr;

bool isQmlMessage(const QMessageLogContext& context, const QString& message) {
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           category.startsWith(QLatin1String("qt.qml")) ||
           category.startsWith(QLatin1String("qt.quick")) ||
           message.contains(QLatin1String(".qml:"));
}

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard lock(gMessagesMutex);
        if (gMessages && type != QtDebugMsg && type != QtInfoMsg &&
            isQmlMessage(context, message) && !message.startsWith(QLatin1String("QML: ")))
            gMessages->append(message);
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

}  // namespace

// Drops the X display's pointer crossings and motions over the harness's window. A test moves
// the mouse with QTest, which reaches the window without the display; the display's own pointer
// stays where it is. On a fresh display it rests at the screen's centre, where the window
// manager centres the first window, and the server's enter event, which can come after the test's
// first move, put the hover back under that pointer (a tooltip that then never showed); in the
// parallel run other programs' windows mapping and unmapping under it, or a test moving it with
// xdotool, send the same events. Clicks and keys from the display still come through.
class DisplayPointerFilter final : public QAbstractNativeEventFilter {
public:
    DisplayPointerFilter() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                            : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection || xcb_connection_has_error(connection))
            return;
        static constexpr char kInput[] = "XInputExtension";
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(std::strlen(kInput)), kInput),
            nullptr);
        if (reply && reply->present)
            inputOpcode_ = reply->major_opcode;
        std::free(reply);
        QCoreApplication::instance()->installNativeEventFilter(this);
        installed_ = true;
    }
    ~DisplayPointerFilter() override {
        if (installed_ && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    DisplayPointerFilter(const DisplayPointerFilter&) = delete;
    DisplayPointerFilter& operator=(const DisplayPointerFilter&) = delete;

    void setWindow(xcb_window_t window) { window_ = window; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (window_ == XCB_WINDOW_NONE || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MOTION_NOTIFY:
            return reinterpret_cast<const xcb_motion_notify_event_t*>(event)->event == window_;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            return reinterpret_cast<const xcb_enter_notify_event_t*>(event)->event == window_;
        case XCB_GE_GENERIC:
            return isInputPointerEvent(reinterpret_cast<const xcb_ge_generic_event_t*>(event));
        default:
            return false;
        }
    }

private:
    // XInput 2's motion, enter and leave events (which Qt reads in place of the core ones) name
    // their window 24 bytes in, after the device, the time, the detail and the root window.
    bool isInputPointerEvent(const xcb_ge_generic_event_t* event) const {
        constexpr uint16_t kMotion = 6, kEnter = 7, kLeave = 8;
        constexpr size_t kWindowAt = 24;
        if (!inputOpcode_ || event->extension != *inputOpcode_)
            return false;
        if (event->event_type != kMotion && event->event_type != kEnter &&
            event->event_type != kLeave)
            return false;
        xcb_window_t window;
        std::memcpy(&window, reinterpret_cast<const char*>(event) + kWindowAt, sizeof window);
        return window == window_;
    }

    std::optional<uint8_t> inputOpcode_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    bool installed_ = false;
};

ViewHarness::ViewHarness()
    : auxWindowMetrics_(std::make_unique<AuxWindowMetrics>(nullptr)),
      hintCoordinator_(std::make_unique<HintCoordinator>(main_)),
      engine_(std::make_unique<UiEngine>(
          UiEngine::Singletons{auxWindowMetrics_.get(), hintCoordinator_.get()})) {}

ViewHarness::~ViewHarness() {
    {
        std::lock_guard lock(gMessagesMutex);
        if (gMessages) {
            delete gMessages;
            gMessages = nullptr;
            qInstallMessageHandler(gPreviousHandler);
            gPreviousHandler = nullptr;
        }
    }
    window_.reset();
    engine_.reset();
}

bool ViewHarness::show(const QUrl& url, QSize size, const QVariantMap& properties) {
    return finishShow(url, size, properties, nullptr);
}

bool ViewHarness::showSource(const QByteArray& source, QSize size,
                             const QVariantMap& properties) {
    return finishShow(QUrl(QStringLiteral("qrc:/harness/Scene.qml")), size, properties, &source);
}

bool ViewHarness::finishShow(const QUrl& url, QSize size, const QVariantMap& properties,
                             const QByteArray* source) {
    error_.clear();
    if (!QGuiApplication::instance() ||
        QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal")) {
        error_ = QStringLiteral("views need a real display platform (xcb), not \"%1\"")
                     .arg(QGuiApplication::platformName());
        return false;
    }
    if (const QStringList missing = UiEngine::missingFonts(); !missing.isEmpty()) {
        error_ = QStringLiteral("fonts not installed: %1").arg(missing.join(QStringLiteral(", ")));
        return false;
    }
    {
        std::lock_guard lock(gMessagesMutex);
        if (!gMessages) {
            gMessages = new QStringList;
            gPreviousHandler = qInstallMessageHandler(recordMessage);
        } else {
            gMessages->clear();
        }
    }
    engine_->clearWarnings();
    window_.reset();
    root_ = nullptr;

    QQmlComponent component(&engine_->qml());
    if (source)
        component.setData(*source, url);
    else
        component.loadUrl(url, QQmlComponent::PreferSynchronous);
    if (component.isError() || !component.isReady()) {
        error_ = QStringLiteral("%1 does not load: %2").arg(url.toString(), component.errorString());
        return false;
    }
    QObject* object = component.createWithInitialProperties(properties);
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
        delete object;
        error_ = QStringLiteral("%1: the root is not an Item (%2)")
                     .arg(url.toString(), component.errorString());
        return false;
    }

    window_.reset(new QQuickWindow);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (!displayPointerFilter_)
            displayPointerFilter_ = std::make_unique<DisplayPointerFilter>();
        displayPointerFilter_->setWindow(xcb_window_t(window_->winId()));
    }
    window_->setColor(ProTheme::bg());
    window_->resize(size);
    root_->setParentItem(window_->contentItem());
    root_->setParent(window_->contentItem());
    root_->setSize(size);
    QObject::connect(window_.get(), &QWindow::widthChanged, root_,
                     [this](int width) { root_->setWidth(width); });
    QObject::connect(window_.get(), &QWindow::heightChanged, root_,
                     [this](int height) { root_->setHeight(height); });

    bool swapped = false;
    QObject::connect(window_.get(), &QQuickWindow::frameSwapped, window_.get(),
                     [&swapped] { swapped = true; }, Qt::DirectConnection);
    window_->show();
    if (!processEventsUntil([&] { return swapped && window_->isExposed(); }, 5000)) {
        error_ = QStringLiteral("%1: no frame rendered within 5 s").arg(url.toString());
        return false;
    }
    QObject::disconnect(window_.get(), &QQuickWindow::frameSwapped, nullptr, nullptr);
    const QSGRendererInterface* renderer = window_->rendererInterface();
    if (!renderer || renderer->graphicsApi() != QSGRendererInterface::OpenGL) {
        error_ = QStringLiteral("the scene graph does not render with OpenGL (run under Xvfb "
                                "with QT_QPA_PLATFORM=xcb)");
        return false;
    }
    if (!warnings().isEmpty()) {
        error_ = QStringLiteral("%1 warns:\n%2").arg(url.toString(), warningsText());
        return false;
    }
    return true;
}

QQuickWindow* ViewHarness::window() const {
    return window_.get();
}

QQuickItem* ViewHarness::find(const QString& objectName) const {
    if (!root_)
        return nullptr;
    if (root_->objectName() == objectName)
        return root_;
    if (QQuickItem* child = root_->findChild<QQuickItem*>(objectName))
        return child;
    // Items shown in popups hang from the window's overlay, outside the root's children.
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == objectName)
                return child;
            if (QQuickItem* found = walk(child))
                return found;
        }
        return nullptr;
    };
    return walk(window_->contentItem());
}

namespace {
// A loaded machine with several test processes on one display can take seconds to hand over the
// keyboard.
constexpr qint64 kKeyboardPatienceMs = 20000;
}  // namespace

bool ViewHarness::activate() {
    QElapsedTimer patience;
    patience.start();
    while (QGuiApplication::focusWindow() != window_.get()) {
        if (patience.elapsed() > kKeyboardPatienceMs) return false;
        window_->requestActivate();
        processEventsUntil([&] { return QGuiApplication::focusWindow() == window_.get(); }, 500);
    }
    return true;
}

bool ViewHarness::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Shortcuts answer only in the focus window, and a window without the keyboard has no item
    // with the active focus. The check and the key's synchronous delivery have no event
    // processing between them, so the window still has the keyboard when the key arrives.
    if (!activate()) return false;
    QTest::keyClick(window_.get(), key, modifiers);
    wait(0);
    return true;
}

QPointF ViewHarness::windowPoint(QQuickItem* item, QPointF at) const {
    // Positioners place their children when the window polishes. A point taken before a pending
    // polish and delivered after it (the move below can run it) lands where the item used to be.
    QQuickTest::qWaitForPolish(window_.get());
    if (at.x() < 0 || at.y() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    return item->mapToScene(at);
}

void ViewHarness::click(QQuickItem* item, QPointF at) {
    const QPoint point = windowPoint(item, at).toPoint();
    QTest::mouseMove(window_.get(), point);
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, point);
    wait(0);
}

void ViewHarness::moveMouse(QQuickItem* item, QPointF at) {
    QTest::mouseMove(window_.get(), windowPoint(item, at).toPoint());
    wait(0);
}

void ViewHarness::moveMouseToWindow(QPointF at) {
    QTest::mouseMove(window_.get(), at.toPoint());
    wait(0);
}

void ViewHarness::wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < ms);
}

bool ViewHarness::settle(int timeoutMs) {
    constexpr int kMostPasses = 3;
    wait(0);
    if (!window_)
        return true;
    // Both render loops emit afterAnimating on this thread right after a frame's polish.
    int passes = 0;
    const QMetaObject::Connection counting = QObject::connect(
        window_.get(), &QQuickWindow::afterAnimating, window_.get(), [&passes] { ++passes; },
        Qt::DirectConnection);
    bool polished = true;
    for (int seen = 0; seen < kMostPasses; seen = passes) {
        window_->update();
        if (!processEventsUntil([&] { return passes > seen; }, timeoutMs)) {
            polished = false;
            break;
        }
        if (!QQuickTest::qIsPolishScheduled(window_.get()))
            break;
    }
    QObject::disconnect(counting);
    return polished;
}

bool ViewHarness::processEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QImage ViewHarness::grab() {
    if (!window_)
        return {};
    return window_->grabWindow();
}

QString ViewHarness::outputDir() {
    const QByteArray fromEnvironment = qgetenv("QV_TEST_OUTPUT_DIR");
    return fromEnvironment.isEmpty() ? QString::fromLocal8Bit(QV_TEST_OUTPUT_DIR)
                                     : QString::fromLocal8Bit(fromEnvironment);
}

QString ViewHarness::grabTo(const QString& name, const QString& directory) {
    const QString folder = directory.isEmpty() ? outputDir() : directory;
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return grab().save(path, "PNG") ? path : QString();
}

QStringList ViewHarness::warnings() const {
    QStringList all = engine_->warnings();
    std::lock_guard lock(gMessagesMutex);
    if (gMessages)
        all += *gMessages;
    return all;
}

QString ViewHarness::warningsText() const {
    return warnings().join(QLatin1Char('\n'));
}

QColor pixelAt(const QImage& image, QPointF point) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor((point * ratio).toPoint());
}

}  // namespace qv::ui
