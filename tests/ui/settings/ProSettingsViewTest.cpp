// The settings window's view on the display: its four cards and footer, the published height,
// the login switch's message, a chosen folder that cannot be used, the free-space line and
// "Done"; pictures in build/test-output.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "app/learn/BounceWorkFolder.h"
#include "app/model/JsonUserDefaults.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/AuxWindowMetrics.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/settings/ProSettingsController.h"
#include "engine/base/EngineSettings.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/TempHome.h"

namespace qv::ui {
namespace {

class ProSettingsViewTest : public test::ModelFixture {
protected:
    test::TempHome folder;
    // The folder choice is read back through the engine's settings, as in the application.
    std::shared_ptr<JsonUserDefaults> settings;
    bool loginEnabled = false;
    std::optional<QString> nextChoice;
    std::unique_ptr<ProSettingsController> controller;
    ViewHarness harness;  // goes first: the view reads the controller

    void SetUp() override {
        settings = std::make_shared<JsonUserDefaults>(folder.path() + "/settings.json");
        EngineSettings::install(settings);
        build();
        ProSettingsController::Services s;
        s.setLoginItemEnabled = [](bool) -> std::optional<std::string> {
            return "Could not write the autostart entry: Permission denied";
        };
        s.loginItemEnabled = [this] { return loginEnabled; };
        s.chooseFolder = [this]() -> QCoro::Task<std::optional<QString>> { co_return nextChoice; };
        s.freeSpace = [] { return std::optional<std::string>("12.3 GB free on the disk"); };
        controller = std::make_unique<ProSettingsController>(
            *model, *settings, harness.auxWindowMetrics(), main, std::move(s));
    }
    void TearDown() override {
        EngineSettings::install(std::make_shared<InMemorySettings>());
    }
    bool show() {
        return harness.show(UiEngine::viewUrl(QStringLiteral("ProSettingsView")), QSize(485, 655),
                            {{QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
    }
    // Posts of the free-space workers arrive on the fixture's virtual executor.
    bool waitForMain(const std::function<bool()>& done) {
        return harness.waitFor([&] {
            clock.runDue();
            return done();
        }, 5000);
    }
};

TEST_F(ProSettingsViewTest, CardsFooterHeightAndTheirFlows) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    for (const char* name : {"startupCard", "learnCard", "videoOffsetCard", "bounceFolderCard",
                             "doneButton", "folderLine", "previewOffset", "cardOffset"})
        EXPECT_NE(harness.find(QString::fromLatin1(name)), nullptr) << name;

    // Both parts measured: the height follows the content, never below 655.
    const qreal published = harness.auxWindowMetrics().height();
    EXPECT_GE(published, 655);
    EXPECT_EQ(harness.find("previewOffset")->property("text").toString(), "0");

    // The free space arrives once the window is shown.
    model->setSettingsVisible(true);
    ASSERT_TRUE(waitForMain([&] {
        return harness.find("freeSpaceLine")->property("text").toString() ==
               "12.3 GB free on the disk";
    }));
    EXPECT_TRUE(harness.find("freeSpaceLine")->isVisible());

    // The login switch: the error shows in orange, the switch stays off.
    QQuickItem* message = harness.find("launchAtLoginMessage");
    EXPECT_FALSE(message->isVisible());
    harness.click(harness.find("launchAtLoginSwitch"));
    ASSERT_TRUE(harness.waitFor([&] { return message->isVisible(); }));
    EXPECT_EQ(message->property("color").value<QColor>().rgb(), ProTheme::orange().rgb());
    EXPECT_FALSE(harness.find("launchAtLoginSwitch")->property("isOn").toBool());

    // A chosen folder that is not there: kept, and the warning names it.
    const std::string missing = "/nonexistent-volume/bounces";
    nextChoice = QString::fromStdString(missing);
    harness.click(harness.find("chooseFolderButton"));
    QQuickItem* warning = harness.find("folderWarning");
    ASSERT_TRUE(harness.waitFor([&] { return warning->isVisible(); }));
    EXPECT_TRUE(warning->property("text").toString().contains(QString::fromStdString(missing)));
    EXPECT_EQ(harness.find("folderLine")->property("text").toString().toStdString(),
              *bounceFallbackDirectory());

    // The taller content is published (at least the floor); the picture is taken at that height.
    QQuickItem* scroller = harness.find("cardScroller");
    ASSERT_NE(scroller, nullptr);
    const qreal footer = harness.root()->height() - scroller->height() - 1;
    ASSERT_TRUE(harness.waitFor([&] {
        const qreal cards = scroller->property("contentHeight").toReal();
        return harness.auxWindowMetrics().height() ==
               std::max(655.0, std::ceil(cards + 1 + footer));
    })) << harness.auxWindowMetrics().height() << " for cards "
        << scroller->property("contentHeight").toReal() << " and footer " << footer;
    EXPECT_GE(harness.auxWindowMetrics().height(), published);
    harness.window()->resize(485, int(harness.auxWindowMetrics().height()));
    harness.wait(100);
    EXPECT_FALSE(harness.grabTo(QStringLiteral("settings-window")).isEmpty());

    harness.click(harness.find("useDefaultButton"));
    ASSERT_TRUE(harness.waitFor([&] { return !harness.find("folderWarning")->isVisible(); }));

    harness.click(harness.find("doneButton"));
    EXPECT_FALSE(model->settingsVisible());
}

TEST_F(ProSettingsViewTest, EditOpensTheOffsetSheetWithTheCurrentValues) {
    model->setPreviewOutputOffsetMs(12.7);
    ASSERT_TRUE(show()) << harness.error().toStdString();
    EXPECT_EQ(harness.find("previewOffset")->property("text").toString(), "12");
    harness.click(harness.find("editOffsetsButton"));
    ASSERT_TRUE(harness.waitFor([&] { return harness.find("previewField") != nullptr; }));
    EXPECT_EQ(harness.find("previewField")->property("text").toString(), "12");
    EXPECT_FALSE(harness.grabTo(QStringLiteral("settings-offset-sheet")).isEmpty());
}

}  // namespace
}  // namespace qv::ui
