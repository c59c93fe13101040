#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/base/SocketFolder.h"
#include "plugin/core/JsonText.h"
#include "plugin/core/StateChunk.h"
#include "tests/hosting/HostedPlugin.h"
#include "tests/plugin/LinkTestServer.h"

// The built VST3 and LV2 bundles, loaded and driven through JUCE's plug-in hosting: what a host
// sees of the real wrappers.

namespace quorvelle::test {
namespace {

class HostingEnvironment : public testing::Environment {
public:
    void TearDown() override { hosting::shutdown(); }
};
[[maybe_unused]] testing::Environment* const kHostingEnvironment =
    testing::AddGlobalTestEnvironment(new HostingEnvironment);

std::unique_ptr<hosting::HostedPlugin> loadBundle(double rate = 48000.0, int block = 512) {
    std::string error;
    auto plugin = hosting::HostedPlugin::load(QV_VST3_BUNDLE, rate, block, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

TEST(HostedBundle, LoadsAsVst3Effect) {
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->name(), "Quorvelle");
    EXPECT_EQ(plugin->formatName(), "VST3");
}

TEST(HostedBundle, StateRoundTripThroughTheHost) {
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    // The component's state is the plug-in's chunk; the framework's wrapper adds a trailer of
    // its own behind it.
    auto startsWith = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& head) {
        return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
    };
    const std::vector<uint8_t> fresh = plugin->saveState();
    EXPECT_TRUE(startsWith(fresh, statechunk::write(SessionData{})));

    SessionData data;
    data.segments.push_back({3600.0, {0.25f, 0.5f, 0.75f}, 1});
    data.savedReels.push_back({"/movies/reel 1.mov", 3600.0, 95.5});
    BandSettings band;
    band.band = 2;
    band.label = "Dialogue";
    data.bands.push_back(band);
    data.hasTimecodeBox = true;
    data.tcOn = true;
    // An instance that the host gives no track name keeps a name of its own in its state: the
    // one saved replaces the one it took when it was made.
    data.instanceName = "Quorvelle 5";
    const std::vector<uint8_t> chunk = statechunk::write(data);
    plugin->loadState(chunk);
    const std::vector<uint8_t> saved = plugin->saveState();
    EXPECT_TRUE(startsWith(saved, chunk));
    EXPECT_EQ(statechunk::readBody(saved.data(), saved.size()).data, data);

    // A chunk of another kind comes back unchanged from a save.
    const std::vector<uint8_t> foreign = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', 0, 1};
    plugin->loadState(foreign);
    EXPECT_TRUE(startsWith(plugin->saveState(), foreign));

    // A second instance restores the session from what the host saved of the first.
    auto other = loadBundle();
    ASSERT_NE(other, nullptr);
    other->loadState(saved);
    const std::vector<uint8_t> restored = other->saveState();
    EXPECT_EQ(statechunk::readBody(restored.data(), restored.size()).data, data);
}

TEST(HostedBundle, SilentBlocksGetNoiseOnlyInRealTime) {
    auto plugin = loadBundle();
    ASSERT_NE(plugin, nullptr);
    const float live = plugin->process(4);
    EXPECT_GT(live, 0.0f);
    EXPECT_LT(live, 1e-6f);
    EXPECT_EQ(plugin->process(1, 0.5f), 0.5f);  // audio passes unchanged
    plugin->setNonRealtime(true);
    EXPECT_EQ(plugin->process(4), 0.0f);
    plugin->setNonRealtime(false);
    EXPECT_GT(plugin->process(1), 0.0f);
}

TEST(HostedBundle, PlayHeadReachesTheLinkAndTheRateIsAnnounced) {
    // Serving only once the bundle is loaded: the host's scan of the bundle makes a passing
    // instance of its own, whose connection would come first.
    auto plugin = loadBundle(48000.0, 480);
    ASSERT_NE(plugin, nullptr);
    const auto path = qv::socketfolder::socketPath("pro_ipc.sock");
    ASSERT_TRUE(path);
    LinkTestServer server(*path);
    ASSERT_TRUE(server.bound());
    plugin->setFrameRate(25, false);
    const int fd = server.accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server.send(fd, "{\"type\":\"welcome\"}\n"));

