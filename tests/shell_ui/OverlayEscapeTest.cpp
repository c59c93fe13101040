// The learning overlay as the application makes it (LearningOverlayHost), under the test
// display's window manager: the first progress panel of a launch, clicked and sent Esc through
// the display (xdotool's XTEST, as a user's mouse and keyboard), hides for the rest of that
// learn, which goes on, while another window of the application was active before.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>

#include "app/shell/LearningOverlayHost.h"
#include "app/ui/harness/ViewHarness.h"
#include "app/ui/kit/UiEngine.h"
#include "tests/model/FollowFixture.h"

namespace qv {
namespace {

using Access = WaveformViewModelTestAccess;

class OverlayEscapeTest : public test::ModelFixture {
protected:
    ui::ViewHarness harness;  // the views' engine, and a window of the application
    std::unique_ptr<LearningOverlayHost> overlay;

    void SetUp() override {
        build();
        overlay = std::make_unique<LearningOverlayHost>(
            *model, main, [this] { return &harness.engine(); }, [](const std::string&) {},
            [] { return pid_t(0); });
        overlay->subscribe(*model);
        clock.runDue();
    }
    // The overlay's panel: the application's visible tool window.
    QWindow* panel() const {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible() && window->flags().testFlag(Qt::Tool)) return window;
        return nullptr;
    }
    // Runs xdotool with `arguments` against the display; false when it cannot.
    static bool xdotool(const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }
};

TEST_F(OverlayEscapeTest, EscSentThroughTheDisplayHidesTheFirstProgressPanel) {
    ASSERT_TRUE(
        harness.showSource("import QtQuick\nRectangle { color: \"gray\" }", QSize(300, 200)))
        << harness.error().toStdString();
    ASSERT_TRUE(harness.activate());

    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{{}, 1, 3});
    ASSERT_TRUE(harness.waitFor(
        [&] {
            clock.runDue();
            return panel() && panel()->isExposed();
        },
        5000))
        << "the progress panel does not show";
    QWindow* shown = panel();
    harness.wait(200);
    EXPECT_FALSE(shown->isActive()) << "the progress panel took the keyboard as it showed";

    const QPoint centre = shown->geometry().center();
    ASSERT_TRUE(
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}))
        << "xdotool is missing (scripts/packages-test.txt)";
    ASSERT_TRUE(harness.waitFor([&] { return shown->isActive(); }, 5000))
        << "a click does not give the panel the keyboard";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(harness.waitFor(
        [&] {
            clock.runDue();
            return !shown->isVisible();
        },
        5000))
        << "Esc did not hide the panel";
    // The learn goes on, without the panel, until the overlay is next invisible.
    EXPECT_TRUE(model->batchLearn().has_value());
    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{{}, 2, 3});
    clock.runDue();
    harness.wait(100);
    EXPECT_FALSE(shown->isVisible());
}

}  // namespace
}  // namespace qv
