// Two windows drawing at once on the software renderer (the test display's Mesa llvmpipe): their
// frames, each on a render thread of its own, never overlap once gated, and a window is torn down
// while the other draws no frame.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGNode>
#include <QSGRendererInterface>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ui/kit/SoftwareRenderGate.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

TEST(SoftwareRenderGate, KnowsMesasRasterizersFromHardwareDrivers) {
    struct Case {
        std::string_view renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        // Hardware drivers built with LLVM name it too, never "llvmpipe".
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoftwareRenderGate::isSoftwareRenderer(c.renderer), c.software) << c.renderer;
    }
}

using Clock = std::chrono::steady_clock;
// How long a frame may take to come: beside a full parallel run, llvmpipe's threads share the
// machine with every other test's.
constexpr int kFrameDeadlineMs = 30000;

// Where a window's frames lay in time, from beforeFrameBegin to afterFrameEnd on its render
// thread: the whole of its GL work. With the gate, the stamps lie inside its hold: a frame's
// begin is stamped after the gate's hook (connected before it) took the lock, its end before the
// gate's hook (connected after it) lets the lock go.
class FrameLog {
public:
    struct Span {
        Clock::time_point begin, end;
    };

    void watchEnds(QQuickWindow& window, int index) {
        QObject::connect(
            &window, &QQuickWindow::afterFrameEnd, &window,
            [this, index] {
                std::lock_guard lock(mutex_);
                spans_[index].push_back({open_[index], Clock::now()});
            },
            Qt::DirectConnection);
    }
    void watchBegins(QQuickWindow& window, int index) {
        QObject::connect(
            &window, &QQuickWindow::beforeFrameBegin, &window,
            [this, index] { open_[index] = Clock::now(); }, Qt::DirectConnection);
    }

    size_t frames(int index) const {
        std::lock_guard lock(mutex_);
        return spans_[index].size();
    }
    std::vector<Span> spans(int index) const {
        std::lock_guard lock(mutex_);
        return spans_[index];
    }
    // Pairs of frames of the two windows that were under way at the same time.
    int overlaps() const {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (const Span& a : spans_[0]) {
            for (const Span& b : spans_[1]) {
                if (a.begin < b.end && b.begin < a.end) ++count;
            }
        }
        return count;
    }

private:
    Clock::time_point open_[2];  // each touched by its window's render thread alone
    mutable std::mutex mutex_;
    std::vector<Span> spans_[2];
};

// Where the render threads of the windows meet: each thread that starts rendering waits a little
// for the other to be rendering too. Side by side, they meet at every frame; kept apart, each
// waits its time out alone.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable met;
    int rendering = 0;

    void enter() {
        std::unique_lock lock(mutex);
        ++rendering;
        met.notify_all();
        met.wait_for(lock, std::chrono::milliseconds(8), [this] { return rendering >= 2; });
    }
    void leave() {
        std::lock_guard lock(mutex);
        --rendering;
    }
};

// A window that asks for its next frame as soon as one is swapped.
std::unique_ptr<QQuickWindow> drawingWindow(int x, QColor colour, Rendezvous& rendezvous) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(colour);
    window->setGeometry(x, 40, 480, 360);
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), &QQuickWindow::update,
                     Qt::QueuedConnection);
    QObject::connect(
        window.get(), &QQuickWindow::beforeRendering, window.get(),
        [&rendezvous] { rendezvous.enter(); }, Qt::DirectConnection);
    QObject::connect(
        window.get(), &QQuickWindow::afterRendering, window.get(),
        [&rendezvous] { rendezvous.leave(); }, Qt::DirectConnection);
    return window;
}

struct TwoWindows {
    Rendezvous rendezvous;
    FrameLog log;
    std::unique_ptr<QQuickWindow> windows[2];

    explicit TwoWindows(bool gated) {
        windows[0] = drawingWindow(40, QColor(200, 60, 60), rendezvous);
        windows[1] = drawingWindow(560, QColor(60, 60, 200), rendezvous);
        for (int i = 0; i < 2; ++i) {
            log.watchEnds(*windows[i], i);
            if (gated) SoftwareRenderGate::attach(windows[i].get());
            log.watchBegins(*windows[i], i);
            windows[i]->show();
        }
    }
    ~TwoWindows() {
        for (auto& window : windows) SoftwareRenderGate::retire(window.release());
    }
};

