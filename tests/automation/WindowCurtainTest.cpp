// The window curtain with fake application windows and the simulated Pro Tools' video engine:
// windows hidden and brought back in their order with their key window, the video window pushed
// off screen and put back, each failure's line, and the staging of Pro Tools' own windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/automation/WindowCurtain.h"
#include "tests/automation/ProToolsFixture.h"
#include "tests/fakes/FakeAppWindows.h"

namespace qv::automation {
namespace {

using sim::SimulatedProTools;
using Id = AppWindowId;
using Write = ax::SimulatedAccessibility::AttributeWrite;

// Drives the window curtain against two simulated sides: fake application windows, which record
// each hide, front and key call, and a simulated Pro Tools, whose video engine owns a window that
// the curtain moves away through accessibility. Each test lowers and raises the curtain, then
// compares the recorded calls, the recorded attribute writes and the curtain's log lines with
// exact lists. The two table tests build a new desktop, Pro Tools and curtain for each case, so no
// recording carries over from one case to the next. The last test leaves lowering aside and checks
// the static helpers that stage Pro Tools' own windows.
const ax::Rect kVideoFrame{{100, 50}, {1208, 800}};
// The point in both lines is the origin of kVideoFrame written out as text, so a change to the
// frame must be made here too. The literals also pin the wording and the one-decimal format of
// points.
const std::string kPushed =
    "WindowCurtain : fenêtre vidéo Pro Tools poussée hors écran (origine (100.0, 50.0))";
const std::string kPutBack = "WindowCurtain : fenêtre vidéo Pro Tools remise à (100.0, 50.0)";

class WindowCurtainTest : public test::ProToolsFixture {
protected:
    // The video engine's writes of window positions.
    std::vector<Write> videoMoves() const {
        std::vector<Write> moves;
        // The list holds the writes to every simulated element, AXMinimized on Pro Tools' own
        // windows included, so the process id is what singles out the video engine's. The
        // attribute name is not checked: an unexpected write to the video window would show up in
        // the comparison.
        for (const Write& write : desktop.accessibility.attributeWrites()) {
            if (write.element.pid == sim::kVideoEnginePid) moves.push_back(write);
        }
        return moves;
    }
    // Builds the write expected when the curtain moves `window`. Element, attribute name and value
    // all take part in the comparison, so a move of the wrong window fails just as a wrong
    // position does.
    static Write move(const ax::Element& window, ax::Point to) {
        return Write{window, std::string(ax::kPositionAttribute), to};
    }

