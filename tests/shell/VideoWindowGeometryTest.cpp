// The pop-out video window's frame rules over screen lists, its stored frame text and the
// session's set_view_state line: no display needed.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/VideoWindowState.h"
#include "app/shell/WindowGeometry.h"

namespace qv::geometry {
namespace {

// A 1920 × 1200 primary screen with a 30-point top panel, and a second screen to its right.
Screen primary1920() { return {{0, 0, 1920, 1200}, {0, 30, 1920, 1170}, true}; }
// Its left edge is at 1920, where the primary ends, so the two share an edge without overlapping.
// It has no panel: visible and whole frame are equal.
Screen second(double width, double height) {
    return {{1920, 0, width, height}, {1920, 0, width, height}, false};
}

TEST(VideoWindowGeometry, DefaultFrameIsOnTheFirstSecondaryScreenCappedAt1280) {
    struct Case {
        const char* name;
        std::vector<Screen> screens;
        std::optional<Rect> expected;
    };
    // The width is 0.8 of the visible width, at most 1280, the height follows at 16:9, and the
    // frame is centred. For the 1920-wide screen: 1536 becomes 1280, the height is 720, x is 1920
    // + (1920 - 1280) / 2 = 2240 and y is (1080 - 720) / 2 = 180. On the single primary the
    // centring starts at 30, below the panel.
    const Case cases[] = {
        {"1920-wide second screen: 1536 capped at 1280",
         {primary1920(), second(1920, 1080)},
         Rect{1920 + 320, 180, 1280, 720}},
        {"1280-wide second screen: 0.8 × 1280",
         {primary1920(), second(1280, 800)},
         Rect{1920 + 128, 112, 1024, 576}},
        {"the primary screen listed second: the first screen is the secondary one",
         {second(1280, 800), primary1920()},
         Rect{1920 + 128, 112, 1024, 576}},
        {"a single screen: on it, in its visible frame",
         {primary1920()},
         Rect{320, 30 + (1170 - 720) / 2.0, 1280, 720}},
        {"no primary screen: the first one",
         {{{0, 0, 1000, 800}, {0, 0, 1000, 800}, false}, second(1280, 800)},
         Rect{100, 175, 800, 450}},
        {"no screen", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultVideoWindowFrame(c.screens), c.expected) << c.name;

    // The result is an index into the list, not a screen. A lone primary gives none, and with two
    // candidates the earlier one wins whatever its size.
    EXPECT_EQ(secondaryScreen({primary1920()}), std::nullopt);
    EXPECT_EQ(secondaryScreen({primary1920(), second(1280, 800), second(1920, 1080)}), 1u);
}

TEST(VideoWindowGeometry, RememberedFramesAreClampedIntoTheScreenTheyOverlapMost) {
    const std::vector<Screen> two{primary1920(), second(1920, 1080)};
    const std::vector<Screen> one{primary1920()};
    struct Case {
        const char* name;
        Rect frame;
        std::vector<Screen> screens;
        std::optional<Rect> expected;
    };
    // The screen is chosen first, then the frame is shifted onto it with its size kept. The frame
    // from 1800 to 2760 covers 120 points of the primary and 840 of the second screen, so it moves
    // to 1920. With the second screen gone, the same frame moves left to 1920 - 960. The size
    // changes only when it does not fit: 1920 × 1170 less 2 gives 1918 × 1168. No result means
    // that the remembered frame is unusable.
    const Case cases[] = {
        {"inside the second screen: unchanged",
         {2200, 140.5, 960, 540},
         two,
         Rect{2200, 140.5, 960, 540}},
        {"mostly on the second screen: pushed onto it",
         {1800, 100, 960, 540},
         two,
         Rect{1920, 100, 960, 540}},
        {"over the primary's top panel: pushed below it",
         {100, 0, 960, 540},
         two,
         Rect{100, 30, 960, 540}},
        {"on a screen since removed, touching the remaining one: moved onto it",
         {1800, 100, 960, 540},
         one,
         Rect{1920 - 960, 100, 960, 540}},
        {"off every screen", {4000, 100, 960, 540}, one, std::nullopt},
        {"larger than the screen: its visible frame less 2 points",
         {-100, -100, 4000, 3000},
         one,
         Rect{0, 30, 1918, 1168}},
        {"no more than 1 point wide", {100, 100, 1, 540}, one, std::nullopt},
        {"no more than 1 point high", {100, 100, 960, 0.5}, one, std::nullopt},
        {"not a number", {100, 100, std::nan(""), 540}, one, std::nullopt},
        {"no screen", {100, 100, 960, 540}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameClampedToAScreen(c.frame, c.screens), c.expected) << c.name;
}

TEST(VideoWindowGeometry, EqualOverlapsGoToTheEarlierScreen) {
    // Two screens side by side, the frame straddling their common edge evenly.
    const std::vector<Screen> screens{{{0, 0, 1000, 800}, {0, 0, 1000, 800}, true},
                                      {{1000, 0, 1000, 800}, {1000, 0, 1000, 800}, false}};
    // Each screen is covered by 100 × 100 points, so the order in the list decides.
    EXPECT_EQ(screenOverlappingMost({900, 100, 200, 100}, screens, true), 0u);
    // The tie goes to the first screen, whose right edge is at 1000, so the frame moves to 1000 -
    // 200 = 800.
    EXPECT_EQ(frameClampedToAScreen({900, 100, 200, 100}, screens), (Rect{800, 100, 200, 100}));
    // A little more on the later screen: it wins.
    EXPECT_EQ(screenOverlappingMost({901, 100, 200, 100}, screens, true), 1u);
    // Nothing overlapped: the first screen (full screen still needs one).
    EXPECT_EQ(screenOverlappingMost({5000, 0, 10, 10}, screens, false), 0u);
    // The fall-back to the first screen needs a list with at least one entry.
    EXPECT_EQ(screenOverlappingMost({0, 0, 10, 10}, {}, false), std::nullopt);
}

TEST(VideoWindowGeometry, FullScreenPicksByTheWholeFrameNotTheVisibleOne) {
    // The frame lies within the primary's top panel band, above its visible frame: by visible
    // frames it touches only the second screen, by whole frames it is mostly on the primary.
    const std::vector<Screen> screens{{{0, 0, 1920, 1200}, {0, 300, 1920, 900}, true},
                                      {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, false}};
    // The frame spans 1520 to 2020 across and 0 to 200 down. By whole frames it covers 400 × 200
    // points of the primary and 100 × 200 of the second screen. The primary's visible frame begins
    // at 300, so by visible frames the primary gets nothing. The last argument selects the visible
    // frames when true.
    const Rect frame{1520, 0, 500, 200};
    EXPECT_EQ(screenOverlappingMost(frame, screens, false), 0u);
    EXPECT_EQ(screenOverlappingMost(frame, screens, true), 1u);
}

TEST(VideoWindowGeometry, AspectTrimKeepsTheTopEdgeAndLeavesOnePointOfSlack) {
    const Size hd{1920, 1080};
    struct Case {
        const char* name;
        Rect frame;
        Rect content;
        std::optional<Rect> expected;
    };
    // The content is brought to the video's shape by cutting the side that is too long: 960 wide
    // allows 540 high, and 540 high allows 960 wide. At 540.8 the excess is 0.8, under one point,
    // so nothing is returned and the frame stays. With a title bar, the 28 points between frame
    // and content are added back: 540 + 28 = 568.
    const Case cases[] = {
        {"960 × 600 content: the height trimmed to 540, the top kept",
         {100, 200, 960, 600},
         {100, 200, 960, 600},
         Rect{100, 200, 960, 540}},
        {"960 × 540.8: within the slack", {100, 200, 960, 540.8}, {100, 200, 960, 540.8},
         std::nullopt},
        {"exactly 16:9", {0, 0, 1280, 720}, {0, 0, 1280, 720}, std::nullopt},
        {"too wide: the width trimmed", {100, 200, 1200, 540}, {100, 200, 1200, 540},
         Rect{100, 200, 960, 540}},
        {"with a 28-point title bar above the content: the content is trimmed, the chrome kept",
         {100, 200, 960, 628},
         {100, 228, 960, 600},
         Rect{100, 200, 960, 568}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aspectTrimmedFrame(c.frame, c.content, hd), c.expected) << c.name;
}

TEST(VideoWindowGeometry, AspectComesFromTheSessionFormatElseTheLoadedVideo) {
    const Size session{1920, 1080};
    const Size loaded{720, 576};
    EXPECT_EQ(videoAspect(session, loaded), session);
    EXPECT_EQ(videoAspect(std::nullopt, loaded), loaded);
    // No format: free resizing.
    EXPECT_EQ(videoAspect(std::nullopt, std::nullopt), std::nullopt);
    // A session format without a size does not fall back to the loaded video.
    EXPECT_EQ(videoAspect(Size{0, 1080}, loaded), std::nullopt);
    // Half a point of height is treated like no size, so being above zero is not enough.
    EXPECT_EQ(videoAspect(std::nullopt, Size{720, 0.5}), std::nullopt);
}

}  // namespace
}  // namespace qv::geometry

namespace qv {
namespace {

TEST(VideoWindowState, RectTextRoundTripsInAnyLocale) {
    // A locale with a decimal comma must not change the text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the next setlocale call may overwrite the text behind the
    // pointer.
    const std::string saved = old ? old : "C";
    // If this locale is not installed, the call changes nothing and the cases run in the locale
    // already set.
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    struct Case {
        geometry::Rect frame;
        const char* text;
    };
    const Case cases[] = {
        {{200, 140.5, 960, 540}, "{{200, 140.5}, {960, 540}}"},
        {{-1920, -0.25, 1280, 720}, "{{-1920, -0.25}, {1280, 720}}"},
        {{0.1, 1e16, 1e-7, 2}, "{{0.1, 1e+16}, {1e-07, 2}}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectText(c.frame), c.text);
        // A width of 1e-07 can be written but not read back, as the parser refuses sizes of 1
        // point or less. That case checks the writing alone.
        if (c.frame.width > 1) {
            EXPECT_EQ(parseRectText(c.text), c.frame) << c.text;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(VideoWindowState, UnusableRectTextCountsAsAbsent) {
    // Spaces around braces and commas are free; the structure is not.
    EXPECT_EQ(parseRectText("{ {200,140.5} , {960,540} }"),
              (geometry::Rect{200, 140.5, 960, 540}));
    // Well-formed text is not enough: the width of 1, the negative height, nan and inf are refused
    // for their values, and 1e999 because it exceeds the range of a double. A decimal comma is
    // refused too, since it would look like one more number.
    const char* rejects[] = {
        "",
        "{{200, 140.5}, {960}}",
        "{{200, 140.5}, {960, 540}",
        "{{200, 140.5}, {960, 540}} trailing",
        "{{200; 140.5}, {960, 540}}",
        "{{200, 140,5}, {960, 540}}",
        "{{x, 140.5}, {960, 540}}",
        "{{200, 140.5}, {1, 540}}",
        "{{200, 140.5}, {960, -540}}",
        "{{nan, 140.5}, {960, 540}}",
        "{{200, inf}, {960, 540}}",
        "{{1e999, 0}, {960, 540}}",
    };
    for (const char* text : rejects) EXPECT_EQ(parseRectText(text), std::nullopt) << text;
}

// The text is compared as a whole, so key order, the absence of spaces and the .0 after whole
// numbers are all part of the contract.
TEST(VideoWindowState, SetViewStateLineIsByteExact) {
    EXPECT_EQ(setViewStateLine({200, 140.5, 960, 540}, false),
              R"({"type":"set_view_state","x":200.0,"y":140.5,"w":960.0,"h":540.0,"pinned":false})");
    EXPECT_EQ(setViewStateLine({-1920, 0, 1512.5, 850.78125}, true),
              R"({"type":"set_view_state","x":-1920.0,"y":0.0,"w":1512.5,"h":850.78125,"pinned":true})");
    // JSON has no form for nan or infinity, so one such value withholds the whole line and does
    // not produce a partial one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(setViewStateLine({nan, 0, 960, 540}, false), std::nullopt);
    EXPECT_EQ(setViewStateLine({0, 0, inf, 540}, false), std::nullopt);
}

}  // namespace
}  // namespace qv
