// The model behind the real plug-in link: a "pos" line read by the server reaches the model.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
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
#include "tests/support/TestPeer.h"

namespace qv {
namespace {

// The model, with its position entry point recorded.
class PositionSpyModel final : public WaveformViewModel {
public:
    using WaveformViewModel::WaveformViewModel;
    // The arrival time is left out, because it comes from the system clock and no fixed value
    // could be expected for it.
    struct Report {
        double time;
        bool isPlaying;
        std::optional<double> editOrigin;
        double rate;
        int wind;
        bool looping;
    };
    std::vector<Report> reports;

    // Records the arguments first and then runs the real method, so the model behaves as it would
    // without the spy.
    void updateFromPlugin(double time, bool isPlaying, std::optional<double> editOrigin,
                          double rate, int wind, bool looping, int64_t receivedAtNs) override {
        reports.push_back({time, isPlaying, editOrigin, rate, wind, looping});
        WaveformViewModel::updateFromPlugin(time, isPlaying, editOrigin, rate, wind, looping,
                                            receivedAtNs);
    }
};

TEST(LinkWiring, APositionLineReadByTheServerReachesTheModel) {
    // Two kinds of time meet here. Main-thread tasks wait on this virtual clock until the test
    // runs them, while the server works on a real socket with the system scheduler and clock.
    VirtualClock clock;
    ManualExecutor main(clock);
    InMemoryUserDefaults defaults;
    InMemorySettings settings;
    PositionSpyModel model(WaveformViewModel::Services{main, defaults, {}, {}});

    IPCServer server(main, Scheduler::system(), HostClock::system(), settings);
    server.setModel(&model);
    server.start();
    const auto path = IPCServer::socketPath();
    ASSERT_TRUE(path);

    // Runs the main thread's tasks until `done`, within a generous bound.
    auto runMainUntil = [&](auto done) {
        // The bound is in real time, because the server's work does not follow the virtual clock.
        // The short sleep in the loop leaves it time to run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            clock.runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last pass runs tasks that came in after the loop's last check. The condition is then
        // evaluated again, so a timeout returns false.
        clock.runDue();
        return done();
    };

    std::unique_ptr<test::TestPeer> peer;
    ASSERT_TRUE(runMainUntil([&] {
        // The socket may not be ready right after start(), so each pass tries once without
        // waiting, and a connection that succeeds is kept.
        if (!peer) peer = test::TestPeer::connectTo(*path, std::chrono::milliseconds(0));
        return peer != nullptr;
    }));
    ASSERT_TRUE(peer->sendLine(R"({"type":"hello","track":"Dialogue","label":"","band":0})"));
    // The numbers all differ and both flags are true, so a dropped or swapped number would show in
    // the report.
    ASSERT_TRUE(peer->sendLine(
        R"({"type":"pos","time":12.5,"playing":true,"editOrigin":3.0,"rate":1.0,"wind":-1,"looping":true})"));
    ASSERT_TRUE(runMainUntil([&] { return !model.reports.empty(); }));
    const auto& report = model.reports.front();
    EXPECT_EQ(report.time, 12.5);
    EXPECT_TRUE(report.isPlaying);
    EXPECT_EQ(report.editOrigin, 3.0);
    EXPECT_EQ(report.rate, 1.0);
    EXPECT_EQ(report.wind, -1);
    EXPECT_TRUE(report.looping);

    // The model is detached before the stop, so the server no longer points to it while shutting
    // down.
    server.setModel(nullptr);
    server.stop();
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    std::filesystem::remove_all(socketfolder::folder().value(), ignored);
}

// Every reason the link serves nothing reaches one property of the model, with a change signal,
// and the property clears once the socket is served again.
TEST(LinkWiring, ServingFailuresReachTheModelWithTheirReason) {
    // HOME has to be set, since a string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    struct Case {
        const char* name;
        std::string dataHome;
        std::function<void(const std::string& folder)> prepare;  // the socket folder
        std::string reason;                                         // part of the failure
        std::function<void(const std::string& folder)> repair;      // nothing: stays failed
    };
    // A Unix socket address on Linux has room for 108 bytes of path, so 120 characters in one
    // folder name are already too many.
    const std::string longHome = home + "/" + std::string(120, 'd');
    const Case cases[] = {
        {"path too long", longHome, [](const std::string&) {}, "chemin du socket trop long",
         nullptr},
        {"symlinked folder", home + "/linked",
         [home](const std::string& folder) {
             std::filesystem::create_directories(home + "/elsewhere");
             // Only the parent is created, because create_symlink fails if something already
             // exists at the link's own path. The target is a real folder, so the link itself is
             // what gets refused.
             std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
             std::filesystem::create_symlink(home + "/elsewhere", folder);
         },
         "dossier du socket refusé", nullptr},
        {"folder of another user", home + "/foreign",
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             // Giving a folder to another user needs root, which is why the whole test is skipped
             // otherwise. The assertion leaves only this lambda, not the test.
             ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
         },
         "dossier du socket refusé", nullptr},
        {"a file at the socket path", home + "/occupied",
         [](const std::string& folder) {
             std::filesystem::create_directories(folder);
             // An ordinary file takes the name that the socket needs. The temporary stream closes
             // at the end of the statement, so the file is complete before the server starts.
             std::ofstream(folder + "/pro_ipc.sock") << "not a socket";
         },
         "n'est pas un socket",
         [](const std::string& folder) { std::filesystem::remove(folder + "/pro_ipc.sock"); }},
    };
    if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to be made";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        ManualExecutor main(clock);
        InMemoryUserDefaults defaults;
        InMemorySettings settings;
        WaveformViewModel model(WaveformViewModel::Services{main, defaults, {}, {}});
        std::vector<std::string> signalled;
        // Connected before the server starts, so that the first failure is caught too.
        QObject::connect(&model, &WaveformViewModel::pluginServingFailureChanged,
                         [&](const std::string& failure) { signalled.push_back(failure); });
        // The socket folder lies under this directory, so it is set and prepared before the server
        // starts. Each case has a directory of its own and cannot trip over what another left
        // behind.
        setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        c.prepare(c.dataHome + "/Quorvelle");

        IPCServer server(main, Scheduler::system(), HostClock::system(), settings);
        server.setModel(&model);
        server.start();
        const auto runUntil = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                clock.runDue();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return done();
        };
        EXPECT_TRUE(runUntil([&] { return !model.pluginServingFailure().empty(); }));
        EXPECT_NE(model.pluginServingFailure().find(c.reason), std::string::npos)
            << model.pluginServingFailure();
        // Stops here when nothing was signalled, because front() on an empty vector is undefined.
        ASSERT_FALSE(signalled.empty());
        EXPECT_EQ(signalled.front(), model.pluginServingFailure());
        if (c.repair) {
            c.repair(c.dataHome + "/Quorvelle");
            // The test only removes the obstacle and does not restart the server, so the failure
            // can clear only through the server's own retry.
            EXPECT_TRUE(runUntil([&] { return model.pluginServingFailure().empty(); }));
            EXPECT_EQ(signalled.back(), "") << "cleared with a signal";
        }
        // A set drops repeats, so equal sizes mean that no text was signalled twice. A repaired
        // case gives the reason and an empty text, two of each, while a repeated reason would give
        // one against two.
        EXPECT_EQ(std::set<std::string>(signalled.begin(), signalled.end()).size(),
                  signalled.size())
            << "a retry that fails alike signals nothing";
        server.setModel(nullptr);
        server.stop();
        // The variable belongs to the whole process and would otherwise reach later tests.
        unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace qv
