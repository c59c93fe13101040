// Frames per second that a preview view sustains at 1920x1080 and 3840x2160 (the provider hands a
// ready frame; the view's draw loop, the upload in the scene graph and the draw), against a bare
// loop in the same window that uploads a frame of the same size as a texture on every frame and
// asks for the next one at once. The view is paced by its vsync source (one refresh in N, about
// 60 a second), so on a fast machine it stops at the refresh rate; the bare loop is not paced.
//
// Needs a display: `xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/preview_view_bench`.

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QScreen>

#include <atomic>
#include <cstdio>

#include "app/ui/preview/PreviewGlView.h"
#include "engine/base/HostClock.h"

namespace {

using qv::HostClock;
using qv::PixelBuffer;

constexpr int kSeconds = 3;

PixelBuffer grey(int width, int height) {
    PixelBuffer frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        std::fill_n(frame.row(y), size_t(width) * 4, uint8_t(96 + y % 64));
    }
    return frame;
}

// Uploads the same picture as a new texture every frame and asks for the next frame at once.
class BareUploadItem : public QQuickItem {
public:
    explicit BareUploadItem(QImage image) : image_(std::move(image)) {
        setFlag(ItemHasContents, true);
    }
    std::atomic<int> frames{0};

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
        auto* node = static_cast<QSGSimpleTextureNode*>(old);
        if (!node) {
            node = new QSGSimpleTextureNode();
            node->setOwnsTexture(true);
        }
        // A detached copy each time, so the scene graph cannot reuse an upload.
        QImage image = image_.copy(0, 0, image_.width(), image_.height());
        node->setTexture(window()->createTextureFromImage(image));
        node->setRect(boundingRect());
        ++frames;
        update();
        return node;
    }

private:
    QImage image_;
};

void runFor(int seconds) {
    const int64_t end = HostClock::system().nowNs() + int64_t(seconds) * qv::kNsPerSecond;
    while (HostClock::system().nowNs() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

double viewFps(QQuickWindow& window, const PixelBuffer& frame) {
    std::atomic<int> provided{0};
    auto* view = new qv::ui::PreviewGlView(QStringLiteral("console"), nullptr);
    view->setFrameSource(qv::PreviewFrameSource{[&](uint64_t) {
                                                    ++provided;
                                                    return frame;
                                                },
                                                nullptr, nullptr});
    view->setSize(window.size());
    view->setParentItem(window.contentItem());
    runFor(1);  // the cadence is learned, the first uploads are done
    const int before = provided;
    runFor(kSeconds);
    const double fps = double(provided - before) / kSeconds;
    delete view;
    return fps;
}

double bareFps(QQuickWindow& window, const PixelBuffer& frame) {
    QImage image(frame.data(), frame.width(), frame.height(), qsizetype(frame.bytesPerRow()),
                 QImage::Format_ARGB32_Premultiplied);
    auto* item = new BareUploadItem(image);
    item->setSize(window.size());
    item->setParentItem(window.contentItem());
    runFor(1);
    const int before = item->frames;
    runFor(kSeconds);
    const double fps = double(item->frames - before) / kSeconds;
    delete item;
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    runFor(1);
    std::printf("screen refresh %.1f Hz, window %dx%d\n", window.screen()->refreshRate(),
                window.width(), window.height());
    std::printf("%-10s %12s %12s %8s\n", "frame", "view fps", "bare fps", "ratio");
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const PixelBuffer frame = grey(w, h);
        const double view = viewFps(window, frame);
        const double bare = bareFps(window, frame);
        std::printf("%4dx%-5d %12.1f %12.1f %8.2f\n", w, h, view, bare,
                    bare > 0 ? view / bare : 0.0);
    }
    return 0;
}
