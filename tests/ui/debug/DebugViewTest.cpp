// The debug sheet on the display: its facts, the switch, the armed fresh start and "Copied!",
// Escape and "Done"; pictures in build/test-output.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "app/model/JsonUserDefaults.h"
#include "app/ui/debug/DebugSheetPresenter.h"
#include "app/ui/debug/DebugViewController.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "app/ui/sheets/SheetPresentation.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/TempHome.h"

namespace qv::ui {
namespace {

// Shows the debug sheet in a real window and works it by clicks and keys, checking what the items
// display against the controller, the settings and the model. SetUp builds the model and a
// controller with stubbed services; show() then loads the view with that controller as a property,
// so it has to come before items are looked up. Effects in C++ are checked right after a click,
// while texts and states that reach the screen through bindings are mostly waited for. One test
// places the same sheet over a host window through its presenter instead, using a second harness.
class DebugViewTest : public test::ModelFixture {
protected:
    test::TempHome home;
    std::shared_ptr<JsonUserDefaults> settings;
    std::vector<QString> revealed;
    std::unique_ptr<DebugViewController> controller;
    ViewHarness harness;  // goes first: the view reads the controller

    void SetUp() override {
        home.activate();
        settings = std::make_shared<JsonUserDefaults>(*paths::settingsFile());
        EngineSettings::install(settings);
        build();
        DebugViewController::Services s;
        s.isProcessTrusted = [] { return true; };
        s.revealFolder = [this](const QString& folder) { revealed.push_back(folder); };
        s.relaunch = [](const std::string&) {};
        s.appVersion = [] { return std::optional<std::string>("1.2.3"); };
        s.systemName = [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); };
        s.pluginLine = [] { return std::string("Plug-in: not installed"); };
        controller = std::make_unique<DebugViewController>(*model, *settings, main, std::move(s));
        model->setShowDebugPanel(true);
    }
    // Only the installed settings are replaced here. The controller stays until the members are
    // destroyed, because the harness may still be showing a view that reads it.
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }
    // Gives false when the view fails to load, with the reason in harness.error(). The view gets a
    // plain pointer, so the controller has to outlive it.
    bool show() {
        return harness.show(UiEngine::viewUrl(QStringLiteral("DebugView")), QSize(485, 560),
                            {{QStringLiteral("controller"), QVariant::fromValue(controller.get())}});
    }
    // An item that isn't found gives a marker text, so a renamed object fails the comparison
    // instead of dereferencing null.
    QString text(const char* name) {
        QQuickItem* item = harness.find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
};

TEST_F(DebugViewTest, FactsSwitchAndButtons) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    // These values come from the stubs and a fresh model: trust is stubbed as true, and no
    // plug-in, locate or rate has been reported.
    EXPECT_EQ(text("accessibilityValue"), "Granted");
    EXPECT_EQ(text("pluginValue"), "Not connected");
    EXPECT_EQ(text("lastLocateValue"), "never");
    EXPECT_EQ(text("rateValue"), "none");
    EXPECT_FALSE(harness.find("loggingSwitch")->property("isOn").toBool());
    // An empty path means that the picture could not be written.
    EXPECT_FALSE(harness.grabTo(QStringLiteral("debug-sheet")).isEmpty());

    harness.click(harness.find("loggingSwitch"));
    EXPECT_TRUE(settings->boolValue(kDiagnosticLoggingEnabledKey, false));
    // The setting has changed by the time the click returns, but the switch shows it through the
    // view, so its state is polled.
    EXPECT_TRUE(harness.waitFor([&] { return harness.find("loggingSwitch")->property("isOn").toBool(); }));

    harness.click(harness.find("revealButton"));
    EXPECT_EQ(revealed.size(), 1u);

