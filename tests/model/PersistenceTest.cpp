#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/model/JsonUserDefaults.h"
#include "app/model/WaveformDataStore.h"
#include "engine/base/Paths.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"

namespace qv::test {
namespace {

using Model = WaveformViewModel;

TEST(JsonUserDefaults, ValuesKeepTheirTypesThroughTheFile) {
    const auto path = paths::settingsFile();
    ASSERT_TRUE(path);
    {
        JsonUserDefaults store(*path);
        store.set("flag", true);
        store.set("ratio", 0.25);
        store.set("count", 3);
        store.set("name", QString("Voix « off »"));
        store.set("color", QVariantList{0.5, 1.0, 0.0, 1.0});
        store.set("bands", QVariantList{1, 2});
        store.set(QString::fromLatin1(kDiagnosticLoggingEnabledKey.data()), true);
        EXPECT_TRUE(store.diagnosticLoggingEnabled());
        store.sync();
        EXPECT_EQ(store.status(), QSettings::NoError);
    }
    QFile file(QString::fromStdString(*path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_TRUE(json["flag"].isBool());
    EXPECT_TRUE(json["name"].isString());
    EXPECT_TRUE(json["color"].isArray());

    JsonUserDefaults store(*path);
    EXPECT_TRUE(store.diagnosticLoggingEnabled()) << "the mirror is read with the file";
    EXPECT_EQ(store.storedBool("flag"), true);
    EXPECT_EQ(store.object("ratio")->toDouble(), 0.25);
    EXPECT_EQ(store.intValue("count", 0), 3);
    EXPECT_EQ(store.stringValue("name", ""), "Voix « off »");
    EXPECT_EQ(store.doubleValue("name", 7.0), 7.0) << "a string is no number";
    EXPECT_EQ(store.boolValue("ratio", true), true) << "a number is no Boolean for the engine";
    EXPECT_FALSE(store.contains("absent"));
    const QVariantList color = store.object("color")->toList();
    ASSERT_EQ(color.size(), 4);
    EXPECT_EQ(color[0].toDouble(), 0.5);

    store.set(QString::fromLatin1(kDiagnosticLoggingEnabledKey.data()), false);
    EXPECT_FALSE(store.diagnosticLoggingEnabled());
    store.remove("flag");
    EXPECT_FALSE(store.object("flag"));
}

TEST_F(ModelFixture, AFirstStartSeedsTheLookAndMigratesTheGains) {
    Model& m = build();
    EXPECT_EQ(defaults.object("waveformHeight"), QVariant(0.082));
    EXPECT_EQ(defaults.object("waveform2Color")->toList().size(), 4);
    EXPECT_EQ(defaults.object("waveform1Name"), QVariant(QString("Waveform 1")));
    EXPECT_EQ(defaults.object("expandedWaveforms"), QVariant(QVariantList{1, 2}));
    EXPECT_FALSE(defaults.object("manualGain")) << "removed again by the migration";
    EXPECT_FALSE(defaults.object("waveform2Gain"));
    EXPECT_EQ(defaults.storedBool("autoGainMigrationDone"), true);
    EXPECT_EQ(m.manualGain(), 1.4);

    defaults.set("lastSessionReels", QVariantList{});
    Model& again = build();
    EXPECT_EQ(defaults.object("manualGain"), QVariant(1.4)) << "seeded on the next start";
    EXPECT_FALSE(defaults.object("lastSessionReels"));
    EXPECT_EQ(again.manualGain(), 1.4);
}

TEST_F(ModelFixture, StoredValuesLoadWithinTheirRanges) {
    defaults.set("autoGainMigrationDone", true);
    defaults.set("lookaheadSeconds", 30);
    defaults.set("pastSeconds", 0.1);
    defaults.set("tcHeight", 0.5);
    defaults.set("playheadRatio", 0.1);
    defaults.set("cardOutputOffsetMs", -80);
    defaults.set("manualGain", 20.0);
    defaults.set("waveform2Gain", QString("abc"));
    defaults.set("waveformHeight", 0.01);
    defaults.set("waveformVisible", QString("yes"));
    defaults.set("waveformColor", QVariantList{0.1, 0.2, 0.3});
    defaults.set("playheadColor", QVariantList{0.1, 0.2, 0.3, 0.4});
    defaults.set("waveform2Name", 5);
    defaults.set("expandedWaveforms", QVariantList{2.0});
    defaults.set("importSessionWaveformLook", false);
    Model& m = build();
    EXPECT_EQ(m.lookaheadSeconds(), 15.0);
    EXPECT_EQ(m.pastSeconds(), 0.5);
    EXPECT_EQ(m.tcHeight(), 0.42);
    EXPECT_EQ(m.playheadRatio(), 0.25);
    EXPECT_EQ(m.cardOutputOffsetMs(), -50.0);
    EXPECT_EQ(m.manualGain(), 10.0);
    EXPECT_EQ(m.waveform2Gain(), 0.25) << "a string that reads no number is 0, clamped";
    EXPECT_EQ(m.waveformHeight(), 0.05);
    EXPECT_TRUE(m.waveformVisible());
    EXPECT_EQ(m.waveformColor(), Model::BandDefaults::color1()) << "three components: ignored";
    EXPECT_EQ(m.playheadColor(), (SrgbColor{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(m.waveform2Name(), "Waveform 2") << "not a string: ignored";
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{2}));
    EXPECT_FALSE(m.importSessionWaveformLook());
    EXPECT_EQ(defaults.object("lookaheadSeconds"), QVariant(30)) << "loading writes nothing back";

    defaults.set("expandedWaveforms", QVariantList{QString("a")});
    EXPECT_EQ(build().expandedWaveforms(), (std::set<int>{1, 2}));
}

TEST_F(ModelFixture, ChangesAreWrittenBackAndKeepTheStoresInStep) {
    Model& m = build();
    auto router = std::make_shared<RecordingReelRouter>();
    m.setPreviewOutputOffsetMs(12.0);
    EXPECT_EQ(defaults.object("previewOutputOffsetMs"), QVariant(12.0));
    m.setReelRouter(router);
    m.setPreviewOutputOffsetMs(20.0);
    EXPECT_EQ(router->calls(), (std::vector<std::string>{"setPreviewOutputOffsetMs 20.0"}));

    const auto generation = m.waveformStore()->state().generation;
    m.setPlayheadRatio(0.4);
    EXPECT_EQ(defaults.object("playheadRatio"), QVariant(0.4));
    EXPECT_EQ(m.waveformStore()->state().playheadRatio, 0.4);
    EXPECT_EQ(m.waveformStore2()->state().playheadRatio, 0.4);
    EXPECT_EQ(m.waveformStore()->state().generation, generation);

    m.setWaveformVisible(false);
    m.setLookaheadSeconds(7.0);
    m.setPlayheadColor(SrgbColor{0.0, 0.5, 1.0, 1.0});
    m.setWaveform2Name("Music");
    m.setTcCenterX(0.3);
    EXPECT_EQ(defaults.object("waveformVisible"), QVariant(false));
    EXPECT_EQ(defaults.object("lookaheadSeconds"), QVariant(7.0));
    EXPECT_EQ(defaults.object("playheadColor"), QVariant(QVariantList{0.0, 0.5, 1.0, 1.0}));
    EXPECT_EQ(defaults.object("waveform2Name"), QVariant(QString("Music")));
    EXPECT_EQ(defaults.object("tcCenterX"), QVariant(0.3));
}

TEST_F(ModelFixture, ASessionLookLeavesThePersonalLookInTheSettings) {
    Model& m = build();
    captureLines();
    m.registerPluginTrack("Audio 1");
    m.setManualGain(2.0);
    m.setTcCenterX(0.3);
    m.setTcCenterY(0.6);
    m.setWaveformOutline(0.7);
    EXPECT_FALSE(defaults.object("manualGain"));
    EXPECT_FALSE(defaults.object("tcCenterX"));
    EXPECT_EQ(defaults.object("waveformOutline"), QVariant(0.7)) << "outside the session look";
    EXPECT_DOUBLE_EQ(m.waveformStore()->state().gain, 2.0 * m.cacheAutoGain());
    EXPECT_TRUE(sentLines.empty()) << "pushes run on the main executor, after the assignment";

    clock.runDue();
    ASSERT_EQ(sentLines.size(), 3u);
    EXPECT_NE(sentLines[0].find("\"type\":\"set_band_settings\",\"band\":1"), std::string::npos);
    EXPECT_NE(sentLines[0].find("\"gain\":2.0"), std::string::npos);
    EXPECT_EQ(sentLines[1], sentLines[2]) << "two timecode changes: two messages, final values";
    EXPECT_NE(sentLines[1].find("0.6"), std::string::npos);

    m.setImportSessionWaveformLook(false);
    EXPECT_EQ(defaults.object("importSessionWaveformLook"), QVariant(false));
    EXPECT_EQ(m.manualGain(), 1.4) << "the personal look is back at once";
    m.setWaveform2Gain(3.0);
    EXPECT_EQ(defaults.object("waveform2Gain"), QVariant(3.0)) << "no session look any more";
}

}  // namespace
}  // namespace qv::test
