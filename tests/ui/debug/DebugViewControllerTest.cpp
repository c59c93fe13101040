// The debug sheet's controller on virtual time: ages and rates, the logging switch on real log
// files, the log folder's reveal, the fresh start, the copied summary.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/model/JsonUserDefaults.h"
#include "app/model/SystemWording.h"
#include "app/ui/debug/DebugViewController.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/TempHome.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;
// Runs the debug sheet's controller without a view, on a manual clock that counts in nanoseconds,
// and reads the results from its getters, the settings, real files and the clipboard. SetUp puts
// the settings file in a temporary home, installs that same settings object for the engine and
// hands the controller stubs for whatever would reach the desktop. The reveal and relaunch stubs
// only record their arguments, so a test can count the calls and check when they came. Timed
// behaviour moves on only when a test advances the clock, which lets the tests check both sides of
// a deadline exactly.
constexpr int64_t kSecond = 1'000'000'000;

// The unit is chosen from the unrounded age: 89.6 s is under 90 and prints as "90s ago", while
// 90.0 s is 1.5 min and prints as "2 min ago". Halves go to the even number, so 150 s, which is
// 2.5 min, also gives 2.
TEST(DebugTimeAgo, SecondsUnder90ThenMinutesRoundedAsPrintfDoes) {
    const int64_t now = 10'000 * kSecond;
    struct Case {
        // An empty value stands for an event that has not happened, which is a different answer
        // from an age of zero.
        std::optional<double> secondsAgo;
        const char* text;
    } cases[] = {
        {std::nullopt, "never"}, {0.0, "0s ago"},     {89.4, "89s ago"},
        {89.6, "90s ago"},       {90.0, "2 min ago"}, {150.0, "2 min ago"},
        {3600.0, "60 min ago"},  {-5.0, "-5s ago"},
    };
    for (const Case& c : cases) {
        // The age is scaled to nanoseconds before the cast, so 89.4 s keeps its fraction. With now
        // at 10,000 s the oldest case, 3600 s, still gives a positive time, and -5 puts the event
        // after now.
        const std::optional<int64_t> at =
            c.secondsAgo ? std::optional<int64_t>(now - int64_t(*c.secondsAgo * kSecond))
                         : std::nullopt;
        EXPECT_EQ(DebugViewController::timeAgo(at, now), c.text) << c.text;
    }
    EXPECT_EQ(DebugViewController::rateText(1.0), "1.000x");
    EXPECT_EQ(DebugViewController::rateText(0.5), "0.500x");
    // An absent rate has its own word, so it can't be mistaken for a rate of 0.000x.
    EXPECT_EQ(DebugViewController::rateText(std::nullopt), "none");
}

class DebugViewControllerTest : public test::ModelFixture {
protected:
    test::TempHome home;
    // Shared with EngineSettings, so what the controller changes here is also what engine code
    // reads through the installed object.
    std::shared_ptr<JsonUserDefaults> settings;
    std::vector<QString> revealed;
    std::vector<std::string> relaunched;
    std::unique_ptr<DebugViewController> controller;

    // The order matters: the home is activated before the settings path is asked for, and the
    // settings are installed before build() makes the model.
    void SetUp() override {
        home.activate();
        settings = std::make_shared<JsonUserDefaults>(*paths::settingsFile());
        EngineSettings::install(settings);
        build();
        DebugViewController::Services s;
        s.isProcessTrusted = [] { return false; };
        s.revealFolder = [this](const QString& folder) { revealed.push_back(folder); };
        s.relaunch = [this](const std::string& label) { relaunched.push_back(label); };
        s.appVersion = [] { return std::optional<std::string>("1.2.3"); };
        s.systemName = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
        s.pluginLine = [] { return std::string("Plug-in: not installed"); };
        controller = std::make_unique<DebugViewController>(*model, *settings, main, std::move(s));
    }
    // The controller goes first because it was built on references to the model and the settings.
    // The in-memory replacement then keeps code that runs after this test from using its settings
    // file.
    void TearDown() override {
        controller.reset();
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }
    // Replaces the whole content. The stream creates a missing file but not a missing folder, so
    // the folder has to exist beforehand.
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    // A file that can't be opened gives an empty string as well, so a check for absence needs
    // fs::exists.
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Doesn't follow links: for a link it gives the link's own mode, not the target's. If the path
    // is missing the zeroed struct gives 0, which no expected mode here equals.
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a
        // private folder compares equal to plain 0700.
        return st.st_mode & 07777;
    }
};

