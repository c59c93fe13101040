#include "app/ui/preview/PreviewGlView.h"

#include <QEvent>
#include <QImage>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include "app/model/QtMainExecutor.h"
#include "app/ui/preview/ScreenVsync.h"
#include "engine/base/HostClock.h"
#include "engine/base/Scheduler.h"
#include "engine/preview/PreviewGeometry.h"

namespace qv::ui {
namespace {

// The frame's pixels as an image, without a copy: the image holds a reference to the buffer
// until it is freed (after the scene graph has uploaded it). BGRA bytes are ARGB32 words on a
// little-endian machine; frames are opaque, so premultiplied or not is the same.
QImage wrapFrame(const PixelBuffer& frame) {
    auto* hold = new PixelBuffer(frame);
    return QImage(
        frame.data(), frame.width(), frame.height(), qsizetype(frame.bytesPerRow()),
        QImage::Format_ARGB32_Premultiplied,
        [](void* info) { delete static_cast<PixelBuffer*>(info); }, hold);
}

}  // namespace

PreviewGlView::PreviewGlView(QQuickItem* parent)
    : QQuickItem(parent), main_(std::make_unique<QtMainExecutor>(this)) {
    setFlag(ItemHasContents, true);
}

PreviewGlView::PreviewGlView(const QString& label, QQuickItem* parent) : PreviewGlView(nullptr) {
    label_ = label;
    complete_ = true;
    makeLoop();
    setParentItem(parent);
}

PreviewGlView::~PreviewGlView() {
    // Going with its window is leaving it: the owner hears that the drawable is gone. Then the
    // source stops and the render queue drains, so no draw hands anything over afterwards.
    // Nothing here waits for the scene graph.
    attachWindow(nullptr);
    if (loop_) loop_->shutdown();
}

void PreviewGlView::setLabel(const QString& label) {
    if (complete_ || label == label_) return;
    label_ = label;
    emit labelChanged();
}

void PreviewGlView::setPreferredFramesPerSecond(int fps) {
    fps = std::max(fps, 1);
    if (fps == preferredFps_) return;
    preferredFps_ = fps;
    emit preferredFramesPerSecondChanged();
}

void PreviewGlView::setColorSpaceName(const QString& name) {
    if (name == colorSpaceName_) return;
    colorSpaceName_ = name;
    emit colorSpaceNameChanged();
}

void PreviewGlView::setFrameSource(PreviewFrameSource source) {
    if (loop_) {
        loop_->setFrameSource(std::move(source));
    } else if (!waitingSource_) {
        waitingSource_ = std::move(source);
    }
}

QColor PreviewGlView::clearColor() const {
    const PreviewColor c = previewClearColor(label_.toStdString());
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

QRectF PreviewGlView::frameRect() const {
    std::lock_guard lock(frameMutex_);
    return frameRect_;
}

std::function<void(std::function<void()>)> PreviewGlView::shownHook() {
    return [view = QPointer<PreviewGlView>(this)](std::function<void()> shown) {
        if (view && view->loop_) {
            view->loop_->afterNextDrawShown(std::move(shown));
        } else {
            shown();
        }
    };
}

void PreviewGlView::componentComplete() {
    QQuickItem::componentComplete();
    complete_ = true;
    makeLoop();
}

void PreviewGlView::makeLoop() {
    if (loop_) return;
    PreviewSurface& surface = *this;
    loop_ = std::make_shared<PreviewRenderLoop>(label_.toStdString(), surface,
                                                makeScreenVsyncSource, *main_, Scheduler::system());
    swapFeedback_->loop = loop_;
    if (waitingSource_) {
        loop_->setFrameSource(std::move(*waitingSource_));
        waitingSource_.reset();
    }
    if (window()) attachWindow(window());
}

// ---------------------------------------------------------------------------------------------
// Window, size and render state (main thread)

void PreviewGlView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    switch (change) {
        case ItemSceneChange:
            if (value.window != window_) attachWindow(value.window);
            break;
        case ItemDevicePixelRatioHasChanged:
            reportDrawableSize();
            break;
        case ItemVisibleHasChanged:
            update();
            break;
        default:
            break;
    }
}

void PreviewGlView::attachWindow(QQuickWindow* window) {
    const bool wasInWindow = window_ != nullptr;
    for (const auto& connection : windowConnections_) disconnect(connection);
    windowConnections_.clear();
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    inWindow_ = window != nullptr;
    if (!loop_) return;
    if (window) {
        // QWindow has no signal for exposure: its Expose events tell.
        window->installEventFilter(this);
        auto renderState = [this] { scheduleRenderStateUpdate(); };
        windowConnections_ << connect(window, &QWindow::visibleChanged, this, renderState)
                           << connect(window, &QWindow::visibilityChanged, this, renderState)
                           << connect(window, &QWindow::activeChanged, this, renderState)
                           << connect(window, &QWindow::screenChanged, this, [this] {
                                  reportDrawableSize();
                                  loop_->retargetToCurrentScreen();
                              });
        // Swaps stand in for presentation feedback (Qt gives no presented time). They come on
        // the render thread and may come after the item is gone: the handler holds only the
        // shared feedback.
        windowConnections_ << connect(
            window, &QQuickWindow::frameSwapped, window,
            [feedback = swapFeedback_] {
                if (!feedback->awaitingSwap.exchange(false)) return;
                if (auto loop = feedback->loop.lock()) {
                    loop->notePresented(uint64_t(HostClock::system().nowNs()));
                }
            },
            Qt::DirectConnection);
        reportDrawableSize();
    } else if (!wasInWindow) {
        return;
    }
    loop_->windowChanged(window != nullptr);
}

bool PreviewGlView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Expose) scheduleRenderStateUpdate();
    return QQuickItem::eventFilter(watched, event);
}

