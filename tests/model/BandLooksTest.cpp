#include <gtest/gtest.h>

#include <QVariantList>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/model/WaveformDataStore.h"
#include "tests/model/ModelFixture.h"

namespace qv::test {
namespace {

using Model = WaveformViewModel;

SessionBandSettings sessionLook(int band) {
    SessionBandSettings s;
    s.band = band;
    s.label = "Dialog";
    s.r = 0.1;
    s.g = 0.2;
    s.b = 0.3;
    s.a = 0.9;
    s.height = 0.2;
    s.verticalPosition = 0.5;
    s.gain = 2.0;
    s.source = "DX Bus";
    s.expanded = false;
    return s;
}

TEST_F(ModelFixture, BandSettingsLineHasItsExactText) {
    Model& m = build();
    captureLines();
    m.setWaveform1Name("Voix \"off\"\tété\\");
    m.setBand1Source("Bus\n1");
    m.setManualGain(2.0);
    sentLines.clear();
    m.pushBandSettingsToSession(1);
    m.pushBandSettingsToSession(3);
    ASSERT_EQ(sentLines.size(), 2u);
    EXPECT_EQ(sentLines[0],
              "{\"type\":\"set_band_settings\",\"band\":1,\"look\":true,\"expanded\":true,"
              "\"label\":\"Voix \\\"off\\\"\\tété\\\\\",\"r\":0.255,\"g\":0.412,\"b\":0.882,"
              "\"a\":1.0,\"height\":0.082,\"vpos\":0.867,\"gain\":2.0,\"source\":\"Bus\\n1\"}");
    EXPECT_EQ(sentLines[1],
              "{\"type\":\"set_band_settings\",\"band\":3,\"look\":true,\"expanded\":false,"
              "\"label\":\"Waveform 2\",\"r\":0.753,\"g\":0.0,\"b\":0.884,\"a\":1.0,"
              "\"height\":0.05,\"vpos\":0.95,\"gain\":1.4,\"source\":\"\"}")
        << "any band but 1 sends band 2's look under its own number";

    m.sendToPlugin = nullptr;
    m.pushBandSettingsToSession(1);  // no link: nothing to send to, nothing breaks
}

TEST_F(ModelFixture, ASessionLookIsAppliedClampedAndNonFiniteValuesAreIgnored) {
    Model& m = build();
    auto s = sessionLook(2);
    s.height = 3.0;
    s.verticalPosition = NAN;
    s.gain = 0.01;
    s.r = -1.0;
    s.a = INFINITY;
    m.applySessionBandSettings(s);
    EXPECT_EQ(m.waveform2Name(), "Dialog");
    EXPECT_EQ(m.band2Source(), "DX Bus");
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{1}));
    EXPECT_EQ(m.waveform2Color(), (SrgbColor{0.0, 0.2, 0.3, 1.0}));
    EXPECT_EQ(m.waveform2Height(), 0.5);
    EXPECT_EQ(m.waveform2VerticalPosition(), 0.95);
    EXPECT_EQ(m.waveform2Gain(), 0.25);

    m.applySessionBandSettings(sessionLook(1));
    EXPECT_EQ(m.waveform1Name(), "Dialog");
    EXPECT_EQ(m.waveformColor(), (SrgbColor{0.1, 0.2, 0.3, 0.9}));
    EXPECT_EQ(m.waveformHeight(), 0.2);
    EXPECT_EQ(m.waveformVerticalPosition(), 0.5);
    EXPECT_EQ(m.manualGain(), 2.0);
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{}));
}

TEST_F(ModelFixture, WithoutLookImportOrWhileEditingOnlyPartsOfTheSessionLookApply) {
    Model& m = build();
    m.waveformNameEditingSlot = 1;
    m.applySessionBandSettings(sessionLook(1));
    EXPECT_EQ(m.waveform1Name(), "Waveform 1") << "the user is editing this name";
    EXPECT_EQ(m.band1Source(), "DX Bus");
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{2}));

    m.setImportSessionWaveformLook(false);
    m.applySessionBandSettings(sessionLook(2));
    EXPECT_EQ(m.waveform2Name(), "Dialog");
    EXPECT_EQ(m.band2Source(), "DX Bus");
    EXPECT_EQ(m.waveform2Color(), Model::BandDefaults::color2());
    EXPECT_EQ(m.waveform2Height(), 0.05);
    EXPECT_EQ(m.waveform2Gain(), 1.4);
}