TEST(SoftwareRenderGate, FramesOfTwoDrawingWindowsNeverOverlapOnceGated) {
    {
        // Ungated, the two render threads draw side by side: the log sees it.
        TwoWindows ungated(false);
        const bool overlapped =
            qv::test::waitUntil([&] { return ungated.log.overlaps() > 0; }, 10000);
        if (SoftwareRenderGate::isAttached(ungated.windows[0].get()))
            GTEST_SKIP() << "an earlier test of this process gates every window already";
        EXPECT_TRUE(overlapped) << "no overlap in " << ungated.log.frames(0) << " and "
                                << ungated.log.frames(1) << " frames";
    }
    TwoWindows gated(true);
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return gated.log.frames(0) >= 20 && gated.log.frames(1) >= 20; }, 20000));
    EXPECT_TRUE(SoftwareRenderGate::softwareSeen()) << "the test display draws with llvmpipe";
    EXPECT_EQ(gated.log.overlaps(), 0);
}

TEST(SoftwareRenderGate, OnceInstalledItGatesEveryWindowFromItsFirstFrame) {
    SoftwareRenderGate::install();
    SoftwareRenderGate::install();  // the second changes nothing
    Rendezvous rendezvous;
    FrameLog log;
    auto window = drawingWindow(40, QColor(60, 160, 60), rendezvous);
    log.watchEnds(*window, 0);
    EXPECT_FALSE(SoftwareRenderGate::isAttached(window.get()));
    window->show();
    ASSERT_TRUE(qv::test::waitUntil([&] { return log.frames(0) >= 1; }, kFrameDeadlineMs));
    EXPECT_TRUE(SoftwareRenderGate::isAttached(window.get()));
    EXPECT_TRUE(SoftwareRenderGate::softwareSeen());
    SoftwareRenderGate::retire(window.release());
}

// Counts the exposures a window is told of.
class Exposures final : public QObject {
public:
    explicit Exposures(QWindow& window) { window.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose) ++count;
        return false;
    }
};

TEST(SoftwareRenderGate, TheMainThreadDoesNotWaitForAFrameUnderWay) {
    SoftwareRenderGate::install();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(QColor(60, 60, 160));
    window->setGeometry(40, 40, 480, 360);
    // Asked for, the render thread takes 400 ms over a frame, as llvmpipe does when it compiles.
    std::atomic<bool> slowNext{false}, inSlowFrame{false};
    std::atomic<int> frames{0};
    QObject::connect(
        window.get(), &QQuickWindow::beforeRendering, window.get(),
        [&] {
            if (!slowNext.exchange(false)) return;
            inSlowFrame = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            inSlowFrame = false;
        },
        Qt::DirectConnection);
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++frames; },
        Qt::DirectConnection);
    window->show();
    ASSERT_TRUE(qv::test::waitUntil([&] { return frames >= 1; }, kFrameDeadlineMs));
    // An exposure (the window manager framing the window late, another test's window moving off
    // it) makes Qt Quick wait for the render thread by design, and no hold-back can spare it: a
    // measurement that met one is taken again.
    Exposures exposures(*window);
    qint64 longestMs = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        slowNext = true;
        window->update();
        ASSERT_TRUE(qv::test::waitUntil([&] { return inSlowFrame.load(); }, kFrameDeadlineMs));
        const int before = frames;
        exposures.count = 0;

        // A change while the frame is under way: the main thread goes on with its events.
        window->update();
        QElapsedTimer running, sinceLast;
        running.start();
        sinceLast.start();
        longestMs = 0;
        while (running.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestMs = std::max(longestMs, sinceLast.restart());
        }
        // The request held back is made once the frame has ended: the change is drawn.
        EXPECT_TRUE(qv::test::waitUntil([&] { return frames >= before + 2; }, kFrameDeadlineMs));
        if (exposures.count == 0) break;
    }
    EXPECT_LT(longestMs, 150) << "the main thread waited for the render thread's frame";
    SoftwareRenderGate::retire(window.release());
}

