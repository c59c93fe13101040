#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/SocketFolder.h"
#include "plugin/core/JsonText.h"
#include "plugin/core/StateChunk.h"
#include "tests/hosting/HostedPlugin.h"
#include "tests/plugin/LinkTestServer.h"

// The built VST3 bundle, loaded and driven through JUCE's plug-in hosting: what a host sees of
// the real wrapper.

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

}  // namespace
}  // namespace quorvelle::test