TEST_F(ModelFixture, TogglingACardSavesTheSetOrTellsTheSession) {
    Model& m = build();
    captureLines();
    m.toggleWaveformExpanded(2);
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{1}));
    EXPECT_EQ(defaults.object("expandedWaveforms"), QVariant(QVariantList{1}));
    m.toggleWaveformExpanded(2);
    EXPECT_EQ(defaults.object("expandedWaveforms"), QVariant(QVariantList{1, 2}));

    m.registerPluginTrack("Audio 1");  // a session is open from here on
    sentLines.clear();
    m.toggleWaveformExpanded(1);
    EXPECT_EQ(defaults.object("expandedWaveforms"), QVariant(QVariantList{1, 2}));
    ASSERT_FALSE(sentLines.empty());
    EXPECT_NE(sentLines.back().find("\"band\":1,\"look\":true,\"expanded\":false"),
              std::string::npos);
}

TEST_F(ModelFixture, SwappingExchangesSamplesFlagsAndSourcesAndTwiceRestores) {
    Model& m = build();
    captureLines();
    m.loadPluginCache(std::vector<float>(100, 0.2f), 50.0, 0.0, 1);
    m.setBand1Source("DX");
    const auto band1 = m.allSamples();
    const double gain1 = m.cacheAutoGain();
    const double gain2 = m.cacheAutoGain2();
    sentLines.clear();

    m.swapBandAssignments();
    EXPECT_EQ(m.dataSource(), Model::DataSource::simulation)
        << "band 1 now holds the simulated curve";
    EXPECT_TRUE(m.waveform2HasData());
    EXPECT_EQ(m.band1Source(), "");
    EXPECT_EQ(m.band2Source(), "DX");
    EXPECT_EQ(m.cacheAutoGain2(), gain1);
    const auto store1 = m.waveformStore()->state();
    const auto store2 = m.waveformStore2()->state();
    EXPECT_FALSE(store1.isPlugin);
    EXPECT_EQ(store1.rate, 100.0);
    EXPECT_TRUE(store2.isPlugin);
    EXPECT_EQ(store2.rate, 50.0);
    EXPECT_EQ(*store2.samples, band1);
    EXPECT_DOUBLE_EQ(store2.gain, m.waveform2Gain() * gain1);
    ASSERT_EQ(sentLines.size(), 2u);
    EXPECT_NE(sentLines[0].find("\"band\":1"), std::string::npos);
    EXPECT_NE(sentLines[1].find("\"band\":2"), std::string::npos);

    m.swapBandAssignments();
    EXPECT_EQ(m.dataSource(), Model::DataSource::plugin);
    EXPECT_FALSE(m.waveform2HasData());
    EXPECT_EQ(m.allSamples(), band1);
    EXPECT_EQ(m.band1Source(), "DX");
    EXPECT_EQ(m.cacheAutoGain(), gain1);
    EXPECT_EQ(m.cacheAutoGain2(), gain2);
    EXPECT_TRUE(m.waveformStore()->state().isPlugin);
    EXPECT_EQ(sentLines.size(), 4u);
}

TEST_F(ModelFixture, TheIdleLookComesBackFromTheUserSettings) {
    struct Case {
        QVariant stored;
        double gain;
    };
    const Case cases[] = {{20.0, 10.0}, {0.1, 0.25}, {QVariant(), 1.4}, {QString("abc"), 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        Model& m = build();
        // Without a session the session look is also written back as the personal look:
        // the personal look is stored after it.
        m.applySessionBandSettings(sessionLook(1));
        if (c.stored.isValid())
            defaults.set("manualGain", c.stored);
        else
            defaults.remove("manualGain");
        defaults.set("waveformColor", QVariantList{0.1, 0.2, 0.3});
        defaults.set("waveform2Color", QVariantList{0.1, 0.2, 0.3, 0.4});
        defaults.set("waveform1Name", QString("Mine"));
        defaults.set("expandedWaveforms", QVariantList{2});
        m.setImportSessionWaveformLook(false);  // switching import off restores the idle look
        EXPECT_EQ(m.manualGain(), c.gain);
        EXPECT_EQ(m.waveformColor(), Model::BandDefaults::color1()) << "three numbers: absent";
        EXPECT_EQ(m.waveform2Color(), (SrgbColor{0.1, 0.2, 0.3, 0.4}));
        EXPECT_EQ(m.waveform1Name(), "Mine");
        EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{2}));
    }
}

}  // namespace
}  // namespace qv::test
