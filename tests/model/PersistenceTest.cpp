/*
 * Checks how settings travel from the model's setters through a settings store into a JSON file
 * and back into a new model. Some tests drive the JSON store directly, while the fixture tests let
 * build() read whichever store the fixture points at, in memory or on a file. The JSON store
 * answers from memory and writes in the background, so a test calls sync() before it looks at the
 * file. A test that puts a local store behind the model must destroy the model and point the
 * fixture back at its own settings before that store goes out of scope.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/model/JsonUserDefaults.h"
#include "app/model/SettingsValues.h"
#include "app/model/WaveformDataStore.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"
#include "tests/model/QtTestApp.h"

namespace qv::test {
namespace {

using Model = WaveformViewModel;

// Writes with one store, looks at the raw JSON, then reads with a second store, so that no value
// can come from the first one's memory.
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
        // The key is passed as a C string, so its data must end in a null character. Writing it
        // also has to update the flag that diagnosticLoggingEnabled() returns, which is checked
        // before the file is written.
        store.set(QString::fromLatin1(kDiagnosticLoggingEnabledKey.data()), true);
        EXPECT_TRUE(store.diagnosticLoggingEnabled());
        store.sync();
        EXPECT_EQ(store.status(), QSettings::NoError);
    }
    QFile file(QString::fromStdString(*path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsed without the store, because the store's own readers convert between types and would
    // hide a Boolean that had been saved as text.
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
    // The fallback is 7.0 rather than 0, so a failed conversion that yields 0 cannot pass for the
    // fallback.
    EXPECT_EQ(store.doubleValue("name", 7.0), 7.0) << "a text that reads no number";
    EXPECT_FALSE(store.contains("absent"));
    const QVariantList color = store.object("color")->toList();
    ASSERT_EQ(color.size(), 4);
    EXPECT_EQ(color[0].toDouble(), 0.5);

    // The logging flag has to follow a change in both directions, including on a store that loaded
    // it as true from the file.
    store.set(QString::fromLatin1(kDiagnosticLoggingEnabledKey.data()), false);
    EXPECT_FALSE(store.diagnosticLoggingEnabled());
    store.remove("flag");
    EXPECT_FALSE(store.object("flag"));
}

// A settings file of the test's own in the config folder, absent at first, with its folder.
std::string freshSettingsFile(const std::string& name) {
    // A fatal assertion needs a function that returns nothing, so this one records the failure and
    // goes on with a stand-by path below.
    const auto settings = paths::settingsFile();
    EXPECT_TRUE(settings);
    // The name must be a folder name that differs from test to test. An empty one would give the
    // config folder itself, which is deleted two steps further down, and a shared one would let a
    // test wipe another's file.
    const std::filesystem::path folder =
        std::filesystem::path(settings.value_or("/nonexistent")).parent_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return (folder / "Quorvelle Pro.json").string();
}

// Reads in binary, so that line ends stay as they are and contents can be compared byte for byte.
// A file that cannot be opened gives an empty string rather than a failure.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file is written on the store's own thread: while another holder keeps the settings file's
// lock (a disk that takes seconds to flush holds the write the same way), the main thread sets
// values, reads them back and runs its events without waiting; sync() waits, and then the file
// holds the value.
TEST(JsonUserDefaults, TheMainThreadNeverWaitsForTheFile) {
    // The event calls further down need an application object.
    ensureQtApplication();
    const std::string path = freshSettingsFile("lock");
    JsonUserDefaults store(path);
    store.set("first", 1);
    // Gets the first write out of the way, so that the lock taken next is free and the value set
    // under it is the one still waiting to be written.
    store.sync();

    // The lock's name is the settings file's path with .lock added. It has to match the lock the
    // store's writer takes, or the writer would not be held up and the test would prove nothing.
    QLockFile held(QString::fromStdString(path) + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    std::atomic<bool> released{false};
    // Let go after a while in any case, so that a store that waits on this thread ends the test
    // instead of hanging it.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // Set before the lock is let go. The other way round, sync() could get the lock and return
        // while the flag still read false, and the check after it would fail now and then.
        released = true;
        held.unlock();
    });
    store.set("second", 2);
    // Runs whatever set() may have posted to this thread. A write done from an event would block
    // on the held lock here, and the flag would be true by the time of the next check.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(released) << "the main thread waited for the file's lock";
    // The file cannot have been written yet, so this value comes from the store's memory.
    EXPECT_EQ(store.object("second"), QVariant(2));

    store.sync();
    // Shows that sync() really waited: it can return only once the lock is free, about three
    // seconds after the holder started.
    EXPECT_TRUE(released);
    // The checks between the thread's start and this join are all non-fatal. A fatal one would
    // leave the test with the thread still joinable, and destroying it in that state ends the
    // program.
    holder.join();
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object()["second"].toInt(), 2);
}

TEST(JsonUserDefaults, TheModelAndTheEngineReadAStoredValueByOneRule) {
    struct Case {
        const char* what;
        QVariant stored;
        bool flag;       // as the model reads it; the engine too, unless `converts` is false
        double number;   // likewise
        int64_t whole;   // as the engine reads a whole number
        bool converts;   // false: the engine keeps its default
    };
    // Whole numbers are cut towards zero, not rounded or floored: 2.5 gives 2 and -2.5 gives -2,
    // not -3. Text is trimmed and read without regard to case, so " 8 " gives 8 and "YES" gives 1.
    // Text or a list that holds no number reads as false and 0 for the model and leaves the engine
    // its fallback.
    const Case cases[] = {
        {"Boolean", true, true, 1.0, 1, true},
        {"whole number", 3, true, 3.0, 3, true},
        {"fraction for a whole number", 2.5, true, 2.5, 2, true},
        {"negative fraction", -2.5, true, -2.5, -2, true},
        {"zero", 0.0, false, 0.0, 0, true},
        {"number as text", QString(" 8 "), true, 8.0, 8, true},
        {"yes", QString("YES"), true, 1.0, 1, true},
        {"no", QString("no"), false, 0.0, 0, true},
        {"text that says nothing", QString("abc"), false, 0.0, 0, false},
        {"list", QVariantList{1, 2}, false, 0.0, 0, false},
    };
    JsonUserDefaults store(freshSettingsFile("conversion"));
    const auto key = QStringLiteral("decoderThreadCount");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.set(key, c.stored);
        // The calls without a fallback are the model's way of reading, and those with one are the
        // engine's. Both go to the same stored key.
        EXPECT_EQ(store.boolValue(key), c.flag);
        EXPECT_EQ(store.doubleValue(key), c.number);
        // The fallback is the opposite of the expected flag, so that a value that was read cannot
        // be confused with it. For a stored true the fallback is false and the answer must be
        // true; for "abc" the fallback is true and must come back.
        EXPECT_EQ(store.boolValue("decoderThreadCount", !c.flag), c.converts ? c.flag : !c.flag);
        EXPECT_EQ(store.doubleValue("decoderThreadCount", -7.0), c.converts ? c.number : -7.0);
        EXPECT_EQ(store.intValue("decoderThreadCount", -7), c.converts ? c.whole : -7);
    }
    // The value is a valid double, but converting it to a 64-bit integer would be undefined, so
    // the whole-number reader has to refuse it and return the fallback.
    store.set(key, 1e300);
    EXPECT_EQ(store.intValue("decoderThreadCount", -7), -7) << "beyond 64 bits";
}

// One bad component rejects the whole colour; nothing is clamped into range. Both ends are
// allowed, so 0 and 1 themselves pass, and whole numbers count as components too.
TEST(JsonUserDefaults, AStoredColourIsReadOnlyWithComponentsFromZeroToOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QVariantList stored;
        std::optional<SrgbColor> read;
    };
    // The 1e300 rows are finite as doubles but have no float value, so the range must be checked
    // before any narrowing. NaN compares false with everything, so a check that asks only whether
    // a component is below 0 or above 1 would let it through.
    const Case cases[] = {
        {"within", {0.0, 0.5, 1.0, 0.25}, SrgbColor{0.0, 0.5, 1.0, 0.25}},
        {"whole numbers", {0, 1, 0, 1}, SrgbColor{0, 1, 0, 1}},
        {"beyond a float", {1e300, 0.5, 0.5, 1.0}, std::nullopt},
        {"below a float", {0.5, -1e300, 0.5, 1.0}, std::nullopt},
        {"above one", {0.5, 0.5, 1.5, 1.0}, std::nullopt},
        {"negative alpha", {0.5, 0.5, 0.5, -0.1}, std::nullopt},
        {"not a number", {nan, 0.5, 0.5, 1.0}, std::nullopt},
        {"infinite", {0.5, 0.5, 0.5, inf}, std::nullopt},
        {"huge whole number", {0.5, 0.5, 0.5, qlonglong(1) << 62}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(settings::color(QVariant(c.stored)), c.read);
    }

    // Through the file: a colour written beyond a float's range leaves the default.
    const std::string path = freshSettingsFile("colours");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store opens the file. JSON has no form for NaN or infinity, which leaves the oversized
    // number as the bad value to try.
    std::ofstream(path, std::ios::binary)
        << R"({"playheadColor": [1e300, 0.5, 0.5, 1], "waveformColor": [0.25, 0.5, 0.75, 1]})";
    JsonUserDefaults file(path);
    EXPECT_EQ(settings::color(file.object("playheadColor")), std::nullopt);
    // A rejected colour must not spoil its neighbour: the other key in the same file still reads
    // in full.
    EXPECT_EQ(settings::color(file.object("waveformColor")), (SrgbColor{0.25, 0.5, 0.75, 1}));
}

TEST_F(ModelFixture, ADamagedSettingsFileIsKeptBesideAFreshOneAndTheLogSaysSo) {
    DiagnosticLog::clear();  // logging is off: the notice is written all the same
    const std::string path = freshSettingsFile("damaged");
    const std::string damaged =
        "{\n    \"lookaheadSeconds\": 12,\n    \"tcEnabled\": false,\n}\n";  // a trailing comma
    // Written before the store exists, because the store meets the damage when it opens the file.
    std::ofstream(path, std::ios::binary) << damaged;
    {
        JsonUserDefaults file(path);
        store = &file;
        // Starting the model on the unreadable file does two things checked below: it logs where
        // the old file went and writes its seeded settings to a new one.
        build();
        ASSERT_TRUE(file.keptAside());
        model.reset();
        // The new file is written in the background, so it has to be complete before its text is
        // read below.
        file.sync();
        store = &defaults;
    }
    std::vector<std::filesystem::path> aside;
    // Matches by prefix, since the rest of the kept file's name is not fixed here. Exactly one
    // match is required, so a second copy of the same damage would fail too.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(path).parent_path()))
        if (entry.path().filename().string().starts_with("Quorvelle Pro.json.damaged-"))
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fileText(aside[0]), damaged) << "the user's file, byte for byte";

    const QJsonObject fresh =
        QJsonDocument::fromJson(QByteArray::fromStdString(fileText(path))).object();
    EXPECT_TRUE(fresh["autoGainMigrationDone"].toBool()) << "the start wrote a fresh file";
    // This is the default height, which the damaged text did not contain, so it can only come from
    // the seeding.
    EXPECT_EQ(fresh["waveformHeight"].toDouble(), 0.082);

    const std::string log = fileText(DiagnosticLog::path());
    EXPECT_NE(log.find("RÉGLAGES illisibles"), std::string::npos) << log;
    EXPECT_NE(log.find(aside[0].string()), std::string::npos) << "the log says where it is";

    // A readable file is left where it is.
    JsonUserDefaults again(path);
    EXPECT_FALSE(again.keptAside());
    EXPECT_EQ(again.storedBool("autoGainMigrationDone"), true);
}

TEST_F(ModelFixture, EveryWrittenBackSettingComesBackFromTheFileOnTheNextStart) {
    using settings::colorValue;
    // One setting per row: its key in the file, a setter call, a reader that turns the model's
    // value into a variant, and the value expected both right after the change and after the
    // restart.
    struct Row {
        const char* key;
        std::function<void(Model&)> change;
        std::function<QVariant(const Model&)> read;
        QVariant want;
    };
    // The components differ within each colour and the colours differ from each other, so a
    // swapped channel or a mixed-up key shows.
    const SrgbColor c1{0.1, 0.2, 0.3, 0.9}, c2{0.4, 0.5, 0.6, 0.8}, ph{0.7, 0.8, 0.9, 0.5};
    // The values must differ from the defaults and lie inside the ranges applied on loading, or
    // the restart would return something else: a timecode height of 0.2 survives, while 0.5 would
    // come back as 0.42. The toggle row starts from bands 1 and 2 open, so closing 1 leaves the
    // list with 2 alone. A new setting that is written back needs a row here.
    const Row rows[] = {
        {"importSessionWaveformLook", [](Model& m) { m.setImportSessionWaveformLook(false); },
         [](const Model& m) { return QVariant(m.importSessionWaveformLook()); }, false},
        {"waveformVisible", [](Model& m) { m.setWaveformVisible(false); },
         [](const Model& m) { return QVariant(m.waveformVisible()); }, false},
        {"lookaheadSeconds", [](Model& m) { m.setLookaheadSeconds(7.5); },
         [](const Model& m) { return QVariant(m.lookaheadSeconds()); }, 7.5},
        {"pastSeconds", [](Model& m) { m.setPastSeconds(3.25); },
         [](const Model& m) { return QVariant(m.pastSeconds()); }, 3.25},
        {"cardOutputOffsetMs", [](Model& m) { m.setCardOutputOffsetMs(-12.5); },
         [](const Model& m) { return QVariant(m.cardOutputOffsetMs()); }, -12.5},
        {"previewOutputOffsetMs", [](Model& m) { m.setPreviewOutputOffsetMs(40.0); },
         [](const Model& m) { return QVariant(m.previewOutputOffsetMs()); }, 40.0},
        {"playheadRatio", [](Model& m) { m.setPlayheadRatio(0.4); },
         [](const Model& m) { return QVariant(m.playheadRatio()); }, 0.4},
        {"playheadThickness", [](Model& m) { m.setPlayheadThickness(2.0); },
         [](const Model& m) { return QVariant(m.playheadThickness()); }, 2.0},
        {"waveformVerticalPosition", [](Model& m) { m.setWaveformVerticalPosition(0.6); },
         [](const Model& m) { return QVariant(m.waveformVerticalPosition()); }, 0.6},
        {"waveformHeight", [](Model& m) { m.setWaveformHeight(0.2); },
         [](const Model& m) { return QVariant(m.waveformHeight()); }, 0.2},
        {"tcEnabled", [](Model& m) { m.setTcEnabled(false); },
         [](const Model& m) { return QVariant(m.tcEnabled()); }, false},
        {"tcCenterX", [](Model& m) { m.setTcCenterX(0.3); },
         [](const Model& m) { return QVariant(m.tcCenterX()); }, 0.3},
        {"tcCenterY", [](Model& m) { m.setTcCenterY(0.7); },
         [](const Model& m) { return QVariant(m.tcCenterY()); }, 0.7},
        {"tcHeight", [](Model& m) { m.setTcHeight(0.2); },
         [](const Model& m) { return QVariant(m.tcHeight()); }, 0.2},
        {"tcBackground", [](Model& m) { m.setTcBackground(0.5); },
         [](const Model& m) { return QVariant(m.tcBackground()); }, 0.5},
        {"waveformOutline", [](Model& m) { m.setWaveformOutline(0.75); },
         [](const Model& m) { return QVariant(m.waveformOutline()); }, 0.75},
        {"waveformBackgroundOpacity", [](Model& m) { m.setWaveformBackgroundOpacity(0.5); },
         [](const Model& m) { return QVariant(m.waveformBackgroundOpacity()); }, 0.5},
        {"manualGain", [](Model& m) { m.setManualGain(2.5); },
         [](const Model& m) { return QVariant(m.manualGain()); }, 2.5},
        {"waveformColor", [c1](Model& m) { m.setWaveformColor(c1); },
         [](const Model& m) { return colorValue(m.waveformColor()); }, colorValue(c1)},
        {"playheadColor", [ph](Model& m) { m.setPlayheadColor(ph); },
         [](const Model& m) { return colorValue(m.playheadColor()); }, colorValue(ph)},
        {"waveform2Visible", [](Model& m) { m.setWaveform2Visible(false); },
         [](const Model& m) { return QVariant(m.waveform2Visible()); }, false},
        {"waveform1Name", [](Model& m) { m.setWaveform1Name("Dialogue « A »"); },
         [](const Model& m) { return QVariant(QString::fromStdString(m.waveform1Name())); },
         QString("Dialogue « A »")},
        {"waveform2Name", [](Model& m) { m.setWaveform2Name(""); },
         [](const Model& m) { return QVariant(QString::fromStdString(m.waveform2Name())); },
         QString("")},
        {"expandedWaveforms", [](Model& m) { m.toggleWaveformExpanded(1); },
         [](const Model& m) { return settings::intListValue(m.expandedWaveforms()); },
         QVariantList{2}},
        {"waveform2Height", [](Model& m) { m.setWaveform2Height(0.25); },
         [](const Model& m) { return QVariant(m.waveform2Height()); }, 0.25},
        {"waveform2VerticalPosition", [](Model& m) { m.setWaveform2VerticalPosition(0.5); },
         [](const Model& m) { return QVariant(m.waveform2VerticalPosition()); }, 0.5},
        {"waveform2Gain", [](Model& m) { m.setWaveform2Gain(3.0); },
         [](const Model& m) { return QVariant(m.waveform2Gain()); }, 3.0},
        {"waveform2Color", [c2](Model& m) { m.setWaveform2Color(c2); },
         [](const Model& m) { return colorValue(m.waveform2Color()); }, colorValue(c2)},
        {"waveform1InLearn", [](Model& m) { m.setWaveform1InLearn(false); },
         [](const Model& m) { return QVariant(m.waveform1InLearn()); }, false},
        {"waveform2InLearn", [](Model& m) { m.setWaveform2InLearn(false); },
         [](const Model& m) { return QVariant(m.waveform2InLearn()); }, false},
        {"skipLearnSuccessConfirmation",
         [](Model& m) { m.setSkipLearnSuccessConfirmation(true); },
         [](const Model& m) { return QVariant(m.skipLearnSuccessConfirmation()); }, true},
        {"axPromoSuppressed", [](Model& m) { m.setAxPromoSuppressed(true); },
         [](const Model& m) { return QVariant(m.axPromoSuppressed()); }, true},
    };
    const std::string path = freshSettingsFile("roundtrip");
    {
        JsonUserDefaults file(path);
        store = &file;
        Model& m = build();
        for (const Row& row : rows) {
            // Without this check, a row whose wanted value equals the default would pass even if
            // its setter did nothing.
            ASSERT_NE(row.read(m), row.want) << row.key << ": the test needs a change";
            // The rows change one model in turn and are compared again together after the restart,
            // so no row's change may alter the value of another row.
            row.change(m);
            EXPECT_EQ(row.read(m), row.want) << row.key;
        }
        // Lets tasks posted by the setters run while the model still exists, before the file is
        // completed.
        clock.runDue();
        model.reset();
        file.sync();
        store = &defaults;
    }
    // Taken before the second model starts, because that start may itself write defaults for keys
    // that are absent.
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(fileText(path))).object();
    JsonUserDefaults file(path);
    store = &file;
    Model& m = build();
    for (const Row& row : rows) {
        // Tells two failures apart: a key missing here was never written, while a key that is
        // present with a wrong value below was written but not loaded properly.
        EXPECT_TRUE(json.contains(QLatin1String(row.key))) << row.key << " is in the file";
        EXPECT_EQ(row.read(m), row.want) << row.key << " after the restart";
    }
    // The model is a fixture member and would outlive the local store it was built on, so it is
    // destroyed here first.
    model.reset();
    store = &defaults;
}

// A first start writes the default look into empty settings, then runs the gain migration, which
// removes both gain keys and sets its done flag. The model keeps the default gain of 1.4 in memory
// although nothing is stored for it.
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
    // This build replaces the model, so the earlier reference must not be used from here on. With
    // the done flag now set, the migration leaves the seeded gains in place. The start also
    // removes the stored list of reels.
    Model& again = build();
    EXPECT_EQ(defaults.object("manualGain"), QVariant(1.4)) << "seeded on the next start";
    EXPECT_FALSE(defaults.object("lastSessionReels"));
    EXPECT_EQ(again.manualGain(), 1.4);
}

TEST_F(ModelFixture, StoredValuesLoadWithinTheirRanges) {
    // While this flag is unset, a start removes the gain keys, as the first-start test shows. The
    // gain cases below would then see defaults instead of the stored values.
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
    // Numbers outside their range are pulled to the nearest end, not replaced by the default: a
    // lookahead of 30 becomes 15 where the default is 9, and a stored 0.1 second of past becomes
    // 0.5 where the default is 2.
    EXPECT_EQ(m.lookaheadSeconds(), 15.0);
    EXPECT_EQ(m.pastSeconds(), 0.5);
    EXPECT_EQ(m.tcHeight(), 0.42);
    EXPECT_EQ(m.playheadRatio(), 0.25);
    EXPECT_EQ(m.cardOutputOffsetMs(), -50.0);
    EXPECT_EQ(m.manualGain(), 10.0);
    // The unreadable gain takes two steps, text to 0 and then 0 up to the lower end of 0.25. It
    // does not fall back to the default of 1.4.
    EXPECT_EQ(m.waveform2Gain(), 0.25) << "a string that reads no number is 0, clamped";
    EXPECT_EQ(m.waveformHeight(), 0.05);
    EXPECT_TRUE(m.waveformVisible());
    EXPECT_EQ(m.waveformColor(), Model::BandDefaults::color1()) << "three components: ignored";
    EXPECT_EQ(m.playheadColor(), (SrgbColor{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(m.waveform2Name(), "Waveform 2") << "not a string: ignored";
    // A whole number stored as a double still names a band.
    EXPECT_EQ(m.expandedWaveforms(), (std::set<int>{2}));
    EXPECT_FALSE(m.importSessionWaveformLook());
    // The model works with 15 while the settings keep the 30 that was stored, so a start does not
    // overwrite a value just because it was limited.
    EXPECT_EQ(defaults.object("lookaheadSeconds"), QVariant(30)) << "loading writes nothing back";

    // A list without a single readable band number counts as no list, so both bands open as on a
    // first start.
    defaults.set("expandedWaveforms", QVariantList{QString("a")});
    EXPECT_EQ(build().expandedWaveforms(), (std::set<int>{1, 2}));
}

TEST_F(ModelFixture, ChangesAreWrittenBackAndKeepTheStoresInStep) {
    Model& m = build();
    auto router = std::make_shared<RecordingReelRouter>();
    // No router is set yet, so this change goes to the settings alone.
    m.setPreviewOutputOffsetMs(12.0);
    EXPECT_EQ(defaults.object("previewOutputOffsetMs"), QVariant(12.0));
    m.setReelRouter(router);
    m.setPreviewOutputOffsetMs(20.0);
    // The exact list also shows that setting the router made no call of its own: the earlier 12.0
    // is not passed on, and no preview view has reported a size.
    EXPECT_EQ(router->calls(), (std::vector<std::string>{"setPreviewOutputOffsetMs 20.0"}));

    // The generation moves with the samples and the gain. Shifting the playhead changes neither,
    // so both stores take the new ratio while the generation stays put.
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

// While a plug-in track is registered and the session look is imported, changes to that look
// belong to the session: they go to the plug-in and stay out of the settings. Turning the import
// off ends this and brings the stored or default look back.
TEST_F(ModelFixture, ASessionLookLeavesThePersonalLookInTheSettings) {
    Model& m = build();
    captureLines();
    m.registerPluginTrack("Audio 1");
    m.setManualGain(2.0);
    m.setTcCenterX(0.3);
    m.setTcCenterY(0.6);
    m.setWaveformOutline(0.7);
    // Absence is a fair test for both keys, because the start removes the gain key in its
    // migration and does not seed the timecode position.
    EXPECT_FALSE(defaults.object("manualGain"));
    EXPECT_FALSE(defaults.object("tcCenterX"));
    EXPECT_EQ(defaults.object("waveformOutline"), QVariant(0.7)) << "outside the session look";
    // The store's gain is the manual gain times the automatic one, and it changes with the
    // assignment rather than with the later push.
    EXPECT_DOUBLE_EQ(m.waveformStore()->state().gain, 2.0 * m.cacheAutoGain());
    EXPECT_TRUE(sentLines.empty()) << "pushes run on the main executor, after the assignment";

    clock.runDue();
    // The gain change accounts for one message and the two timecode changes for one apiece;
    // registering the track and changing the outline add none. The text is built when the task
    // runs, not when it is posted, so both timecode messages already carry the 0.6 set second.
    ASSERT_EQ(sentLines.size(), 3u);
    EXPECT_NE(sentLines[0].find("\"type\":\"set_band_settings\",\"band\":1"), std::string::npos);
    EXPECT_NE(sentLines[0].find("\"gain\":2.0"), std::string::npos);
    EXPECT_EQ(sentLines[1], sentLines[2]) << "two timecode changes: two messages, final values";
    EXPECT_NE(sentLines[1].find("0.6"), std::string::npos);

    m.setImportSessionWaveformLook(false);
    EXPECT_EQ(defaults.object("importSessionWaveformLook"), QVariant(false));
    // The gain of 2.0 set during the session is dropped, and since no personal gain is stored, the
    // default applies.
    EXPECT_EQ(m.manualGain(), 1.4) << "the personal look is back at once";
    // The same kind of change that stayed out of the settings above is now written at once,
    // although the track is still registered.
    m.setWaveform2Gain(3.0);
    EXPECT_EQ(defaults.object("waveform2Gain"), QVariant(3.0)) << "no session look any more";
}

}  // namespace
}  // namespace qv::test
