// A plug-in of a new session connects through the real socket while the model still holds the
// last session's reels: the session ends, and no empty or stale reel list reaches the newcomer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/link/IPCServer.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/Scheduler.h"
#include "engine/base/SocketFolder.h"
#include "engine/base/VirtualClock.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/fakes/ScriptedSessionWatch.h"
#include "tests/support/TestPeer.h"

namespace qv::test {
namespace {

// A plug-in's end of the socket and every line it has been sent so far.
struct SessionPluginPeer {
    // Owns the socket: destroying the peer closes it, which is how a test takes a plug-in away.
    // Null until a connect has succeeded.
    std::unique_ptr<TestPeer> end;
    // Grows for the peer's whole life, so the tests compare counts of reel lists instead of
    // expecting a cleared record.
    std::vector<std::string> lines;

    // Takes in what has arrived, without waiting.
    void pump() {
        if (end) std::ranges::move(end->arrivedLines(), std::back_inserter(lines));
    }
    std::vector<std::string> reelLists() const {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.starts_with(R"({"type":"reels_changed")")) found.push_back(line);
        return found;
    }
};

class SessionEndOverSocket : public ::testing::Test {
protected:
    // The model runs on this virtual clock, while the server uses the system's scheduler and clock
    // for its real sockets. The clock comes first because members after it refer to it, and the
    // server comes after the model so that it is destroyed before it.
    VirtualClock clock;
    ManualExecutor main{clock};
    ManualScheduler scheduler{clock};
    InMemoryUserDefaults defaults;
    InMemorySettings settings;
    ScriptedSessionWatch watch{clock};
    std::shared_ptr<RecordingReelRouter> router = std::make_shared<RecordingReelRouter>();
    std::unique_ptr<WaveformViewModel> model;
    std::unique_ptr<IPCServer> server;
    int markers = 0;

    void SetUp() override {
        WaveformViewModel::Services services{main, defaults, {}, {}};
        services.sessionWatch = &watch;
        services.scheduler = &scheduler;
        model = std::make_unique<WaveformViewModel>(std::move(services));
        server =
            std::make_unique<IPCServer>(main, Scheduler::system(), HostClock::system(), settings);
        server->setModel(model.get());
        IPCServer* s = server.get();
        model->sendToPlugin = [s](const std::string& line) { s->sendToPlugin(line); };
        model->livePluginSocketCount = [s] { return int(s->connectionCount()); };
        server->start();
        watch.proToolsRunning = true;
    }
    void TearDown() override {
        // Detaches the model first, so that the server stops without one. The folder is then
        // removed with an error code, as a failed clean-up is not a test failure.
        server->setModel(nullptr);
        server->stop();
        std::error_code ignored;
        if (const auto folder = socketfolder::folder())
            std::filesystem::remove_all(*folder, ignored);
    }

    // Runs the main thread's tasks until `done`, within a generous bound.
    template <typename Done>
    bool runMainUntil(Done done) {
        // The bound is real time because the sockets are real. The virtual clock stands still
        // here: runDue runs what is due but does not advance it, so the model's 2 s wait cannot
        // lapse in this loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            clock.runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Runs tasks that came in since the last turn, then asks again, so an event right at the
        // deadline still counts.
        clock.runDue();
        return done();
    }

    // A plug-in on `track`, once the model has run the connection's accept sequence.
    std::unique_ptr<SessionPluginPeer> connectPlugin(const std::string& track) {
        const auto path = IPCServer::socketPath();
        auto peer = std::make_unique<SessionPluginPeer>();
        EXPECT_TRUE(runMainUntil([&] {
            // Tries without waiting and comes back after a turn of the main tasks, so a server
            // that is not listening yet is simply tried again.
            if (!peer->end) peer->end = TestPeer::connectTo(*path, std::chrono::milliseconds(0));
            return peer->end != nullptr;
        }));
        if (!peer->end) return peer;
        EXPECT_TRUE(peer->end->sendLine(R"({"type":"hello","track":")" + track +
                                        R"(","label":"","band":0})"));
        // The hello counts as handled once an instance with this track is listed, so plug-ins
        // connected in one test need different track names.
        EXPECT_TRUE(runMainUntil([&] {
            const auto& instances = model->pluginInstances();
            return std::any_of(instances.begin(), instances.end(),
                               [&](const auto& i) { return i.track == track; });
        }));
        return peer;
    }

    // Every line written so far has reached the peer: a marker written last has come through.
    void drain(SessionPluginPeer& peer) {
        // The number makes every marker unique; an older one still in the peer's lines cannot end
        // the wait too early.
        const std::string marker = R"({"type":"marker","n":)" + std::to_string(++markers) + "}";
        server->sendToPlugin(marker);
        ASSERT_TRUE(runMainUntil([&] {
            peer.pump();
            return std::find(peer.lines.begin(), peer.lines.end(), marker) != peer.lines.end();
        }));
    }

