#pragma once

// Shows one view of the module in a window of a given size, the way the UI tests and
// tools/ui-snap look at views: it waits for the first frame, finds items by objectName, sends
// real mouse events, and grabs the window to a PNG file. The window follows only the mouse that
// the harness (or QTest) moves: the display's own pointer, wherever it rests or another program
// puts it, is kept away from it. A load fails (and says why) on any QML
// warning, when the scene graph does not render with OpenGL (the software fallback silently
// drops shadows and glows), or when a theme font is missing.
// Thread: main, with a QGuiApplication on a real display (xcb, under Xvfb in tests).

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

#include "app/ui/kit/SoftwareRenderGate.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/VirtualClock.h"

class QQuickItem;
class QQuickWindow;

namespace qv::ui {

class AuxWindowMetrics;
class DisplayPointerFilter;
class HintCoordinator;
class UiEngine;

class ViewHarness {
public:
    // Makes its own UiEngine with its own process-wide objects.
    ViewHarness();
    ~ViewHarness();
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    UiEngine& engine() { return *engine_; }
    AuxWindowMetrics& auxWindowMetrics() { return *auxWindowMetrics_; }
    // Hints run on the harness's virtual clock: advance it to let a hover's delay pass.
    HintCoordinator& hintCoordinator() { return *hintCoordinator_; }
    VirtualClock& clock() { return clock_; }
    MainExecutor& mainExecutor() { return main_; }

    // Shows the view at `url` (a qrc: URL, see UiEngine::viewUrl) or the QML text `source`
    // (a small scene of kit controls that imports Quorvelle.Ui) as the content of a window of
    // `size` logical pixels, with `properties` as its initial (required) properties. False
    // with error() set when it cannot.
    bool show(const QUrl& url, QSize size, const QVariantMap& properties = {});
    bool showSource(const QByteArray& source, QSize size, const QVariantMap& properties = {});
    const QString& error() const { return error_; }

    QQuickWindow* window() const;
    QQuickItem* root() const { return root_; }
    // The item of that objectName under the root (the root itself included) or in a popup of
    // the window, or null.
    QQuickItem* find(const QString& objectName) const;

    // Mouse events at a point of `item` (its centre by default), in its own coordinates.
    void click(QQuickItem* item, QPointF at = QPointF(-1, -1));
    void moveMouse(QQuickItem* item, QPointF at = QPointF(-1, -1));
    // Makes the window the one with the keyboard. False when it could not get it in time: other
    // test processes on the same display take it, so activation is asked again until it holds.
    [[nodiscard]] bool activate();
    // Presses and releases a key in the window (to the item with the keyboard focus, or a
    // shortcut), activating the window first; false when it could not get the keyboard.
    [[nodiscard]] bool key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Moves the mouse to a point of the window, outside any item if there is room.
    void moveMouseToWindow(QPointF at);

    // Lets the event loop and the scene graph run for `ms` milliseconds (animations advance).
    void wait(int ms);
    // Runs the calls queued so far, then waits for the window's polish passes (layouts and
    // positioners place their items then, at the start of a frame, which on a loaded machine, the
    // software renderer under the sanitizers, can be seconds away): until one leaves nothing to
    // polish, or three have passed (an animation asks for one every frame). False when a pass
    // did not come within `timeoutMs`.
    [[nodiscard]] bool settle(int timeoutMs = 30000);
    // Waits until `done` (at most `timeoutMs`); answers done().
    template <typename Pred>
    bool waitFor(Pred done, int timeoutMs = 2000);

    // The window's next rendered frame, at the window's device pixel ratio (1 under Xvfb).
    QImage grab();
    // Grabs into `<outputDir>/<name>.png`; outputDir defaults to the folder of outputDir().
    // Answers the file written, empty when the file could not be written.
    QString grabTo(const QString& name, const QString& directory = QString());

    // Where pictures go: QV_TEST_OUTPUT_DIR from the environment, else the folder compiled in
    // (build/test-output).
    static QString outputDir();

    // The QML warnings since the view was shown, and a text of them for a failure message.
    QStringList warnings() const;
    QString warningsText() const;

private:
    bool finishShow(const QUrl& url, QSize size, const QVariantMap& properties,
                    const QByteArray* source);
    bool processEventsUntil(const std::function<bool()>& done, int timeoutMs);
    QPointF windowPoint(QQuickItem* item, QPointF at) const;

    VirtualClock clock_;
    ManualExecutor main_{clock_};
    std::unique_ptr<AuxWindowMetrics> auxWindowMetrics_;
    std::unique_ptr<HintCoordinator> hintCoordinator_;
    std::unique_ptr<UiEngine> engine_;
    std::unique_ptr<DisplayPointerFilter> displayPointerFilter_;
    RetiredWindowPtr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;  // owned by window_'s content item
    QString error_;
};

template <typename Pred>
bool ViewHarness::waitFor(Pred done, int timeoutMs) {
    return processEventsUntil([&] { return static_cast<bool>(done()); }, timeoutMs);
}

// Colour of `image` at `point` (logical pixels of the view), for tests that read pixels.
QColor pixelAt(const QImage& image, QPointF point);

}  // namespace qv::ui