    qv::test::FakeAppWindows windows;
    // Declared before the curtain because the curtain's callback appends to it. Members are
    // destroyed in reverse order, so the list outlives the curtain that writes to it.
    std::vector<std::string> lines;
    WindowCurtain curtain{windows, desktop.accessibility, desktop.windows,
                          [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(WindowCurtainTest, LoweredTwiceThenRaisedBringsTheWindowsBackInOrder) {
    // The fake numbers windows from 1 in the order they are added, so console, settings and help
    // are the 1, 2 and 3 of the recorded calls.
    const Id console = windows.add();
    const Id settings = windows.add();
    const Id help = windows.add();
    windows.setKey(settings);

    curtain.lower();
    EXPECT_TRUE(windows.visibleWindows().empty());
    EXPECT_TRUE(curtain.isDown());
    // Drops the calls of the first lowering, so that the second lowering, and then the raising,
    // are each judged on their own calls.
    windows.calls.clear();
    curtain.lower();
    EXPECT_TRUE(windows.calls.empty()) << "a second lowering changes nothing";

    curtain.raise();
    // Windows come back from last to first: each one fronted lands ahead of those before it, so 3,
    // 2, 1 leaves 1 at the head of the list again. The key window is set last, once all the
    // windows are back.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"front 3", "front 2", "front 1", "key 2"}));
    EXPECT_EQ(windows.visibleWindows(), (std::vector{console, settings, help}));
    EXPECT_EQ(windows.keyWindow(), settings);
    EXPECT_FALSE(curtain.isDown());
}

TEST_F(WindowCurtainTest, AWindowHiddenAtLoweringStaysHidden) {
    const Id console = windows.add();
    const Id hiddenHelp = windows.add(false);
    const Id settings = windows.add();
    curtain.lower();
    curtain.raise();
    EXPECT_EQ(windows.visibleWindows(), (std::vector{console, settings}));
    // A call reads as a verb, a space and an id, so the text after the space is the id: "out 1"
    // gives "1", which is compared with the hidden window's "2". Neither lowering nor raising may
    // name that window.
    for (const std::string& call : windows.calls)
        EXPECT_NE(call.substr(call.find(' ') + 1), std::to_string(hiddenHelp.value)) << call;
    // No key window at lowering: none is made key.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"out 1", "out 3", "front 3", "front 1"}));
}

TEST_F(WindowCurtainTest, RaisingWithoutLoweringDoesNothing) {
    windows.add();
    // A key window and a video window are both present so that a raise that acted without a
    // lowering would leave a trace in the calls, the moves or the lines.
    windows.setKey(Id{1});
    proTools.addVideoWindow({kVideoFrame});
    curtain.raise();
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_TRUE(videoMoves().empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(WindowCurtainTest, TheLargestVideoEngineWindowIsPushedOffScreenAndPutBack) {
    struct Case {
        const char* name;
        std::vector<SimulatedProTools::VideoWindowSpec> windows;
        std::vector<ax::WindowDescription> otherEntries;
        // Which video window moves; -1: none (and no line).
        int moved;
    };
    // A candidate must be larger than 100 points in both directions, and the greatest area wins.
    // The picture covers 1208 × 800 = 966400: more than the decoy's 57600, less than 1920 × 1080 =
    // 2073600, and equal to 800 × 1208, where list order decides. The entries with a missing
    // process, owner or width would win at 4000 × 4000 if they were counted.
    const std::vector<Case> cases{
        {"none", {}, {{4000, "Finder", 0, 0, 1920, 1200}}, -1},
        {"100 points or less",
         {{{{100, 50}, {100, 800}}}, {{{300, 50}, {800, 100}}}},
         {},
         -1},
        {"a small decoy before the picture",
         {{{{20, 20}, {320, 180}}}, {kVideoFrame}},
         {},
         1},
        {"a second, larger window", {{kVideoFrame}, {{{1400, 50}, {1920, 1080}}}}, {}, 1},
        {"equal areas: the first listed", {{kVideoFrame}, {{{1400, 50}, {800, 1208}}}}, {}, 0},
        {"entries with missing fields are passed over",
         {{kVideoFrame}},
         {{std::nullopt, "Avid Video Engine", 0, 0, 4000, 4000},
          {sim::kVideoEnginePid, std::nullopt, 0, 0, 4000, 4000},
          {sim::kVideoEnginePid, "Avid Video Engine", 0, 0, std::nullopt, 4000}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each case starts with an empty window list and no recorded writes. The
        // clock and the fake application windows are still the fixture's; no application window is
        // added, so the video window is all the curtain can act on.
        ax::SimulatedDesktop caseDesktop{clock};
        SimulatedProTools caseProTools{caseDesktop, main};
        std::vector<std::string> caseLines;
        WindowCurtain caseCurtain{windows, caseDesktop.accessibility, caseDesktop.windows,
                                  [&](std::string_view line) { caseLines.emplace_back(line); }};
        // Filled in the order of `c.windows`, so that `moved` is an index into both lists.
        std::vector<ax::Element> video;
        for (const SimulatedProTools::VideoWindowSpec& spec : c.windows)
            video.push_back(caseProTools.addVideoWindow(spec));
        for (const ax::WindowDescription& entry : c.otherEntries)
            caseProTools.addWindowListEntry(entry);

        caseCurtain.lower();
        caseCurtain.raise();
        std::vector<Write> moves;
        for (const Write& write : caseDesktop.accessibility.attributeWrites()) {
            if (write.element.pid == sim::kVideoEnginePid) moves.push_back(write);
        }
        // The cases without a move must end here: -1 converted to size_t below would index far
        // outside the vectors.
        if (c.moved < 0) {
            EXPECT_TRUE(moves.empty());
            EXPECT_TRUE(caseLines.empty());
            continue;
        }
        const ax::Element window = video[static_cast<size_t>(c.moved)];
        const ax::Point origin = c.windows[static_cast<size_t>(c.moved)].frame.origin;
        // Exactly two writes are allowed: the push and the return to the origin the window had
        // before. When two video windows exist, this also shows that the other one was never
        // touched.
        EXPECT_EQ(moves, (std::vector{move(window, WindowCurtain::kOffScreen),
                                      move(window, origin)}));
        EXPECT_EQ(caseLines,
                  (std::vector<std::string>{
                      "WindowCurtain : fenêtre vidéo Pro Tools poussée hors écran (origine " +
                          WindowCurtain::pointText(origin) + ")",
                      "WindowCurtain : fenêtre vidéo Pro Tools remise à " +
                          WindowCurtain::pointText(origin)}));
    }
}

TEST_F(WindowCurtainTest, TheWindowServersPlaceFindsTheWindowAndAccessibilitysPlaceRestoresIt) {
    // The window server has the window 25 points lower than accessibility does.
    const ax::Element video = proTools.addVideoWindow({kVideoFrame, ax::Point{0, 25}});
    // The window server's entry starts at (100, 75), so its centre is (704, 475), still inside the
    // accessibility frame, which runs from y = 50 to 850. The window must go back to (100, 50):
    // writing the server's origin would leave it 25 points too low.
    curtain.lower();
    EXPECT_EQ(proTools.videoWindowPosition(video), WindowCurtain::kOffScreen);
    curtain.raise();
    EXPECT_EQ(proTools.videoWindowPosition(video), kVideoFrame.origin);
    EXPECT_EQ(lines, (std::vector{kPushed, kPutBack}));
}

TEST_F(WindowCurtainTest, VideoWindowFailuresAreLoggedAndLeaveTheWindowWhereItIs) {
    struct Case {
        const char* name;
        std::optional<SimulatedProTools::VideoFault> fault;
        bool inAccessibility;
        std::vector<std::string> lines;
        // The position writes of lowering and raising.
        std::vector<ax::Point> writes;
    };
    // The frame's centre is 100 + 1208 / 2 = 704 and 50 + 800 / 2 = 450, the point named in the
    // first two lines. In the last case only the push is listed, since a refused put-back leaves
    // no recorded write.
    const std::vector<Case> cases{
        {"another process's element at the centre",
         SimulatedProTools::VideoFault::coveredAtCentre,
         true,
         {"WindowCurtain : ⚠️ l'élément AX à (704.0, 450.0) n'appartient pas au helper vidéo "
          "(pid 4242 ≠ 4343)"},
         {}},
        {"nothing at the centre",
         std::nullopt,
         false,
         {"WindowCurtain : ⚠️ fenêtre vidéo Pro Tools introuvable par AX à (704.0, 450.0)"},
         {}},
        {"move refused",
         SimulatedProTools::VideoFault::moveRefused,
         true,
         {"WindowCurtain : ⚠️ kAXPosition en écriture refusé sur la fenêtre vidéo Pro Tools"},
         {}},
        {"put-back refused",
         SimulatedProTools::VideoFault::putBackRefused,
         true,
         {kPushed, "WindowCurtain : fenêtre vidéo Pro Tools ⚠️ NON remise (kAXPosition refusé)"},
         {WindowCurtain::kOffScreen}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax::SimulatedDesktop caseDesktop{clock};
        SimulatedProTools caseProTools{caseDesktop, main};
        std::vector<std::string> caseLines;
        WindowCurtain caseCurtain{windows, caseDesktop.accessibility, caseDesktop.windows,
                                  [&](std::string_view line) { caseLines.emplace_back(line); }};
        std::optional<ax::Element> video;
        if (c.inAccessibility) {
            video = caseProTools.addVideoWindow({kVideoFrame});
            if (c.fault) caseProTools.setVideoFault(*video, *c.fault);
        } else {
            // Only the window server's list gets this entry. No accessibility element stands
            // behind it, so the curtain finds a candidate by size but nothing at its centre.
            caseProTools.addWindowListEntry(
                {sim::kVideoEnginePid, "Avid Video Engine", 100, 50, 1208, 800});
        }
        caseCurtain.lower();
        caseCurtain.raise();
        // Raised once more: nothing is tried again.
        caseCurtain.raise();
        EXPECT_EQ(caseLines, c.lines);
        std::vector<ax::Point> writes;
        for (const Write& write : caseDesktop.accessibility.attributeWrites()) {
            // Reading the value as a point doubles as a check: std::get throws if the video window
            // received a write of another type.
            if (write.element.pid == sim::kVideoEnginePid)
                writes.push_back(std::get<ax::Point>(write.value));
        }
        EXPECT_EQ(writes, c.writes);
        // Holds even when the put-back was refused: the curtain lets go of the window after one
        // attempt instead of staying down for it.
        EXPECT_FALSE(caseCurtain.isDown());
        if (video && c.fault != SimulatedProTools::VideoFault::putBackRefused) {
            EXPECT_EQ(caseProTools.videoWindowPosition(*video), kVideoFrame.origin);
        }
    }
}

TEST_F(WindowCurtainTest, ACurtainThatHidNothingLowersAgainButLeavesTheMovedWindow) {
    const ax::Element video = proTools.addVideoWindow({kVideoFrame});
    curtain.lower();
    EXPECT_TRUE(curtain.isDown()) << "the video window is off screen";
    const Id console = windows.add();
    // With no application window hidden so far, this lowering still takes the new console away.
    // The video window is already off screen and must not be pushed again: its stored origin has
    // to remain (100, 50), the place the put-back line names.
    curtain.lower();
    EXPECT_EQ(windows.visibleWindows(), std::vector<Id>{});
    EXPECT_EQ(videoMoves(), (std::vector{move(video, WindowCurtain::kOffScreen)}));
    curtain.raise();
    EXPECT_EQ(windows.visibleWindows(), std::vector{console});
    EXPECT_EQ(lines, (std::vector{kPushed, kPutBack}));
}

TEST_F(WindowCurtainTest, ProToolsWindowsStagedAroundTheEditWindow) {
    const ax::Element edit = proTools.addWindow({"Edit: Reel 1"});
    const ax::Element mix = proTools.addWindow({"Mix: Reel 1"});
    const ax::Element minimized = proTools.addWindow({"Video", {}, true});
    const ax::Element untitled = proTools.addWindow({std::nullopt});
    const ax::Element editLike = proTools.addWindow({"Editor Preferences"});
    const ax::Element app = proTools.application();

    EXPECT_EQ(WindowCurtain::frontmostWindow(toolkit, app), edit);
    // "Edit" need not be the whole title: it spares "Editor Preferences" as well as the edit
    // window. The result lists only the windows this call minimised, so the one already minimised
    // is absent, while a window without a title counts as not matching.
    EXPECT_EQ(WindowCurtain::minimizeProTools(toolkit, app, {"Edit"}), (std::vector{mix, untitled}));
    for (const ax::Element& window : {edit, editLike}) EXPECT_FALSE(proTools.isMinimized(window));
    for (const ax::Element& window : {mix, minimized, untitled})
        EXPECT_TRUE(WindowCurtain::isMinimized(toolkit, window));
    std::vector<Write> writes = desktop.accessibility.attributeWrites();
    // The window that was minimised beforehand gets no write at all, so a caller that restores the
    // returned windows leaves that one as it was.
    EXPECT_EQ(writes, (std::vector{Write{mix, "AXMinimized", true}, Write{untitled, "AXMinimized", true}}));

    // A value that is not a flag, or none, is not minimised; no focused window reads as none.
    desktop.accessibility.setAttribute(mix, "AXMinimized", 1.0);
    desktop.accessibility.setAttributeError(untitled, "AXMinimized", ax::ReadError::noValue);
    EXPECT_FALSE(WindowCurtain::isMinimized(toolkit, mix));
    EXPECT_FALSE(WindowCurtain::isMinimized(toolkit, untitled));
    // The attribute now holds text, and even the title of an existing window does not count: only
    // an element is taken as the focused window.
    desktop.accessibility.setAttribute(app, "AXFocusedWindow", std::string("Edit: Reel 1"));
    EXPECT_EQ(WindowCurtain::frontmostWindow(toolkit, app), std::nullopt);
}

}  // namespace
}  // namespace qv::automation