    // The last session: one loaded reel and one that failed to reopen, told to its plug-in.
    void holdTheLastSession(SessionPluginPeer& plugin) {
        Reel reel;
        reel.id = Uuid::random();
        reel.path = "/old/R1.mov";
        reel.startSeconds = 0.0;
        reel.videoInfo.durationSeconds = 60.0;
        router->reelList = {reel};
        model->setReelRouter(router);
        model->setReels(router->reelList);
        const int generation = model->beginReelsRestore();
        model->noteUnresolvedReel({"/old/U.mov", 120.0, 30.0},
                                  WaveformViewModel::UnresolvedReel::Reason::missing, generation);
        model->endReelsRestore(generation);
        drain(plugin);
        ASSERT_FALSE(plugin.reelLists().empty());
        // The loading and the restore may each have sent a list; the last one has to hold both
        // reels, the unresolved one at 120 after the loaded one at 0.
        EXPECT_EQ(plugin.reelLists().back(),
                  R"({"type":"reels_changed","reels":[)"
                  R"({"path":"/old/R1.mov","startSeconds":0.0,"durationSeconds":60.0},)"
                  R"({"path":"/old/U.mov","startSeconds":120.0,"durationSeconds":30.0}]})");
    }

    void loseLastSocket(std::unique_ptr<SessionPluginPeer>& plugin) {
        plugin.reset();
        // The watch is active once the model has noticed that its last plug-in is gone; the next
        // plug-in must not connect before that.
        ASSERT_TRUE(runMainUntil([&] { return watch.sessionWatchActive(); }));
    }
};

TEST_F(SessionEndOverSocket, APlugInOfAnotherNamedSessionHearsNoReelListOfTheLastOne) {
    watch.sighting = ProToolsSighting::session("Film A");
    auto oldPlugin = connectPlugin("Dialog");
    holdTheLastSession(*oldPlugin);
    loseLastSocket(oldPlugin);

    // Set before the connect, because the sighting is consulted while the connection is taken in:
    // the session has ended by the time connectPlugin returns, before the clock moves.
    watch.sighting = ProToolsSighting::session("Film B");
    auto newPlugin = connectPlugin("Music");
    EXPECT_FALSE(watch.sessionWatchActive());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_TRUE(model->unresolvedReels().empty());

    // The first-connection verdict finds nothing to push.
    clock.advance(2 * kNsPerSecond);
    drain(*newPlugin);
    EXPECT_TRUE(newPlugin->reelLists().empty()) << newPlugin->reelLists().front();
}

TEST_F(SessionEndOverSocket, APlugInOfferingForeignReelsGetsOnlyItsOwnListBackAfterTheSessionEnds) {
    // Without a session name to compare, the offered reels have to decide, and that happens at the
    // 2 s verdict.
    watch.sighting = ProToolsSighting::unavailable();
    auto oldPlugin = connectPlugin("Dialog");
    holdTheLastSession(*oldPlugin);
    loseLastSocket(oldPlugin);

    auto newPlugin = connectPlugin("Music");
    const std::string offered =
        R"({"path":"/new/F.mov","startSeconds":0.000000,"durationSeconds":60.000000})";
    ASSERT_TRUE(newPlugin->end->sendLine(R"({"type":"restore_reels","reels":[)" + offered + "]}"));
    ASSERT_TRUE(runMainUntil([&] { return model->pendingReelsRestore().has_value(); }));
    drain(*newPlugin);
    // Taken after a drain, so that lists already on their way are counted and a later rise means a
    // new list.
    const size_t beforeVerdict = newPlugin->reelLists().size();

    // The verdict: foreign reels end the session.
    clock.advance(2 * kNsPerSecond);
    EXPECT_FALSE(watch.sessionWatchActive());
    EXPECT_TRUE(model->reels().empty());
    EXPECT_TRUE(model->unresolvedReels().empty());
    // The offer belongs to the new session and outlives the end of the old one.
    ASSERT_TRUE(model->pendingReelsRestore());
    EXPECT_EQ(*model->pendingReelsRestore(),
              (std::vector<SavedReelEntry>{{"/new/F.mov", 0.0, 60.0}}));
    drain(*newPlugin);
    EXPECT_EQ(newPlugin->reelLists().size(), beforeVerdict) << newPlugin->reelLists().back();

    // The console restores the offered list; its file is not there.
    model->setPendingReelsRestore(std::nullopt);
    const int generation = model->beginReelsRestore();
    model->noteUnresolvedReel({"/new/F.mov", 0.0, 60.0},
                              WaveformViewModel::UnresolvedReel::Reason::missing, generation);
    model->endReelsRestore(generation);
    drain(*newPlugin);
    // Exactly one more list, written anew by the model: the offer had six decimals, this has 0.0
    // and 60.0.
    ASSERT_EQ(newPlugin->reelLists().size(), beforeVerdict + 1);
    EXPECT_EQ(newPlugin->reelLists().back(),
              R"({"type":"reels_changed","reels":[)"
              R"({"path":"/new/F.mov","startSeconds":0.0,"durationSeconds":60.0}]})");
}

}  // namespace
}  // namespace qv::test
