/*
 * Checks the pure placement arithmetic of the shell's windows: where two auxiliary windows stand
 * around the console's centre line, how a window is kept on a visible frame, how the console is
 * centred or shrunk, and which screen is chosen. Most tests walk a table of cases and print the
 * case's name on failure. Y grows downwards. The expected values are whole numbers or halves,
 * which floating point holds exactly, so they are compared without a tolerance.
 */
#include <gtest/gtest.h>

#include "app/shell/WindowGeometry.h"

namespace qv::geometry {
namespace {

TEST(WindowGeometry, AuxiliaryWindowsStandOverTheConsoleCentre) {
    // A console whose centre line is at x = 1000 and y = 600.
    const Rect console{367.5, 128.5, 1265, 943};
    struct Case {
        const char* name;
        bool help;
        bool settings;
        AuxLeftEdges expected;
    };
    // With both windows open, each keeps 8 from the centre line instead of the pair being centred
    // as a group: help starts at 1000 - 8 - 485 = 507, settings at 1000 + 8 = 1008. A window alone
    // is centred on the line: 1000 - 485 / 2 = 757.5.
    const Case cases[] = {
        {"both: help left, 16 apart", true, true, {507.0, 1008.0}},
        {"help alone, centred", true, false, {757.5, std::nullopt}},
        {"settings alone, centred", false, true, {std::nullopt, 757.5}},
        {"neither", false, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auxLeftEdges(console, c.help, c.settings, 485, 485), c.expected) << c.name;
    // A missing help window counts as width 0.
    EXPECT_EQ(auxLeftEdges(console, true, true, 0, 485), (AuxLeftEdges{992.0, 1008.0}));
}

TEST(WindowGeometry, PoseCentresVerticallyAndKeepsTheWindowOnTheVisibleFrame) {
    const Rect screen{0, 30, 1920, 1170};  // a top panel of 30 above the visible frame
    const Size aux{485, 655};
    struct Case {
        const char* name;
        Size size;
        double left;
        // The vertical centre wanted for the window, not its top: 600 with a height of 655 gives a
        // top of 600 - 327.5 = 272.5.
        double midY;
        std::optional<Rect> frame;
        Rect expected;
    };
    // When the window is larger than the frame, the two axes differ: horizontally the right edge
    // wins (1920 - 2000 = -80), vertically the top wins (30), so the overflow goes left and down.
    const Case cases[] = {
        {"inside: unchanged", aux, 1008, 600, screen, {1008, 272.5, 485, 655}},
        {"near the right edge: pushed left", aux, 1700, 600, screen, {1435, 272.5, 485, 655}},
        {"past the left edge: pushed right", aux, -40, 600, screen, {0, 272.5, 485, 655}},
        {"near the top: pushed down to the frame's top",
         aux,
         100,
         200,
         screen,
         {100, 30, 485, 655}},
        {"near the bottom: pushed up", aux, 100, 1100, screen, {100, 545, 485, 655}},
        {"taller than the frame: top on the frame's top",
         {485, 1400},
         100,
         600,
         screen,
         {100, 30, 485, 1400}},
        {"wider than the frame: right edge on the frame's right",
         {2000, 655},
         100,
         600,
         screen,
         {-80, 272.5, 2000, 655}},
        {"no screen: unclamped", aux, 1700, 200, std::nullopt, {1700, -127.5, 485, 655}},
        {"second screen to the right",
         aux,
         3500,
         600,
         Rect{1920, 0, 1920, 1200},
         {3355, 272.5, 485, 655}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pose(c.size, c.left, c.midY, c.frame), c.expected) << c.name;
}

TEST(WindowGeometry, ConsoleIsCentredOnItsScreen) {
    // The area's own origin counts: y is 30 + (1170 - 943) / 2 = 143.5.
    EXPECT_EQ(centeredFrame({1265, 943}, Rect{0, 30, 1920, 1170}), (Rect{327.5, 143.5, 1265, 943}));
    EXPECT_EQ(centeredFrame({1265, 943}, Rect{1920, 0, 1280, 1024}),
              (Rect{1927.5, 40.5, 1265, 943}));
    EXPECT_EQ(centeredFrame({1265, 943}, std::nullopt), (Rect{0, 0, 1265, 943}));
}

// The console with its title bar and menu bar (1265 x 943 + 28 + 26 of decorations) on the
// screens users have: it fits the available area, shrunk down to its minimum if it must, and its
// title bar is never above the area's top.
TEST(WindowGeometry, ConsoleFitsTheAvailableAreaOfItsScreen) {
    const Size console{1267, 999};
    const Size minimum{1012, 656};
    struct Case {
        const char* name;
        std::optional<Rect> visible;
        Rect expected;
    };
    // Each dimension is cut to the area, then raised to the minimum: a height of 999 becomes 768
    // on the 768 area, but 656 on the 600 one. What still overflows starts at the area's corner,
    // since centring 1012 on 800 would put the left edge at -6.
    const Case cases[] = {
        {"1920 x 1200: centred, its size kept", Rect{0, 0, 1920, 1200},
         {326.5, 100.5, 1267, 999}},
        {"1366 x 768: as tall as the area, top on the area's top", Rect{0, 0, 1366, 768},
         {49.5, 0, 1267, 768}},
        {"1366 x 768 under a 28 px panel", Rect{0, 28, 1366, 740}, {49.5, 28, 1267, 740}},
        {"2560 x 1600 at scale 2 (1280 x 800)", Rect{0, 0, 1280, 800}, {6.5, 0, 1267, 800}},
        {"narrower and lower than the minimum: left and top edges on the area's",
         Rect{100, 50, 800, 600}, {100, 50, 1012, 656}},
        {"a second screen to the right", Rect{1920, 0, 1366, 768}, {1969.5, 0, 1267, 768}},
        {"no screen: at the origin", std::nullopt, {0, 0, 1267, 999}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedCenteredFrame(console, minimum, c.visible), c.expected) << c.name;
}

TEST(WindowGeometry, ScreenChoiceFallsBackFromWindowToConsoleToPrimary) {
    // The three differ only in x, so equality tells which one was chosen.
    const Rect a{0, 0, 10, 10}, b{10, 0, 10, 10}, c{20, 0, 10, 10};
    EXPECT_EQ(placementScreen(a, b, c), a);
    EXPECT_EQ(placementScreen(std::nullopt, b, c), b);
    EXPECT_EQ(placementScreen(std::nullopt, std::nullopt, c), c);
    EXPECT_EQ(placementScreen(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace qv::geometry
