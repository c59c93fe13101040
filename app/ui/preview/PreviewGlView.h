#pragma once

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/PixelBuffer.h"
#include "engine/preview/PreviewRenderLoop.h"

class QQuickWindow;

namespace qv {
class MainExecutor;
}

namespace qv::ui {

// A preview of composed output frames: the console's preview pane ("console") and the pop-out
// window ("popout"). It never draws on a timer of its own: a vsync source at the refresh rate of
// the window's screen paces a PreviewRenderLoop, whose draws run on the view's render queue, ask
// the frame source's provider for the frame at the target time and hand it here; the scene graph
// then shows it aspect-fitted over the clear colour (letterbox or pillarbox bars).
//
// The label is fixed when the item is complete (a later value is ignored). The frame source is
// set once from C++ (a later one is ignored). preferredFramesPerSecond and colorSpaceName are
// kept for the owners and change nothing: the pacing decides the rate, and Qt Quick items have
// no colour space of their own (sessions carry only sRGB).
//
// Thread: main (GUI), except updatePaintNode (the scene graph's render thread, or the GUI thread
// with the basic render loop) and the surface calls of the render queue. The frame handed over
// waits under frameMutex_ until updatePaintNode takes it.
class PreviewGlView : public QQuickItem, private PreviewSurface {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(int preferredFramesPerSecond READ preferredFramesPerSecond WRITE
                   setPreferredFramesPerSecond NOTIFY preferredFramesPerSecondChanged)
    Q_PROPERTY(QString colorSpaceName READ colorSpaceName WRITE setColorSpaceName NOTIFY
                   colorSpaceNameChanged)

public:
    explicit PreviewGlView(QQuickItem* parent = nullptr);
    // A view made from C++, complete at once.
    PreviewGlView(const QString& label, QQuickItem* parent);
    ~PreviewGlView() override;

    QString label() const { return label_; }
    void setLabel(const QString& label);
    int preferredFramesPerSecond() const { return preferredFps_; }
    void setPreferredFramesPerSecond(int fps);
    QString colorSpaceName() const { return colorSpaceName_; }
    void setColorSpaceName(const QString& name);

    // The first source is kept, later ones are ignored.
    void setFrameSource(PreviewFrameSource source);

    QColor clearColor() const;
    // Where the last frame taken lies in the item (logical pixels); empty before any frame.
    QRectF frameRect() const;
    // The draw loop, once the item is complete (tests and benchmarks read its pacer).
    PreviewRenderLoop* renderLoop() const { return loop_.get(); }
    // Main thread: a function that runs a task on the main thread once this view shows a frame
    // drawn from its call on (PreviewRenderLoop::afterNextDrawShown); at once while the view has
    // no draw loop or once it has gone.
    std::function<void(std::function<void()>)> shownHook();

signals:
    void labelChanged();
    void preferredFramesPerSecondChanged();
    void colorSpaceNameChanged();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // PreviewSurface
    bool acquireDrawable() override;
    bool present(const PixelBuffer& frame, uint64_t drawId) override;
    bool isWindowVisible() const override;
    uint32_t windowDisplay() const override;
    std::optional<Centring> centring() const override;

    void makeLoop();
    void attachWindow(QQuickWindow* window);
    void reportDrawableSize();
    void scheduleRenderStateUpdate();

    // Shared with the window's frameSwapped connection, which runs on the render thread and
    // may outlive the item by one call.
    struct SwapFeedback {
        std::weak_ptr<PreviewRenderLoop> loop;
        std::atomic<bool> awaitingSwap{false};
    };

    QString label_;
    int preferredFps_ = 60;
    QString colorSpaceName_;
    bool complete_ = false;
    std::unique_ptr<MainExecutor> main_;
    std::shared_ptr<PreviewRenderLoop> loop_;
    std::shared_ptr<SwapFeedback> swapFeedback_ = std::make_shared<SwapFeedback>();
    std::optional<PreviewFrameSource> waitingSource_;  // set before the loop exists
    QPointer<QQuickWindow> window_;
    QList<QMetaObject::Connection> windowConnections_;
    // Whether draws may hand frames over: the item is in a window. Read by the render queue.
    std::atomic<bool> inWindow_{false};

    mutable std::mutex frameMutex_;
    // guarded by frameMutex_
    PixelBuffer waitingFrame_;
    uint64_t waitingDrawId_ = 0;
    bool frameWaiting_ = false;
    // The frame the picture node shows (or will show once its upload is done): handing it over
    // again would only upload and render the same picture.
    PixelBuffer shownFrame_;
    QRectF frameRect_;
};

}  // namespace qv::ui
