#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/link/PluginLines.h"
#include "app/link/PluginMessage.h"
#include "engine/base/InstanceNameRule.h"
#include "engine/base/PluginLine.h"
#include "plugin/core/IPCClient.h"
#include "plugin/core/LinkConversation.h"
#include "plugin/core/SessionState.h"
#include "plugin/core/TransportTracker.h"

// Both ends of the link in one process: every line the application writes is handled by the
// plug-in's readers, and every line the plug-in writes (its replay included) is read by the
// application's readers, with the values compared on arrival.

namespace {

using quorvelle::LinkConversation;
using quorvelle::SessionData;

class RecordingLink final : public quorvelle::LinkOutbound {
public:
    void updatePosition(double, bool, double, double, int, bool) override {}
    void sendRaw(const std::string& line) override { lines.push_back(line); }
    bool sendCommand(const std::string& line) override {
        lines.push_back(line);
        return true;
    }
    bool isConnected() const override { return true; }
    void setTrackName(const std::string&) override {}

    std::vector<std::string> take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// The plug-in's conversation, its message thread run by hand.
class Plugin {
public:
    Plugin() : tracker(link), conversation(link, tracker, session, hooks()) {}

    void receive(const std::string& line) {
        conversation.handleMessage(line);
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    SessionData data() const {
        return session.withData([](const SessionData& d) { return d; });
    }
    // What a connection that has just become established is sent.
    std::vector<std::string> replay() {
        link.take();
        conversation.connectionEstablished();
        conversation.timerTick();
        return link.take();
    }

    RecordingLink link;
    quorvelle::TransportTracker tracker;
    quorvelle::SessionState session;
    LinkConversation conversation;
    std::deque<std::function<void()>> posted;

private:
    LinkConversation::Hooks hooks() {
        LinkConversation::Hooks h;
        h.postToMessageThread = [this](std::function<void()> task) {
            posted.push_back(std::move(task));
        };
        h.tellHost = [] {};
        h.sessionChanged = [this] { session.noteChanged(); };
        h.nowNs = [] { return int64_t{5'000'000'000}; };
        return h;
    }
};

// The application's reading of a plug-in line as the given message type.
template <typename Message>
Message readAs(const std::string& line) {
    const auto message = qv::readPluginMessage(line);
    EXPECT_TRUE(message.has_value()) << "refused: " << line;
    if (!message) return {};
    const auto* typed = std::get_if<Message>(&*message);
    EXPECT_NE(typed, nullptr) << "read as another type: " << line;
    return typed != nullptr ? *typed : Message{};
}

// The one line of the replay with this type.
std::string lineOfType(const std::vector<std::string>& lines, const std::string& type) {
    std::string found;
    for (const std::string& line : lines) {
        if (line.find("{\"type\":\"" + type + "\"") == 0) {
            EXPECT_TRUE(found.empty()) << "two " << type << " lines";
            found = line;
        }
    }
    EXPECT_FALSE(found.empty()) << "no " << type << " line in the replay";
    return found;
}

TEST(LinkContract, ViewStateGoesToThePluginAndComesBackUnchanged) {
    Plugin plugin;
    const auto line = qv::pluginlines::setViewState(-120.0, 80.5, 1280.0, 720.0, true);
    ASSERT_TRUE(line);
    plugin.receive(*line);
    const SessionData data = plugin.data();
    ASSERT_TRUE(data.hasView);
    EXPECT_EQ(data.viewX, -120.0f);
    EXPECT_EQ(data.viewY, 80.5f);
    EXPECT_TRUE(data.viewPinned);

    const auto view = readAs<qv::ViewStateMessage>(lineOfType(plugin.replay(), "view_state"));
    EXPECT_EQ(view.x, -120.0);
    EXPECT_EQ(view.y, 80.5);
    EXPECT_EQ(view.w, 1280.0);
    EXPECT_EQ(view.h, 720.0);
    EXPECT_TRUE(view.pinned);
}

TEST(LinkContract, TimecodeBoxGoesToThePluginAndComesBackUnchanged) {
    Plugin plugin;
    const auto line = qv::pluginlines::setTcSettings(true, 0.25, 0.875, 0.0625, 0.5);
    ASSERT_TRUE(line);
    plugin.receive(*line);
    ASSERT_TRUE(plugin.data().hasTimecodeBox);

    const auto tc = readAs<qv::TcSettingsMessage>(lineOfType(plugin.replay(), "tc_settings"));
    EXPECT_TRUE(tc.on);
    EXPECT_EQ(tc.x, 0.25);
    EXPECT_EQ(tc.y, 0.875);
    EXPECT_EQ(tc.size, 0.0625);
    EXPECT_EQ(tc.bg, 0.5);
}

TEST(LinkContract, BandLooksGoToThePluginAndComeBackUnchanged) {
    struct Case {
        const char* name;
        qv::SessionBandSettings band;
    };
    const Case cases[] = {
        {"band 1, plain text", {1, "Dialogue", 0.25, 0.5, 0.75, 1.0, 0.1, 0.8, 2.0, "Bus 1-2", true}},
        {"band 2, text to escape, folded",
         {2, "Fx \"hard\"\\\tA\xc3\xa9", 0.0, 1.0, 0.125, 0.5, 0.35, 0.25, 0.5, "Aux\n7", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin plugin;
        plugin.conversation.setTrackName("Dialog 1");
        const auto line = qv::pluginlines::setBandSettings(c.band, true);
        ASSERT_TRUE(line);
        plugin.receive(*line);
        ASSERT_EQ(plugin.data().bands.size(), 1u);

        const auto back =
            readAs<qv::BandSettingsMessage>(lineOfType(plugin.replay(), "band_settings"));
        EXPECT_EQ(back.settings, c.band);
    }
}

TEST(LinkContract, ReelsGoToThePluginAndComeBackUnchanged) {
    const std::vector<qv::SavedReelEntry> reels = {
        {"/films/reel 1.mov", 3600.0, 1234.5},
        {"/films/r\xc3\xa9" "el \"2\"\\x.mov", 4834.25, 0.125},
    };
    Plugin plugin;
    const auto line = qv::pluginlines::reelsChanged(reels);
    ASSERT_TRUE(line);
    plugin.receive(*line);
    ASSERT_EQ(plugin.data().savedReels.size(), reels.size());

    const auto back =
        readAs<qv::RestoreReelsMessage>(lineOfType(plugin.replay(), "restore_reels"));
    ASSERT_TRUE(back.reels);
    EXPECT_EQ(*back.reels, reels);
}

TEST(LinkContract, WaveformsGoToThePluginAndComeBackAsCacheLines) {
    const std::vector<float> samples = {0.0f, 0.5f, 0.25f, 1.0f, 0.0625f};
    Plugin plugin;
    const auto line = qv::pluginlines::storeWaveform(2, 12.5, samples);
    ASSERT_TRUE(line);
    plugin.receive(*line);
    ASSERT_EQ(plugin.data().segments.size(), 1u);
    EXPECT_EQ(plugin.conversation.learnState(), LinkConversation::learnReady);

    const auto replay = plugin.replay();
    EXPECT_EQ(readAs<qv::PluginStateMessage>(lineOfType(replay, "state")).state, "ready");
    const auto cache = qv::parseCacheMessage(lineOfType(replay, "cache"));
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->samples, samples);
    EXPECT_EQ(cache->startSeconds, 12.5);
    EXPECT_EQ(cache->rate, 100.0);
    EXPECT_EQ(cache->band, 2);
}

// The learn conversation: the plug-in's requests read by the application, the application's
// answers moving the plug-in's learn state.
TEST(LinkContract, ARenameReachesTheInstanceThatNamedItself) {
    Plugin plugin;
    plugin.conversation.timerTick();
    const std::string own = plugin.conversation.trackName();
    ASSERT_TRUE(own.starts_with("Quorvelle ")) << own;
    const std::string name = "Dia \"A\"\\ \xc3\xa9t\xc3\xa9";
    plugin.receive(qv::pluginlines::renameInstance(own, name));
    EXPECT_EQ(plugin.conversation.trackName(), name);
    EXPECT_EQ(plugin.data().instanceName, name);
}

// The console checks a name with the rule the plug-in applies (engine/base/InstanceNameRule.h):
// an instance takes exactly the names the rule accepts, so the console never sends one that the
// instance drops without a word.
TEST(LinkContract, AnInstanceTakesExactlyTheNamesTheConsolesRuleAccepts) {
    const std::string names[] = {
        "Dialogue",
        "  Music stem ",
        std::string(64, 'a'),
        std::string(65, 'a'),
        "\xE5\xAF\xBE\xE8\xA9\xB1",          // Japanese
        "\xD8\xAD\xD9\x88\xD8\xA7\xD8\xB1",  // Arabic, right to left
        "\xE2\x80\xAE"
        "eugolaiD",              // right-to-left override
        "Dia\xE2\x80\x8Blogue",  // zero width space
        "\xC2\xA0\xE2\x80\x8D",  // no-break space and joiner only
        "Dia\nlogue",
        "Dia\xC2\x85logue",
        "Dia\xE2\x80\xA8logue",
        "   ",
        // 64 two-byte characters: 128 bytes, within the rule's 64 characters
        [] {
            std::string text;
            for (int i = 0; i < 64; ++i) text += "\xC3\xA9";
            return text;
        }(),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Plugin plugin;
        plugin.conversation.timerTick();
        const std::string own = plugin.conversation.trackName();
        plugin.receive(qv::pluginlines::renameInstance(own, name));
        const std::string trimmed(qv::instancename::trimmed(name));
        const bool accepted =
            qv::instancename::judge(trimmed) == qv::instancename::Verdict::accepted;
        EXPECT_EQ(plugin.conversation.trackName(), accepted ? trimmed : own);
    }
}

TEST(LinkContract, LearnRequestsAndAnswers) {
    Plugin plugin;
    plugin.conversation.startRemoteLearn(1.5, 9.25);
    auto lines = plugin.link.take();
    EXPECT_EQ(readAs<qv::PluginStateMessage>(lineOfType(lines, "state")).state, "scanning");
    readAs<qv::LearnOfflineMessage>(lineOfType(lines, "learn_offline"));

    plugin.receive(qv::pluginlines::offlineDone());
    EXPECT_EQ(plugin.conversation.learnState(), LinkConversation::learnIdle);
    EXPECT_EQ(readAs<qv::PluginStateMessage>(lineOfType(plugin.link.take(), "state")).state,
              "idle");

    plugin.receive(qv::pluginlines::learnStarted());
    EXPECT_EQ(plugin.conversation.learnState(), LinkConversation::learnScanning);
    plugin.link.take();
    plugin.conversation.stopLearn();
    lines = plugin.link.take();
    readAs<qv::LearnCancelMessage>(lineOfType(lines, "learn_cancel"));

    plugin.conversation.startSelectionLearn();
    plugin.link.take();
    plugin.receive(qv::pluginlines::offlineError("No selection in the session"));
    EXPECT_EQ(plugin.conversation.learnState(), LinkConversation::learnIdle);
    EXPECT_EQ(plugin.conversation.recentSelectionLearnError(6000),
              LinkConversation::kSelectionErrorText);

    const auto samples = std::vector<float>{0.5f};
    plugin.receive(*qv::pluginlines::storeWaveform(1, 0.0, samples));
    plugin.link.take();
    plugin.receive(*qv::PluginLine("clear_waveform").text());
    EXPECT_TRUE(plugin.data().segments.empty());
    readAs<qv::WaveformClearedMessage>(lineOfType(plugin.link.take(), "waveform_cleared"));
}

// The session rate that a plug-in announces on its first tick after one block with `head`'s
// rate, as the application reads it.
qv::SessionRateMessage announcedRate(quorvelle::PlayHeadState head) {
    Plugin plugin;
    head.hasTimeSeconds = true;
    head.hasFrameRate = true;
    plugin.tracker.setSampleRate(48000.0);
    plugin.tracker.process(head, 480, 1'000'000'000);
    return readAs<qv::SessionRateMessage>(lineOfType(plugin.replay(), "session_rate"));
}

TEST(LinkContract, PluginReportsReadByTheApplication) {
    const auto pos = readAs<qv::PosReport>(
        quorvelle::IPCClient::buildPositionMessage(3600.125, true, 3598.5, 0.5, -1, true, -1, -1));
    ASSERT_TRUE(pos.time);
    EXPECT_EQ(*pos.time, 3600.125);
    EXPECT_TRUE(pos.playing);
    EXPECT_EQ(pos.editOrigin, 3598.5);
    EXPECT_EQ(pos.rate, 0.5);
    EXPECT_EQ(pos.wind, -1);
    EXPECT_TRUE(pos.looping);
    EXPECT_FALSE(pos.refused);

    quorvelle::IPCClient client(std::vector<std::string>{});
    client.setTrackName("Dialog \"A\"\xc3\xa9");
    EXPECT_EQ(readAs<qv::HelloMessage>(client.helloMessage()).track, "Dialog \"A\"\xc3\xa9");
    EXPECT_EQ(readAs<qv::HelloMessage>(client.helloMessage()).host, std::nullopt);
    client.setHostName("Bitwig Studio");
    const qv::HelloMessage named = readAs<qv::HelloMessage>(client.helloMessage());
    EXPECT_EQ(named.track, "Dialog \"A\"\xc3\xa9");
    EXPECT_EQ(named.host, "Bitwig Studio");

    // The session rate of a 29.97 drop-frame host, announced on the first tick.
    quorvelle::PlayHeadState head;
    head.frameRateBase = 30;
    head.dropFrame = true;
    head.pullDown = true;
    const auto rate = announcedRate(head);
    EXPECT_EQ(rate.base, 30);
    EXPECT_TRUE(rate.drop);
    EXPECT_TRUE(rate.pullDown);
}

// A host that never reports pull-down: the plug-in says so, and the application reads a session
// that is not pulled down as far as anyone knows.
TEST(LinkContract, APullDownTheHostNeverReportsIsReadAsUnknown) {
    quorvelle::PlayHeadState head;
    head.frameRateBase = 24;
    head.pullDownUnknown = true;
    const auto rate = announcedRate(head);
    EXPECT_EQ(rate.base, 24);
    EXPECT_FALSE(rate.drop);
    EXPECT_FALSE(rate.pullDown);
    EXPECT_TRUE(rate.pullDownUnknown);
}

// What the second front end and the stop trace get is read, and left, as types the
// application does not handle.
TEST(LinkContract, LinesForOtherReadersAreReadAsUnhandled) {
    Plugin plugin;
    plugin.receive(R"({"type":"set_lite_settings","r":0.5,"look":12})");
    ASSERT_TRUE(plugin.data().hasLiteSettings);
    EXPECT_EQ(readAs<qv::UnhandledMessage>(lineOfType(plugin.replay(), "lite_settings")).type,
              "lite_settings");
}

}  // namespace
