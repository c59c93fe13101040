// The console in use as the application assembles it, its menu bar above its view: hover hints
// beside the header buttons, sheets below the bar with the keyboard in their field, the footer
// following what the router plays, and a band name typed while no plug-in is connected; and the
// settings window, shown again after its bounce folder went away. A picture of the console with
// a hint shown goes to build/test-output/.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QtTest/QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/learn/BounceWorkFolder.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "engine/base/EngineSettings.h"
#include "tests/shell_ui/ConsoleWindowFixture.h"

namespace qv {
namespace {

constexpr int64_t kMsNs = 1'000'000;

using Access = WaveformViewModelTestAccess;

// The first visible item named `name` in the item tree under `item`.
const QQuickItem* findItem(const QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (const QQuickItem* child : item->childItems())
        if (const QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

class ConsoleInUseTest : public test::ConsoleWindowFixture {
protected:
    QQuickItem* item(const char* name) {
        QQuickItem* found = find(console(), name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Rests the pointer on `target` until its hint's delay has passed on the virtual clock.
    void hover(QQuickItem* target) {
        // From the window's corner first: a pointer that has not moved makes no hover change.
        QTest::mouseMove(console(), QPoint(1, barHeight() + 200));
        QTest::qWait(20);
        QTest::mouseMove(console(), centreOf(target));
        QTest::qWait(20);
        clock.advance(ui::HintCoordinator::kShowDelayNs + kMsNs);
        QTest::qWait(20);
    }
};

TEST_F(ConsoleInUseTest, HeaderButtonHintsShowBelowTheirButtonsUnderTheMenuBar) {
    QQuickItem* bubble = item("layerBubble");
    ASSERT_NE(bubble, nullptr);
    struct Case {
        const char* hint;
        const char* button;
    };
    for (const Case c : {Case{"helpHint", "helpButton"}, Case{"settingsHint", "settingsButton"}}) {
        SCOPED_TRACE(c.button);
        QQuickItem* hinted = item(c.hint);
        QQuickItem* button = item(c.button);
        ASSERT_TRUE(hinted && button);
        // The header's buttons stand near the top of the console's content: their hints go
        // 6 below them, never over them.
        const QRectF control = test::sceneRect(hinted);
        ASSERT_LT(control.top() - barHeight(), 48);
        hover(button);
        ASSERT_TRUE(test::waitUntil([&] { return bubble->isVisible(); }));
        QTest::qWait(50);
        const QRectF shown = test::sceneRect(bubble);
        EXPECT_NEAR(shown.top(), control.bottom() + 6, 0.5);
        EXPECT_FALSE(shown.intersects(control));
        EXPECT_GE(shown.top(), barHeight());
        // Placed by the content's own coordinates, which start below the bar.
        const QRectF expected =
            hints
                .bubbleFrame(hinted->property("text").toString(),
                             control.translated(0, -barHeight()), consoleView()->width())
                .translated(0, barHeight());
        EXPECT_NEAR(shown.left(), expected.left(), 0.5);
        EXPECT_NEAR(shown.top(), expected.top(), 0.5);
        if (std::string(c.button) == "settingsButton") {
            QDir().mkpath(ui::ViewHarness::outputDir());
            EXPECT_TRUE(console()->grabWindow().save(ui::ViewHarness::outputDir() +
                                                     "/shell-console-header-hint.png"));
        }
    }
}

TEST_F(ConsoleInUseTest, TheStartTimecodeSheetOpensBelowTheBarWithTheKeyboardInItsField) {
    std::vector<std::optional<QString>> answers;
    auto* sheets = windows->consoleController()->sheets();
    sheets->present(std::make_unique<ui::TimecodeEntryPresenter>(
        QStringLiteral("01:00:00:00"), 25, [&](std::optional<QString> text) {
            answers.push_back(text);
            sheets->dismiss();
        }));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        field = find(console(), "timecodeField");
        return field && field->isVisible() && field->height() > 0;
    }));
    QQuickItem* loader = find(console(), "sheetLoader");
    ASSERT_NE(loader, nullptr);
    const auto* sheet = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(test::sceneRect(sheet).top(), barHeight(), 1.0) << "the bar stays in sight";

    ASSERT_TRUE(activate(console()));
    EXPECT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }));
    // Typed without a click: two backspaces and two digits, then Return answers.
    field->setProperty("cursorPosition", field->property("text").toString().size());
    key(console(), Qt::Key_Backspace);
    key(console(), Qt::Key_Backspace);
    type(console(), QStringLiteral("12"));
    key(console(), Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], QStringLiteral("01:00:00:12"));
}

