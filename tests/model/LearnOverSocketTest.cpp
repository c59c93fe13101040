// One learn from request to installed waveforms, with a plug-in connected through the real
// socket and the stand-in scripting client doing the bounces.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/learn/BounceWorkFolder.h"
#include "app/link/IPCServer.h"
#include "app/model/PtslClient.h"
#include "app/model/UserDefaults.h"
#include "app/model/WaveformViewModel.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Scheduler.h"
#include "engine/base/SocketFolder.h"
#include "engine/base/VirtualClock.h"
#include "tests/fakes/ScriptedSessionWatch.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestPeer.h"
#include "tests/model/TestReels.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The learn's messages among the lines a plug-in was sent, each shortened to its type (and band
// and start).
std::vector<std::string> learnMessages(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // A line that is not a JSON object yields an empty object and so an empty type, which
        // matches neither branch below.
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const std::string type = json.value("type").toString().toStdString();
        // to_string writes six decimals, so a start of 10 s reads "10.000000" in the expected
        // list.
        if (type == "store_waveform")
            found.push_back(type + " " + std::to_string(json.value("band").toInt()) + " " +
                            std::to_string(json.value("start").toDouble()));
        else if (type.starts_with("learn_") || type.starts_with("offline_"))
            found.push_back(type);
    }
    return found;
}

TEST(LearnOverSocket, TwoReelsReachThePlugInAndTheSummary) {
    ensureQtApplication();
    TempHome work;
    const std::string bounces = work.path() + "/bounces";
    fs::create_directories(bounces);
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(std::string(kBounceWorkDirectoryKey), bounces);
    // The same settings object also goes to the server below, so both see the bounce folder set
    // here.
    EngineSettings::install(settings);
    // The second path is not created by this test, so the client has to come from the build's
    // output folder.
    ptsl::setSearchFolders(ptsl::SearchFolders{QV_APP_OUTPUT_DIR, work.path() + "/none"});
    const std::string session = work.path() + "/session.json";
    // The stream is a temporary, so the file is written and closed before its path goes into the
    // environment. The track has the name that the plug-in announces later.
    std::ofstream(session) << R"({"sampleRate": 48000, "tracks": [{"name": "Dialog",
        "type": "TType_Aux", "audio": [{"kind": "tone", "frequencyHz": 220, "level": 0.5}]}],
        "bounce": {"speed": 0, "chunkSeconds": 0.05}})";
    ::setenv("QUORVELLE_PTSL_SESSION", session.c_str(), 1);

    // The model's time comes from this clock, which moves when the test advances it. The clock and
    // the services are declared before the model that refers to them, so they outlive it.
    VirtualClock clock;
    ManualExecutor main{clock};
    ManualScheduler scheduler{clock};
    InMemoryUserDefaults defaults;
    ScriptedSessionWatch watch{clock};
    WaveformViewModel::Services services{main, defaults, {}, {}};
    services.sessionWatch = &watch;
    services.scheduler = &scheduler;
    auto model = std::make_unique<WaveformViewModel>(std::move(services));
    IPCServer server(main, Scheduler::system(), HostClock::system(), *settings);
    server.setModel(model.get());
    // Closes the circle: setModel lets the server reach the model, and these two callbacks let the
    // model reach the server.
    model->sendToPlugin = [&server](const std::string& line) { server.sendToPlugin(line); };
    model->livePluginSocketCount = [&server] { return int(server.connectionCount()); };
    server.start();
    watch.proToolsRunning = true;

    // Real work in the socket and the client needs real time, while the model's timers need the
    // virtual clock, so each round serves both. The condition is evaluated once more after the
    // loop and must therefore bear being called again after it has succeeded. The 60 s limit is
    // real time.
    const auto runUntil = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock.advance(5 * kNsPerMs);
        }
        return done();
    };

    std::unique_ptr<TestPeer> plugin;
    ASSERT_TRUE(runUntil([&] {
        // Tries again each round until the server accepts, and keeps the first connection made.
        if (!plugin) plugin = TestPeer::connectTo(*IPCServer::socketPath(), 0ms);
        return plugin != nullptr;
    }));
    ASSERT_TRUE(plugin->sendLine(R"({"type":"hello","track":"Dialog","label":"","band":0})"));
    // The learn must not start before the model has registered the plug-in's greeting.
    ASSERT_TRUE(runUntil([&] { return !model->pluginInstances().empty(); }));

    model->learnReels({makeReel(10, 1.5), makeReel(20, 2)}, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return model->learnSummary().has_value(); }));
    EXPECT_EQ(model->learnSummary()->done, 2);
    EXPECT_EQ(model->learnSummary()->total, 2);
    EXPECT_TRUE(model->learnSummary()->reason.starts_with("Learned in "))
        << model->learnSummary()->reason;

    // The first reel is finished and its waveform sent before the second one starts.
    const std::vector<std::string> expected{
        "learn_started", "learn_offline_end", "store_waveform 1 10.000000",
        "learn_started", "learn_offline_end", "store_waveform 1 20.000000"};
    std::vector<std::string> sent;
    EXPECT_TRUE(runUntil([&] {
        // Messages may arrive over several rounds, so they are gathered until there are enough.
        // The exact comparison below then also catches surplus ones that came with them.
        std::ranges::move(plugin->arrivedLines(), std::back_inserter(sent));
        return learnMessages(sent).size() >= expected.size();
    }));
    EXPECT_EQ(learnMessages(sent), expected);
    // The learn removes its bounce files once their samples have been read.
    EXPECT_TRUE(fs::is_empty(bounces));

    // The server lets go of the model before it stops.
    server.setModel(nullptr);
    server.stop();
    ::unsetenv("QUORVELLE_PTSL_SESSION");
    // Search folders and settings are shared by the whole process, so they are put back for tests
    // that run after this one.
    ptsl::setSearchFolders(std::nullopt);
    EngineSettings::install(std::make_shared<InMemorySettings>());
    std::error_code ignored;
    // With an error code, a failed removal does not throw and does not fail the test.
    if (const auto folder = socketfolder::folder()) fs::remove_all(*folder, ignored);
}

}  // namespace
}  // namespace qv::test