    plugin->setTransport(3600.0, true);
    bool sawRate = false;
    double lastTime = -1.0;
    bool sawPlaying = false;
    for (int round = 0; round < 100 && !(sawRate && sawPlaying && lastTime > 3600.2); ++round) {
        plugin->process(2);
        hosting::pumpMessages(10);
        while (auto line = server.readLine(fd, std::chrono::milliseconds(20))) {
            const std::string type = jsonExtractString(*line, "type");
            if (type == "session_rate") {
                EXPECT_EQ(*line, R"({"type":"session_rate","base":25,"drop":0,"pull":0})");
                sawRate = true;
            } else if (type == "pos") {
                lastTime = jsonExtractNumber(*line, "time", -1.0);
                sawPlaying = sawPlaying || jsonExtractBool(*line, "playing", false);
            }
        }
    }
    EXPECT_TRUE(sawRate);
    EXPECT_TRUE(sawPlaying);
    EXPECT_GT(lastTime, 3600.2);
    EXPECT_LT(lastTime, plugin->transportSeconds() + 0.001);
}

std::unique_ptr<hosting::HostedPlugin> loadLv2Bundle() {
    std::string error;
    auto plugin = hosting::HostedPlugin::loadLv2(QV_LV2_BUNDLE_FOLDER, QV_LV2_URI, 48000.0, 512,
                                                 error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// Accepts the instances' new connections and welcomes them, then reads their "hello" lines for
// up to `seconds`, running the host's message loop meanwhile; the tracks they named, in order.
// Stops once one is announced, or once `until` is. (Loading a bundle can make a passing instance
// whose connection closes unanswered: it names nothing.)
std::vector<std::string> announcedTracks(LinkTestServer& server, double seconds,
                                         const std::string& until = {}) {
    std::vector<std::string> tracks;
    std::vector<int> fds;
    const auto done = [&] {
        return !tracks.empty() && (until.empty() || tracks.back() == until);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
        const int fd = server.accept(std::chrono::milliseconds(10));
        if (fd >= 0 && server.send(fd, "{\"type\":\"welcome\"}\n")) fds.push_back(fd);
        hosting::pumpMessages(10);
        for (const int open : fds) {
            while (auto line = server.readLine(open, std::chrono::milliseconds(5))) {
                if (jsonExtractString(*line, "type") == "hello") {
                    tracks.push_back(jsonExtractString(*line, "track"));
                }
            }
        }
    }
    return tracks;
}

// JUCE's LV2 wrapper never gives the plug-in a track name: each instance announces a name of its
// own, and the session's saved state brings the same name back when it is opened again.
TEST(HostedLv2Bundle, AnnouncesANameOfItsOwnThatTheSavedStateKeeps) {
    auto first = loadLv2Bundle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->formatName(), "LV2");
    const auto path = qv::socketfolder::socketPath("pro_ipc.sock");
    ASSERT_TRUE(path);
    LinkTestServer server(*path);
    ASSERT_TRUE(server.bound());
    const std::vector<std::string> firstTracks = announcedTracks(server, 5.0);
    ASSERT_EQ(firstTracks.size(), 1u);
    EXPECT_EQ(firstTracks[0].rfind("Quorvelle ", 0), 0u) << firstTracks[0];

    auto second = loadLv2Bundle();
    ASSERT_NE(second, nullptr);
    const std::vector<std::string> secondTracks = announcedTracks(server, 5.0);
    ASSERT_EQ(secondTracks.size(), 1u);
    EXPECT_EQ(secondTracks[0].rfind("Quorvelle ", 0), 0u) << secondTracks[0];
    EXPECT_NE(secondTracks[0], firstTracks[0]);

    // The session is saved and closed, then opened again with only the second track: a fresh
    // instance would take the first free name, the restored one announces the name it had.
    const std::vector<uint8_t> saved = second->hostState();
    second.reset();
    first.reset();
    auto reopened = loadLv2Bundle();
    ASSERT_NE(reopened, nullptr);
    reopened->restoreHostState(saved);
    const std::vector<std::string> reopenedTracks =
        announcedTracks(server, 5.0, secondTracks[0]);
    ASSERT_FALSE(reopenedTracks.empty());
    EXPECT_EQ(reopenedTracks.back(), secondTracks[0]);
}

}  // namespace
}  // namespace quorvelle::test
