// The shared colour panel: its place beside the console (a table over the rule), the colour it
// opens with, picks stored opaque for the target they were made for, and closing by the user
// ending the editing. A picture of the panel beside a console stand-in goes to
// build/test-output/.

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/shell/ColorPanel.h"
#include "app/ui/harness/ViewHarness.h"
#include "tests/model/ModelFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv {
namespace {

using Target = WaveformViewModel::ColorTarget;

TEST(ColorPanelPlacement, BesideTheConsoleBottomAlignedInsideTheArea) {
    const QRect area(0, 30, 1920, 1050);  // y from 30 to 1080
    struct Case {
        const char* what;
        QRect console;
        QSize panel;
        QPoint expected;
    };
    const Case cases[] = {
        {"right of the console by 8, bottoms aligned", {100, 100, 1000, 800}, {400, 395},
         {1108, 505}},
        {"at the screen's right edge: pulled back inside it", {1000, 100, 920, 800}, {400, 395},
         {1520, 505}},
        {"right of the console would pass the edge by 211", {655, 100, 1265, 800},
         {471, 395}, {1449, 505}},
        {"wider than the area: its left on the area's left", {100, 100, 1000, 800},
         {2000, 395}, {0, 505}},
        {"never left of the area", {-1500, 100, 1000, 800}, {400, 395}, {0, 505}},
        {"console bottom near the area's top: top on the area's top", {100, -500, 1000, 700},
         {400, 395}, {1108, 30}},
        {"console bottom below the area: bottom on the area's bottom", {100, 500, 1000, 900},
         {400, 395}, {1108, 685}},
        {"no height yet: 395 stands for it", {100, 100, 1000, 800}, {400, 0}, {1108, 505}},
        {"taller than the area: bottom on the area's bottom", {100, 100, 1000, 800},
         {400, 1200}, {1108, -120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ColorPanel::panelOrigin(c.console, c.panel, area), c.expected);
    }
}

class ColorPanelTest : public test::ModelFixture {
protected:
    void SetUp() override {
        build();
        // A stand-in for the console, drawn.
        console.setText(QStringLiteral("console"));
        console.setAlignment(Qt::AlignCenter);
        console.setStyleSheet(QStringLiteral("background: #101216; color: #e2e5eb;"));
        console.resize(900, 600);
        console.move(80, 120);
        console.show();
        ASSERT_TRUE(test::waitUntil([&] { return console.windowHandle() && console.isVisible(); }));
        panel = std::make_unique<ColorPanel>(*model);
        panel->setConsoleWindow(console.windowHandle());
    }
    void TearDown() override { panel.reset(); }
    static void drain() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // What the console asks: the target, then the panel (the shell's subscription).
    void edit(Target target) {
        model->setActiveColorTarget(target);
        panel->show(target);
    }

    QLabel console;
    std::unique_ptr<ColorPanel> panel;
};

TEST_F(ColorPanelTest, OpensWithTheTargetsColourAndStoresPicksOpaque) {
    model->setPlayheadColor({0.2, 0.4, 0.6, 1});
    edit(Target::playhead);
    ASSERT_TRUE(panel->isVisible());
    const QColor shown = panel->dialog()->currentColor();
    EXPECT_NEAR(shown.redF(), 0.2, 0.01);
    EXPECT_NEAR(shown.greenF(), 0.4, 0.01);
    EXPECT_NEAR(shown.blueF(), 0.6, 0.01);
    EXPECT_FALSE(panel->dialog()->testOption(QColorDialog::ShowAlphaChannel));
    drain();
    EXPECT_EQ(model->playheadColor(), (SrgbColor{0.2, 0.4, 0.6, 1}))
        << "opening is not a pick";

    panel->dialog()->setCurrentColor(QColor::fromRgbF(1, 0, 0, 0.5));
    drain();
    EXPECT_EQ(model->playheadColor(), (SrgbColor{1, 0, 0, 1}));
    EXPECT_EQ(model->waveformColor(), WaveformViewModel::BandDefaults::color1());
}

TEST_F(ColorPanelTest, APickStaysWithTheTargetItWasMadeFor) {
    const SrgbColor playhead = model->playheadColor();
    edit(Target::waveform);
    panel->dialog()->setCurrentColor(QColor::fromRgbF(0, 1, 0));
    // The user switches to the playhead before the pick is stored.
    edit(Target::playhead);
    drain();
    EXPECT_EQ(model->waveformColor(), (SrgbColor{0, 1, 0, 1}));
    EXPECT_EQ(model->playheadColor(), playhead);
}

TEST_F(ColorPanelTest, ClosingByTheUserEndsTheEditingClosingByTheModelDoesNot) {
    edit(Target::waveform2);
    panel->dialog()->close();
    drain();
    EXPECT_EQ(model->activeColorTarget(), std::nullopt);

    edit(Target::waveform2);
    panel->close();
    drain();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(model->activeColorTarget(), Target::waveform2);
    // A pick no longer reaches the model once the panel is closed.
    const SrgbColor before = model->waveform2Color();
    panel->dialog()->setCurrentColor(QColor::fromRgbF(0, 0, 1));
    drain();
    EXPECT_EQ(model->waveform2Color(), before);
}

TEST_F(ColorPanelTest, StandsBesideTheConsoleAndFollowsIt) {
    edit(Target::waveform);
    ASSERT_TRUE(test::waitUntil([&] { return panel->dialog()->isVisible(); }));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto expected = [&] {
        return ColorPanel::panelOrigin(console.windowHandle()->frameGeometry(),
                                       panel->dialog()->frameGeometry().size(), area);
    };
    EXPECT_TRUE(test::waitUntil([&] { return panel->dialog()->frameGeometry().topLeft() == expected(); }))
        << panel->dialog()->frameGeometry().x() << "," << panel->dialog()->frameGeometry().y();
    EXPECT_GT(panel->dialog()->frameGeometry().left(), console.frameGeometry().right());

    // The panel moves along when the console moves.
    console.move(40, 100);
    ASSERT_TRUE(test::waitUntil(
        [&] { return console.windowHandle()->frameGeometry().topLeft() == QPoint(40, 100); }));
    EXPECT_TRUE(test::waitUntil([&] { return panel->dialog()->frameGeometry().topLeft() == expected(); }));

    QDir().mkpath(ui::ViewHarness::outputDir());
    QTest::qWait(200);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(screen.save(ui::ViewHarness::outputDir() + "/shell-color-panel.png"));
}

// The panel's frame as the X server has it: the window manager's frame window that holds it (the
// panel itself without a window manager), in the root window's pixels.
QRect frameOnTheServer(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QRect frame;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_window_t top = window;
        for (;;) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, top), nullptr);
            if (!tree) break;
            const xcb_window_t parent = tree->parent;
            const bool atRoot = parent == tree->root || parent == XCB_WINDOW_NONE;
            std::free(tree);
            if (atRoot) break;
            top = parent;
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, top), nullptr);
        if (geometry) {
            const int border = geometry->border_width;
            frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                          geometry->height + 2 * border);
        }
        std::free(geometry);
    }
    xcb_disconnect(connection);
    return frame;
}