// The sheet names the DAW the way the system does, and the host once a plug-in reported it.
TEST_F(DebugViewControllerTest, TheConnectionSectionNamesTheDawOfTheSystem) {
    struct Case {
        WordingSystem system;
        const char* host;  // announced by a plug-in, if any
        const char* title;
        const char* session;
    };
    // The Linux row without a host comes before the row that announces one, since the loop itself
    // never takes an announcement back. The last row shows that on macOS an announced host changes
    // nothing.
    const Case cases[] = {
        {WordingSystem::macOS, nullptr, "Pro Tools Connection", "the Pro Tools session"},
        {WordingSystem::Linux, nullptr, "DAW Connection", "the session in your DAW"},
        {WordingSystem::Linux, "Ardour", "Ardour Connection", "the session in Ardour"},
        {WordingSystem::macOS, "Ardour", "Pro Tools Connection", "the Pro Tools session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The scope lasts for one row. The controller was built before it, so the texts below must
        // be worked out at the call and not kept from construction.
        const SystemWording::Scope scope(c.system);
        if (c.host) model->pluginHostAnnounced(7, c.host);
        EXPECT_EQ(controller->connectionTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(controller->freshStartNote(),
                  QStringLiteral("Fresh start: erases every setting of this app (waveform "
                                 "layout, colors, offsets, reels are kept in ") +
                      QString::fromUtf8(c.session) + QStringLiteral(") and relaunches it."));
    }
}

TEST_F(DebugViewControllerTest, LoggingOnEmptiesTheTwoLogsOffTouchesNothing) {
    const std::string logs = *paths::logsDir();
    // The three writes below need the folder to exist already.
    ASSERT_TRUE(paths::ensurePrivateDir(logs));
    write(ScrubDiagLog::path(), "scrub\n");
    write(SyncDiagnosticLog::path(), "sync\n");
    write(DiagnosticLog::path(), "diagnostic\n");

    // Switching on treats the three logs differently: the scrub log is removed, the sync log is
    // emptied and the general log keeps its lines.
    controller->setLoggingEnabled(true);
    // The fallback is false, so a true answer can only come from a stored value.
    EXPECT_TRUE(settings->boolValue(kDiagnosticLoggingEnabledKey, false));
    EXPECT_FALSE(fs::exists(ScrubDiagLog::path()));
    EXPECT_EQ(read(SyncDiagnosticLog::path()), "");
    EXPECT_EQ(read(DiagnosticLog::path()), "diagnostic\n");

    // Both logs get new content first, otherwise a switch-off that cleared them would look the
    // same as one that left them alone.
    write(ScrubDiagLog::path(), "scrub again\n");
    write(SyncDiagnosticLog::path(), "sync again\n");
    controller->setLoggingEnabled(false);
    EXPECT_FALSE(controller->loggingEnabled());
    EXPECT_EQ(read(ScrubDiagLog::path()), "scrub again\n");
    EXPECT_EQ(read(SyncDiagnosticLog::path()), "sync again\n");
    EXPECT_EQ(read(DiagnosticLog::path()), "diagnostic\n");
}

TEST_F(DebugViewControllerTest, RevealMakesTheFolderPrivateAndShowsItAfterAnyFailure) {
    const std::string logs = *paths::logsDir();
    controller->revealLogFolder();  // missing: created 0700
    EXPECT_EQ(modeOf(logs), 0700);
    ::chmod(logs.c_str(), 0755);
    controller->revealLogFolder();  // narrowed
    EXPECT_EQ(modeOf(logs), 0700);

    // A link in the folder's place keeps its target's mode and is still shown.
    const std::string target = home.path() + "/elsewhere";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0755);
    // The real folder has to go first, as a link can't be created over an existing path.
    fs::remove_all(logs);
    fs::create_directory_symlink(target, logs);
    controller->revealLogFolder();
    // A mode change on the link's path would have followed it and narrowed the target to 0700.
    EXPECT_EQ(modeOf(target), 0755);
    ASSERT_EQ(revealed.size(), 3u);
    // The link case must hand over the log folder's own path too, not the resolved target.
    for (const QString& folder : revealed) EXPECT_EQ(folder.toStdString(), logs);
}

TEST_F(DebugViewControllerTest, FreshStartArmsFor4SecondsThenErasesAndRelaunches) {
    // Stored and synced to disk so that the erase below has both a value in memory and a file to
    // remove.
    settings->set("bounceWorkDirectory", "/somewhere");
    settings->sync();
    model->setShowDebugPanel(true);
    controller->clearPreferences();
    EXPECT_TRUE(controller->confirmClearPrefs());
    EXPECT_EQ(controller->clearTitle(), "Click again to confirm");
    // The armed state ends at exactly 4 s, after which the next click arms again instead of
    // erasing.
    clock.advance(4 * kSecond);
    EXPECT_FALSE(controller->confirmClearPrefs());
    EXPECT_EQ(controller->clearTitle(), "Clear preferences and relaunch");

    // The first of these clicks arms and the second confirms, with no time passing between them.
    controller->clearPreferences();
    controller->clearPreferences();
    EXPECT_FALSE(model->showDebugPanel()) << "the sheet closes at once";
    // The erase and the relaunch wait 300 ms after the confirming click. At 299 ms nothing has
    // been erased yet, and the last millisecond below triggers both.
    clock.advance(299'000'000);
    EXPECT_TRUE(relaunched.empty());
    EXPECT_TRUE(settings->object("bounceWorkDirectory"));
    clock.advance(1'000'000);
    EXPECT_EQ(relaunched, std::vector<std::string>{"fresh start"});
    EXPECT_FALSE(settings->object("bounceWorkDirectory"));
    // A sync after the erase must not write the file back, even though the settings object is
    // still in use.
    settings->sync();
    EXPECT_FALSE(fs::exists(*paths::settingsFile())) << "the file is erased too";

    // Nothing saved on the way out survives the erase.
    settings->set("previewOutputOffsetMs", 12.0);
    settings->sync();
    EXPECT_FALSE(fs::exists(*paths::settingsFile()));
    EXPECT_TRUE(settings->object("previewOutputOffsetMs")) << "held for the rest of the run";
}

// The app, system and plug-in lines come from the stubbed services, while the DAW line reflects
// that no plug-in has announced a host in this test.
TEST_F(DebugViewControllerTest, CopyLeavesExactlyFourLinesAndShowsCopiedFor1Point5Seconds) {
    controller->copySystemInfo();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Quorvelle Pro 1.2.3\nDebian GNU/Linux 12 (bookworm)\nDAW: not named by a plug-in\n"
              "Plug-in: not installed");
    EXPECT_EQ(controller->copyTitle(), "Copied!");
    clock.advance(kSecond);
    // The copies are made at 0 s and 1 s. The first reset falls due at 1.5 s and clears the title,
    // although the second copy's own reset would come at 2.5 s.
    controller->copySystemInfo();  // its own reset, later than the first one's
    clock.advance(500'000'000);
    EXPECT_FALSE(controller->justCopied()) << "the earliest reset wins";
}

}  // namespace
}  // namespace qv::ui