// The model may say it plays before or after it starts the router; either way the footer shows
// what the router does once the turn is over.
TEST_F(ConsoleInUseTest, TheFooterShowsWhatTheRouterPlaysWhateverTheModelsOrder) {
    struct Case {
        const char* name;
        bool routerFirst;
    };
    const Case cases[] = {{"router started, then the flag", true},
                          {"the flag, then the router started", false}};
    QQuickItem* label = item("outputLabel");
    ASSERT_NE(label, nullptr);
    const auto text = [&] { return label->property("text").toString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto router = std::make_shared<test::RecordingReelRouter>();
        model->setReelRouter(router);
        Access::setIsPlaying(*model, false);
        clock.runDue();
        ASSERT_TRUE(test::waitUntil([&] { return text() == QStringLiteral("Stopped"); }));

        if (c.routerFirst) router->playing = true;
        Access::setIsPlaying(*model, true);
        router->playing = true;
        clock.runDue();
        EXPECT_TRUE(test::waitUntil([&] { return text() == QStringLiteral("Playing"); }))
            << text().toStdString();

        Access::setIsPlaying(*model, false);
        router->playing = false;
        clock.runDue();
        EXPECT_TRUE(test::waitUntil([&] { return text() == QStringLiteral("Stopped"); }))
            << text().toStdString();
        model->setReelRouter(nullptr);
    }
}

TEST_F(ConsoleInUseTest, ABandNameTypedWithoutAPluginIsKeptWhole) {
    ASSERT_FALSE(model->pluginConnected());
    ASSERT_TRUE(model->expandedWaveforms().count(1));
    QQuickItem* panel = item("band1Panel");
    ASSERT_NE(panel, nullptr);
    auto* field = panel->findChild<QQuickItem*>(QStringLiteral("bandNameField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return field->isVisible() && field->height() > 0; }));
    QTest::qWait(100);
    ASSERT_TRUE(activate(console()));
    click(console(), field);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }));
    key(console(), Qt::Key_A, Qt::ControlModifier);
    type(console(), QStringLiteral("Dialog"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Dialog"));
    EXPECT_EQ(model->waveform1Name(), "Dialog");
    key(console(), Qt::Key_Return);
    EXPECT_EQ(model->waveform1Name(), "Dialog");

    // The plug-in that connects next shows it.
    Access::setPluginConnected(*model, true);
    QQuickItem* header = panel->findChild<QQuickItem*>(QStringLiteral("bandName"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(test::waitUntil(
        [&] { return header->property("text").toString() == QStringLiteral("Dialog"); }))
        << header->property("text").toString().toStdString();
}

// A chosen bounce folder that vanishes while the settings window is away shows as unavailable
// when the window comes back, and as usable again once it is back.
TEST_F(ConsoleInUseTest, TheSettingsWindowReadsTheBounceFolderAgainWhenShown) {
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const std::string chosen = drive.path().toStdString() + "/bounces";
    std::filesystem::create_directories(chosen);
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kBounceWorkDirectoryKey, chosen);
    EngineSettings::install(settings);

    QQuickWindow* window = windows->settingsWindow();
    const auto showSettings = [&] {
        model->setSettingsVisible(true);
        window->show();
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        QTest::qWait(50);
    };
    const auto hideSettings = [&] {
        model->setSettingsVisible(false);
        window->hide();
        QTest::qWait(20);
    };
    QQuickItem* warning = find(window, "folderWarning");
    ASSERT_NE(warning, nullptr);
    // The line of the folder as shown: its delegate is made anew on every tick, as an item of
    // the view but not a child object of it.
    const auto folderLine = [&] {
        const QQuickItem* line = findItem(window->contentItem(), QStringLiteral("folderLine"));
        return line ? line->property("text").toString().toStdString() : std::string();
    };

    struct Step {
        const char* name;
        bool folderThere;
        bool warningShown;
    };
    const Step steps[] = {{"chosen folder there", true, false},
                          {"folder gone while hidden", false, true},
                          {"folder back while hidden", true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.folderThere)
            std::filesystem::create_directories(chosen);
        else
            std::filesystem::remove_all(chosen);
        showSettings();
        EXPECT_EQ(warning->isVisible(), step.warningShown);
        EXPECT_EQ(warning->property("text").toString().contains(QString::fromStdString(chosen)),
                  step.warningShown);
        EXPECT_EQ(folderLine() == chosen, step.folderThere) << folderLine();
        hideSettings();
    }
    EngineSettings::install(std::make_shared<InMemorySettings>());
}

}  // namespace
}  // namespace qv