// Against the screen's right and bottom edges (ctest runs this on a 1920 px screen, a 1366 x
// 768 one and a 2560 x 1600 one at scale 2): the panel is pulled back inside the available
// area, and so is the frame that the window manager puts round it, to the last pixel.
TEST_F(ColorPanelTest, ItsFrameStaysWithinTheAvailableArea) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    console.resize(std::min(900, area.width() - 40), std::min(600, area.height() - 60));
    const QPoint place(area.right() - console.width() - 20, area.bottom() - console.height() - 40);
    console.move(place);
    // The console settled first: a move of it places the panel again.
    ASSERT_TRUE(test::waitUntil(
        [&] { return console.windowHandle()->frameGeometry().topLeft() == place; }));
    QTest::qWait(300);
    edit(Target::waveform);
    ASSERT_TRUE(test::waitUntil([&] { return panel->dialog()->isVisible(); }));
    QWindow* window = panel->dialog()->windowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return window->frameMargins().top() > 0; }))
        << "the window manager framed no panel";
    // Until the place holds: the window manager answers the moves one after the other.
    QRect frame;
    QRect last;
    QElapsedTimer timer;
    timer.start();
    do {
        last = frame;
        QTest::qWait(150);
        frame = frameOnTheServer(xcb_window_t(panel->dialog()->winId()));
    } while ((frame != last || frame.isEmpty()) && timer.elapsed() < 5000);
    const double scale = screen->devicePixelRatio();
    const QRect areaInPixels(int(area.x() * scale), int(area.y() * scale),
                             int(area.width() * scale), int(area.height() * scale));
    EXPECT_TRUE(areaInPixels.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " (right edge " << frame.x() + frame.width() << ", bottom "
        << frame.y() + frame.height() << ") on an area " << areaInPixels.width() << "x"
        << areaInPixels.height();
    // Pulled back against the right edge, not left short of it (at scale 2 a frame of an odd
    // width in pixels ends one pixel short of it).
    EXPECT_GE(frame.x() + frame.width(),
              areaInPixels.x() + areaInPixels.width() - int(std::ceil(scale)) + 1);
}

// The panel is transient for the console it was opened from, as the X server has it.
TEST_F(ColorPanelTest, IsTransientForTheConsole) {
    edit(Target::waveform);
    ASSERT_TRUE(test::waitUntil([&] { return panel->dialog()->isVisible(); }));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, xcb_window_t(panel->dialog()->winId()),
                         XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool named = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4;
    const xcb_window_t owner =
        named ? *static_cast<const xcb_window_t*>(xcb_get_property_value(reply)) : 0;
    std::free(reply);
    xcb_disconnect(connection);
    EXPECT_EQ(owner, xcb_window_t(console.windowHandle()->winId()));
}

}  // namespace
}  // namespace qv
