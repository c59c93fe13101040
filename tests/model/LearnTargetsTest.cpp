// Which plug-in track each band learns from, the include switches and the duration text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/FollowFixture.h"

namespace qv::test {
namespace {

using BandTrack = WaveformViewModel::BandTrack;
using Instance = WaveformViewModel::PluginInstance;

// The pairing depends on two inputs: the announced plug-in instances and the source each band has
// stored. These helpers set the first and read back the messages sent when the second changes.
class LearnTargets : public FollowFixture {
protected:
    // Ids count up from 10 and the last value from 1000, so no two instances tie: {"A", "B"} gives
    // A with 10 and 1000, then B with 11 and 1001.
    void announce(const std::vector<std::string>& tracks) {
        std::vector<Instance> instances;
        int64_t at = 1000;
        for (const std::string& track : tracks)
            instances.push_back(Instance{int32_t(instances.size()) + 10, track, at++});
        WaveformViewModelTestAccess::setPluginInstances(*model, instances);
    }
    // Keeps the order of sending, so index 0 is the earliest message. A test that reads this calls
    // captureLines() first.
    std::vector<std::string> bandSettingsSent() const {
        std::vector<std::string> found;
        for (const std::string& line : sentLines)
            if (line.starts_with(R"({"type":"set_band_settings")")) found.push_back(line);
        return found;
    }
};

// One model runs through all the cases, so each case sets both sources and the announced tracks
// anew and nothing carries over.
TEST_F(LearnTargets, PairingTable) {
    struct Case {
        const char* name;
        std::vector<std::string> tracks;
        std::string source1, source2;
        std::vector<BandTrack> pairs;
        std::vector<std::string> ignored;
    };
    // A band whose source is announced is served first, then free tracks fill the gaps in order.
    // With A and B announced and both sources "A", band 1 takes A and band 2 falls to B. With only
    // A, named by band 2, band 1 gets nothing.
    const Case cases[] = {
        {"nothing announced", {}, "", "", {}, {}},
        {"only empty names", {"", ""}, "A", "", {}, {}},
        {"one track, no sources", {"A"}, "", "", {{1, "A"}}, {}},
        {"band 2 keeps its source", {"A"}, "", "A", {{2, "A"}}, {}},
        {"both name the same track", {"A", "B"}, "A", "A", {{1, "A"}, {2, "B"}}, {}},
        {"three tracks", {"A", "B", "C"}, "", "", {{1, "A"}, {2, "B"}}, {"C"}},
        {"a repeat counts once", {"A", "A", "B"}, "", "", {{1, "A"}, {2, "B"}}, {}},
        {"sources swap the order", {"A", "B"}, "B", "A", {{1, "B"}, {2, "A"}}, {}},
        {"unannounced source ignored", {"A", "B"}, "Z", "B", {{1, "A"}, {2, "B"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setBand1Source(c.source1);
        model->setBand2Source(c.source2);
        announce(c.tracks);
        // The previews run before currentLearnTargets, which can store new sources in the model,
        // so they see the sources of the case itself.
        EXPECT_EQ(model->currentLearnTargetsPreview(false), c.pairs);
        EXPECT_EQ(model->currentLearnTargetsPreview(true), c.pairs);
        EXPECT_EQ(model->ignoredPluginTracks(), c.ignored);
        // Both include switches are still on here, so the previews agree for either argument and
        // no band counts as excluded.
        EXPECT_TRUE(model->bandsExcludedFromLearn().empty());
        EXPECT_EQ(model->currentLearnTargets(false), c.pairs);
    }
}

TEST_F(LearnTargets, OnlyTheLearnPairingRecordsNewSourcesAndTellsTheSession) {
    captureLines();
    // "Gone" is never announced, so band 1 has to fall back to A. The stored name shows whether
    // that fallback was written back.
    model->setBand1Source("Gone");
    announce({"A", "B"});
    for (int i = 0; i < 3; ++i) model->currentLearnTargetsPreview(true);
    EXPECT_EQ(model->band1Source(), "Gone");
    EXPECT_EQ(model->band2Source(), "");
    EXPECT_TRUE(bandSettingsSent().empty());

    EXPECT_EQ(model->currentLearnTargets(true), (std::vector<BandTrack>{{1, "A"}, {2, "B"}}));
    EXPECT_EQ(model->band1Source(), "A");
    EXPECT_EQ(model->band2Source(), "B");
    // An assertion that ends the test, because the next lines index both messages.
    ASSERT_EQ(bandSettingsSent().size(), 2u);
    EXPECT_NE(bandSettingsSent()[0].find(R"("band":1)"), std::string::npos);
    EXPECT_NE(bandSettingsSent()[1].find(R"("band":2)"), std::string::npos);

    // Recorded sources that are announced are kept: nothing new to tell.
    sentLines.clear();
    model->currentLearnTargets(true);
    EXPECT_TRUE(bandSettingsSent().empty());
}

TEST_F(LearnTargets, IncludeSwitchesFilterTheLearnAndListTheExcludedBands) {
    announce({"A", "B"});
    model->setWaveform2InLearn(false);
    EXPECT_EQ(model->currentLearnTargets(true), (std::vector<BandTrack>{{1, "A"}}));
    EXPECT_EQ(model->currentLearnTargetsPreview(true), (std::vector<BandTrack>{{1, "A"}}));
    EXPECT_EQ(model->bandsExcludedFromLearn(), (std::vector<BandTrack>{{2, "B"}}));
    // With false the switches are ignored, so the pair of band 2 comes back although it is
    // switched off.
    EXPECT_EQ(model->currentLearnTargets(false),
              (std::vector<BandTrack>{{1, "A"}, {2, "B"}}));

    model->setWaveform1InLearn(false);
    EXPECT_TRUE(model->currentLearnTargets(true).empty());
    EXPECT_EQ(model->bandsExcludedFromLearn(), (std::vector<BandTrack>{{1, "A"}, {2, "B"}}));
    EXPECT_FALSE(model->bandIncludedInLearn(1));

    // The switches persist.
    EXPECT_EQ(defaults.storedBool(QStringLiteral("waveform1InLearn")), false);
    EXPECT_EQ(defaults.storedBool(QStringLiteral("waveform2InLearn")), false);
    // The model is built again on the same defaults, so the two values checked next come from
    // storage and not from the earlier object.
    build();
    EXPECT_FALSE(model->waveform1InLearn());
    EXPECT_FALSE(model->waveform2InLearn());
}

// Seconds are rounded before they are split into minutes: 59.5 becomes 60 and reads "1 min 00 s",
// not "60 s". Seconds are padded to two digits only after a minute part, and minutes do not roll
// over into hours.
TEST(LearnDuration, Texts) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0 s"},         {0.4, "0 s"},         {59.0, "59 s"},
        {59.4, "59 s"},       {59.5, "1 min 00 s"}, {60.0, "1 min 00 s"},
        {61.0, "1 min 01 s"}, {125.0, "2 min 05 s"}, {3600.0, "60 min 00 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(WaveformViewModel::formatLearnDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace qv::test
