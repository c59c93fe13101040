// The plug-in link against a renderer made slow on purpose: Qt Quick's render thread takes longer
// than the heartbeat's deadline for each frame of a window, and the main thread, which waits for
// the render thread at each frame's sync, is held that long. The plug-in keeps sending its
// heartbeat positions meanwhile; the link reads them on its own thread, and the model must take
// them in before its expiry, so the plug-in stays connected.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/link/IPCServer.h"
#include "app/model/QtMainExecutor.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "engine/base/Scheduler.h"
#include "engine/base/SocketFolder.h"
#include "tests/support/TestPeer.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// A plug-in's end of the socket, sending its hello and then a position every 500 ms (its
// heartbeat while the transport is stopped) from a thread of its own until it is destroyed.
class HeartbeatPeer {
public:
    explicit HeartbeatPeer(std::unique_ptr<test::TestPeer> end) : end_(std::move(end)) {
        sender_ = std::thread([this] {
            end_->sendLine(R"({"type":"hello","track":"Dialogue","label":"","band":0})");
            while (!stop_) {
                end_->sendLine(R"({"type":"pos","time":12.5,"playing":false,"editOrigin":0.0,)"
                               R"("rate":1.0,"wind":0,"looping":false})");
                for (int i = 0; i < 50 && !stop_; ++i) std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~HeartbeatPeer() {
        stop_ = true;
        sender_.join();
    }

private:
    std::unique_ptr<test::TestPeer> end_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

// Runs the event loop until `done` or `limitMs`.
template <typename Done>
bool spinUntil(Done done, int limitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(SlowRendererLink, APlugInStaysConnectedWhileEachFrameTakesLongerThanTheHeartbeat) {
    // The model's heartbeat deadline is 8 s: each frame of the window takes longer.
    constexpr auto kRenderTime = 9s;
    QObject context;
    QtMainExecutor main(&context, HostClock::system());
    InMemoryUserDefaults defaults;
    InMemorySettings settings;
    WaveformViewModel model(WaveformViewModel::Services{main, defaults, {}, {}});
    int drops = 0;
    QObject::connect(&model, &WaveformViewModel::pluginConnectedChanged, [&drops](bool connected) {
        if (!connected) ++drops;
    });

    IPCServer server(main, Scheduler::system(), HostClock::system(), settings);
    server.setModel(&model);
    server.start();
    const auto path = IPCServer::socketPath();
    ASSERT_TRUE(path);
    // The server binds on a queue of its own: the first tries may come before it serves.
    std::unique_ptr<HeartbeatPeer> peer;
    ASSERT_TRUE(spinUntil(
        [&] {
            if (peer) return true;
            if (auto end = test::TestPeer::connectTo(*path, 0ms))
                peer = std::make_unique<HeartbeatPeer>(std::move(end));
            return peer != nullptr;
        },
        10'000));
    ASSERT_TRUE(spinUntil([&] { return model.pluginConnected(); }, 10'000));

    // A window whose frames keep coming, each held on the render thread past the deadline.
    QQuickWindow window;
    window.resize(160, 120);
    std::atomic<bool> slow{false};
    std::atomic<int> slowFrames{0};
    QObject::connect(
        &window, &QQuickWindow::afterRendering, &window,
        [&] {
            if (!slow) return;
            std::this_thread::sleep_for(kRenderTime);
            ++slowFrames;
        },
        Qt::DirectConnection);
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, &window, &QQuickWindow::update);
    frames.start(10);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }, 10'000));

    // The main thread's longest hold while the slow frames render.
    QElapsedTimer sinceTick;
    qint64 longestHoldMs = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestHoldMs = std::max(longestHoldMs, sinceTick.restart());
    });
    slow = true;
    sinceTick.start();
    ticker.start(1);
    spinUntil([&] { return slowFrames >= 2; }, 60'000);
    slow = false;
    ticker.stop();
    frames.stop();
    // The positions read during the last hold, and the heartbeat's timer, both come due now.
    spinUntil([] { return false; }, 500);

    EXPECT_GE(slowFrames.load(), 2);
    // The renderer did hold the main thread past the deadline (else this test shows nothing).
    EXPECT_GT(longestHoldMs, 8'000);
    EXPECT_TRUE(model.pluginConnected());
    EXPECT_EQ(drops, 0) << "the plug-in was marked disconnected while it kept its heartbeat";

    window.hide();
    peer.reset();
    server.setModel(nullptr);
    server.stop();
    std::error_code ignored;
    std::filesystem::remove_all(socketfolder::folder().value(), ignored);
}

}  // namespace
}  // namespace qv