    // The maintenance and summary buttons lie below the fold.
    QQuickItem* content = harness.find("debugContent");
    // Scrolls to the very end: content 800 high in a 500 high area gives contentY 300. Without
    // this the clicks below would aim at buttons outside the visible part.
    content->setProperty("contentY", content->property("contentHeight").toReal() - content->height());
    harness.click(harness.find("clearButton"));
    // One click only arms the button, so nothing is erased in this test.
    EXPECT_TRUE(controller->confirmClearPrefs());
    harness.click(harness.find("copyButton"));
    EXPECT_TRUE(harness.waitFor([&] { return text("copyButton") == "Copied!"; }));
    // Copying doesn't disarm the fresh start; the two button states run side by side.
    EXPECT_EQ(text("clearButton"), "Click again to confirm");
    EXPECT_FALSE(harness.grabTo(QStringLiteral("debug-sheet-armed-copied")).isEmpty());

    // The armed button and "Copied!" go back on virtual time.
    clock.advance(4'000'000'000);
    // The 4 s advance covers both the end of the armed state and the earlier reset of "Copied!" at
    // 1.5 s, so once this title is back the other one can be read without waiting.
    EXPECT_TRUE(harness.waitFor([&] { return text("clearButton") == "Clear preferences and relaunch"; }));
    EXPECT_EQ(text("copyButton"), "Copy System Info");
}

TEST_F(DebugViewTest, EscapeAndDoneClose) {
    ASSERT_TRUE(show()) << harness.error().toStdString();
    ASSERT_TRUE(harness.key(Qt::Key_Escape));
    EXPECT_FALSE(model->showDebugPanel());

    // Escape cleared the flag, so it is set again to make the button's effect visible. The harness
    // keeps the view on screen whatever the flag says.
    model->setShowDebugPanel(true);
    harness.click(harness.find("doneButton"));
    EXPECT_FALSE(model->showDebugPanel());
}

// Over the console the view is a sheet: its presenter hands the controller to the view, and the
// view's own exits clear the flag through it, as the presenter's do.
TEST_F(DebugViewTest, AsTheConsolesSheet) {
    // Declared before the harness so that it outlives the window, whose scene holds a pointer to
    // it.
    SheetPresentation presentation;
    ViewHarness host;
    // The inline window stands in for the console: it receives the presentation as a required
    // property and passes it to SheetHost, which shows whatever is presented.
    ASSERT_TRUE(host.showSource(R"(
        import QtQuick
        import Quorvelle.Ui
        Rectangle {
            id: window
            required property SheetPresentation presentation
            color: ProTheme.chrome
            SheetHost { presentation: window.presentation }
        })",
                                QSize(700, 700),
                                {{QStringLiteral("presentation"),
                                  QVariant::fromValue(&presentation)}}))
        << host.error().toStdString();
    // The presentation takes ownership of the presenter, which refers to the fixture's controller
    // and doesn't own it.
    presentation.present(std::make_unique<DebugSheetPresenter>(*controller));
    // The sheet's items may not exist yet just after present(), so the null check is part of the
    // wait.
    ASSERT_TRUE(host.waitFor([&] {
        QQuickItem* value = host.find(QStringLiteral("accessibilityValue"));
        return value && value->property("text").toString() == "Granted";
    }));
    host.grabTo(QStringLiteral("debug-sheet-over-console"));
    ASSERT_TRUE(host.key(Qt::Key_Escape));
    EXPECT_FALSE(model->showDebugPanel());

    model->setShowDebugPanel(true);
    // This presenter is never presented: cancel() has to clear the flag by itself, with no view
    // taking part.
    auto presenter = std::make_unique<DebugSheetPresenter>(*controller);
    presenter->cancel();
    EXPECT_FALSE(model->showDebugPanel());
    // Checked last so that it also covers warnings raised while the sheet was opened and closed,
    // not just those from loading.
    EXPECT_TRUE(host.warnings().isEmpty()) << host.warningsText().toStdString();
}

}  // namespace
}  // namespace qv::ui
