#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/LinkTestServer.h"
#include "tests/support/AppProcess.h"

// Ardour's headless session tool runs as ".../ardour7/luasession", a program JUCE does not know:
// the built VST3 and LV2 bundles, each on a track of a session there, still name Ardour in their
// hello (the VST3 from the host's own name, the LV2 from the tool's folder). The application's
// end of the socket is the test's. Skipped where Ardour is not installed.

namespace qv::test {
namespace hostname_in_hello {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sessionScript(const std::string& session, const std::string& done) {
    return "AudioEngine:set_backend('None (Dummy)', '', '')\n"
           "AudioEngine:set_sample_rate(48000)\n"
           "AudioEngine:set_buffer_size(512)\n"
           "if AudioEngine:start(false) ~= 0 then print('failed engine'); os.exit(3) end\n"
           "if not create_session('" + session + "', 'names', 48000) then os.exit(3) end\n"
           "local tracks = Session:new_audio_track(1, 2, nil, 2, 'Audio', "
           "ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)\n"
           "local vst3 = ARDOUR.LuaAPI.new_plugin(Session, 'Quorvelle', ARDOUR.PluginType.VST3, "
           "'')\n"
           "local lv2 = ARDOUR.LuaAPI.new_plugin(Session, '" QV_LV2_URI "', "
           "ARDOUR.PluginType.LV2, '')\n"
           "if vst3:isnil() or lv2:isnil() then print('failed plugin'); os.exit(3) end\n"
           "tracks:front():add_processor_by_index(vst3, 0, nil, true)\n"
           "tracks:back():add_processor_by_index(lv2, 0, nil, true)\n"
           "local waited = 0\n"
           "while waited < 90 and not ARDOUR.LuaAPI.file_test('" + done +
           "', ARDOUR.LuaAPI.FileTest.Exists) do\n"
           "  ARDOUR.LuaAPI.usleep(100000); waited = waited + 0.1\n"
           "end\n"
           "close_session()\n";
}

TEST(RealHostName, BothBundlesNameArdourInTheirHello) {
    const char* lua = "ardour7-lua";
    const std::string libraries = "/usr/lib/ardour7";
    if (!onPath(lua)) GTEST_SKIP() << "Ardour is not installed (" << lua << " is not on PATH)";
    if (!fs::exists(libraries + "/ardour-vst3-scanner"))
        GTEST_SKIP() << "Ardour's VST3 scanner is missing";
    char dir[] = "/tmp/qv-host-name.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;

    std::map<std::string, std::string> env = appHomeEnvironment(base);
    fs::create_directories(base + "/config/ardour7");
    std::ofstream(base + "/config/ardour7/config")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
        << "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n";
    env["VST3_PATH"] = fs::path(QV_VST3_BUNDLE).parent_path().string();
    env["LV2_PATH"] = fs::path(QV_LV2_BUNDLE).parent_path().string();
    {
        std::map<std::string, std::string> scan = env;
        scan["LD_LIBRARY_PATH"] = libraries;
        auto scanner = spawnChild({libraries + "/ardour-vst3-scanner", "-q", "-f", QV_VST3_BUNDLE},
                                  {scan, false, base + "/vst3-scan.log"});
        ASSERT_TRUE(scanner.has_value());
        for (auto until = std::chrono::steady_clock::now() + 60s;
             scanner->alive() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(100ms);
        scanner->stop();
    }

    quorvelle::test::LinkTestServer app(env.at("XDG_DATA_HOME") + "/Quorvelle/pro_ipc.sock");
    ASSERT_TRUE(app.bound());
    const std::string done = base + "/done";
    std::ofstream(base + "/names.lua") << sessionScript(base + "/session", done);
    auto ardour = spawnChild({lua, base + "/names.lua"}, {env, false, base + "/ardour.log"});
    ASSERT_TRUE(ardour.has_value());

    // Each instance's latest hello, by connection: a name learned late sends the hello again.
    std::map<int, std::string> hellos;
    const auto named = [&] {
        size_t count = 0;
        for (const auto& [fd, hello] : hellos)
            if (hello.find(R"("host":"Ardour")") != std::string::npos) ++count;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (named() < 2 && std::chrono::steady_clock::now() < deadline && ardour->alive()) {
        const int fd = app.accept(200ms);
        if (fd >= 0) {
            app.send(fd, "{\"type\":\"welcome\"}\n");
            hellos[fd];
        }
        // Only what has come: an instance streams its position every few tens of milliseconds,
        // and a read that waited for more would never get back to the next connection.
        for (auto& [connection, hello] : hellos) {
            while (const std::optional<std::string> line = app.readLine(connection, 5ms))
                if (line->find(R"("type":"hello")") != std::string::npos) hello = *line;
        }
    }
    std::ofstream(done) << "\n";
    std::string seen;
    for (const auto& [fd, hello] : hellos) seen += hello + "\n";
    EXPECT_EQ(named(), 2u) << "hellos:\n" << seen << "(Ardour's log: " << base << "/ardour.log)";
    for (auto until = std::chrono::steady_clock::now() + 20s;
         ardour->alive() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    ardour->stop();
    if (!::testing::Test::HasFailure()) {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
}

}  // namespace hostname_in_hello
}  // namespace qv::test