// A render thread that draws frame after frame on its own, as a busy indicator's animation has
// it do: the main thread's change is still synced and drawn (held back each time the render thread
// was on a frame, the window's items went undrawn for as long as the animation ran).
TEST(SoftwareRenderGate, ChangesAreDrawnWhileTheRenderThreadAnimates) {
    SoftwareRenderGate::install();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(QColor(60, 120, 60));
    window->setGeometry(40, 40, 480, 360);
    std::atomic<bool> animating{true};
    std::atomic<int> frames{0};
    // Each frame takes the render thread 20 ms, as llvmpipe's of a large window do.
    QObject::connect(
        window.get(), &QQuickWindow::beforeRendering, window.get(),
        [&] {
            if (animating) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        },
        Qt::DirectConnection);
    QObject::connect(
        window.get(), &QQuickWindow::afterRendering, window.get(),
        [&] {
            ++frames;
            if (animating) window->update();  // on the render thread: its next frame
        },
        Qt::DirectConnection);
    int syncs = 0;  // the main thread's polish and sync of the window's items
    QObject::connect(window.get(), &QQuickWindow::afterAnimating, window.get(), [&] { ++syncs; });
    window->show();
    ASSERT_TRUE(qv::test::waitUntil([&] { return frames >= 3; }, 20000));
    for (int change = 0; change < 3; ++change) {
        SCOPED_TRACE(change);
        const int before = syncs;
        window->update();
        EXPECT_TRUE(qv::test::waitUntil([&] { return syncs > before; }, 20000))
            << "the main thread's change waited behind " << frames << " frames";
    }
    animating = false;
    SoftwareRenderGate::retire(window.release());
}

// A window of another kind (a widget's: a file dialog, a message box) gets its update requests
// as they come.
TEST(SoftwareRenderGate, AnotherKindOfWindowGetsItsUpdateRequests) {
    SoftwareRenderGate::install();
    class CountingWindow final : public QWindow {
    public:
        int updateRequests = 0;

    protected:
        bool event(QEvent* event) override {
            if (event->type() == QEvent::UpdateRequest) ++updateRequests;
            return QWindow::event(event);
        }
    } window;
    window.setGeometry(40, 40, 120, 90);
    window.show();
    window.requestUpdate();
    EXPECT_TRUE(qv::test::waitUntil([&] { return window.updateRequests >= 1; }, kFrameDeadlineMs));
}

// An item whose node stamps the time its render thread deletes it: the start of the window's
// teardown.
class StampedItem final : public QQuickItem {
public:
    std::shared_ptr<std::atomic<Clock::time_point>> nodeDeleted =
        std::make_shared<std::atomic<Clock::time_point>>();

    StampedItem() { setFlag(ItemHasContents, true); }

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override {
        if (!node) node = new StampedNode(nodeDeleted);
        return node;
    }

private:
    struct StampedNode final : QSGNode {
        explicit StampedNode(std::shared_ptr<std::atomic<Clock::time_point>> stamp)
            : stamp(std::move(stamp)) {}
        ~StampedNode() override { *stamp = Clock::now(); }
        std::shared_ptr<std::atomic<Clock::time_point>> stamp;
    };
};

TEST(SoftwareRenderGate, ARetiredWindowIsTornDownWhileTheOtherDrawsNoFrame) {
    TwoWindows both(true);
    auto* stamped = new StampedItem;
    stamped->setSize(QSizeF(100, 100));
    stamped->setParentItem(both.windows[0]->contentItem());
    const auto teardownBegan = stamped->nodeDeleted;
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return both.log.frames(0) >= 10 && both.log.frames(1) >= 10; }, 20000));
    // Ends on the retired window's render thread once its scene graph is gone.
    auto teardownEnded = std::make_shared<std::atomic<Clock::time_point>>();
    QObject::connect(
        both.windows[0].get(), &QQuickWindow::sceneGraphInvalidated, both.windows[0].get(),
        [teardownEnded] { *teardownEnded = Clock::now(); }, Qt::DirectConnection);
    // Retired while the other window's render thread draws a long frame.
    QQuickWindow* retired = both.windows[0].release();
    auto once = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(
        both.windows[1].get(), &QQuickWindow::beforeRendering, qApp,
        [retired, once] {
            if (once->exchange(true)) return;
            QMetaObject::invokeMethod(
                qApp, [retired] { SoftwareRenderGate::retire(retired); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        },
        Qt::DirectConnection);
    ASSERT_TRUE(qv::test::waitUntil([&] { return teardownEnded->load() != Clock::time_point(); },
                                    kFrameDeadlineMs));
    ASSERT_NE(teardownBegan->load(), Clock::time_point());
    // The other window went on drawing.
    const size_t framesThen = both.log.frames(1);
    ASSERT_TRUE(qv::test::waitUntil([&] { return both.log.frames(1) >= framesThen + 10; },
                                    kFrameDeadlineMs));
    for (const FrameLog::Span& frame : both.log.spans(1)) {
        EXPECT_FALSE(frame.begin < teardownEnded->load() && teardownBegan->load() < frame.end)
            << "a frame of the other window while the retired one was torn down";
    }
}

}  // namespace
}  // namespace qv::ui