void PreviewGlView::scheduleRenderStateUpdate() {
    // After the event has been handled, so that isExposed() answers for it.
    main_->post([this] {
        if (loop_) loop_->updateRenderState();
    });
}

void PreviewGlView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    reportDrawableSize();
    update();
}

void PreviewGlView::reportDrawableSize() {
    if (!loop_ || !window_) return;
    const qreal ratio = window_->effectiveDevicePixelRatio();
    loop_->drawableSizeChanged(width() * ratio, height() * ratio);
}

bool PreviewGlView::isWindowVisible() const {
    return window_ && window_->isVisible() && window_->visibility() != QWindow::Minimized &&
           window_->isExposed();
}

uint32_t PreviewGlView::windowDisplay() const {
    return window_ ? displayNumberOf(window_->screen()) : 0;
}

std::optional<PreviewSurface::Centring> PreviewGlView::centring() const {
    if (!window_ || !window_->contentItem()) return std::nullopt;
    auto rect = [](const QRectF& r) { return PreviewRect{r.x(), r.y(), r.width(), r.height()}; };
    const QQuickItem* content = window_->contentItem();
    return Centring{rect(mapRectToScene(boundingRect())),
                    rect(content->mapRectToScene(content->boundingRect()))};
}

// ---------------------------------------------------------------------------------------------
// Hand-over (render queue) and picture (scene graph)

bool PreviewGlView::acquireDrawable() { return inWindow_.load(); }

bool PreviewGlView::present(const PixelBuffer& frame, uint64_t drawId) {
    {
        std::lock_guard lock(frameMutex_);
        // The picture already on screen (a held frame, or a provider that gave the same buffer
        // again): nothing to upload and nothing to render, so the window is left alone.
        if (!frameWaiting_ && frame && frame == shownFrame_) return false;
        waitingFrame_ = frame;
        waitingDrawId_ = drawId;
        frameWaiting_ = true;
    }
    // Posted to this item: dropped if the item goes first (its render queue is drained then).
    QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
    return true;
}

QSGNode* PreviewGlView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    auto* root = static_cast<QSGSimpleRectNode*>(oldNode);
    const bool freshNode = !root;
    if (freshNode) root = new QSGSimpleRectNode();
    root->setRect(boundingRect());
    root->setColor(clearColor());
    auto* picture = static_cast<QSGSimpleTextureNode*>(root->firstChild());

    PixelBuffer frame;
    uint64_t drawId = 0;
    bool taken = false;
    {
        std::lock_guard lock(frameMutex_);
        if (frameWaiting_) {
            frame = std::move(waitingFrame_);
            waitingFrame_.reset();
            drawId = waitingDrawId_;
            frameWaiting_ = false;
            taken = true;
            shownFrame_ = frame;
        } else if (freshNode) {
            // A new scene graph (another window, or the old one's was released) shows no picture
            // yet: the next draw hands its frame over even when it is the one shown before.
            shownFrame_.reset();
        }
    }
    if (taken) {
        if (frame) {
            // Opaque: the scene graph draws it without blending and skips what lies beneath.
            QSGTexture* texture =
                window()->createTextureFromImage(wrapFrame(frame), QQuickWindow::TextureIsOpaque);
            if (!picture) {
                picture = new QSGSimpleTextureNode();
                picture->setOwnsTexture(true);
                picture->setFiltering(QSGTexture::Linear);
                // With its texture before it joins the tree: the software scene graph (no GL)
                // reads a texture node's texture as soon as the node is added.
                picture->setTexture(texture);
                root->appendChildNode(picture);
            } else {
                // The node owns its texture: setting the next one deletes the previous one.
                picture->setTexture(texture);
            }
        } else if (picture) {
            // Nothing was ever provided: the clear colour only.
            root->removeChildNode(picture);
            delete picture;
            picture = nullptr;
        }
    }

    QRectF placed;
    if (picture && picture->texture()) {
        const QSize size = picture->texture()->textureSize();
        const qreal ratio = window()->effectiveDevicePixelRatio();
        if (auto fit =
                aspectFitViewport(width() * ratio, height() * ratio, size.width(), size.height())) {
            placed =
                QRectF(fit->x / ratio, fit->y / ratio, fit->width / ratio, fit->height / ratio);
        }
        picture->setRect(placed);
    }
    {
        std::lock_guard lock(frameMutex_);
        frameRect_ = placed;
    }
    if (taken) {
        swapFeedback_->awaitingSwap = true;
        loop_->frameTaken(drawId);
    }
    return root;
}

}  // namespace qv::ui
