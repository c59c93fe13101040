/*
 * Checks, table by table, the texts of the plug-in's editor: the status sentence with its tone,
 * the learn button's state and the splitting of a sentence into two lines. Each row fills the
 * inputs by hand and compares the result with literal text, so neither a window nor a host nor a
 * live link takes part. A changed wording or a changed order of precedence between conditions
 * shows up as a failing row and has to be changed here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/core/EditorStatus.h"
#include "plugin/core/LinkConversation.h"

namespace quorvelle {
namespace {

using Tone = StatusTone;

// Expected where this instance is not connected while the count of live connections is above zero.
const std::string kAnother = "Another Quorvelle plug-in is connected. This one stays idle.";
// The same sentence serves learn states 0 and 2; the tone alone differs, linked in the first and
// attention in the second.
const std::string kStalled =
    "Pro Tools has stopped calling this insert - check Bypass, track Active, and Dynamic "
    "Plug-in Processing";

TEST(EditorStatus, SentenceAndToneByLearnStateAndLink) {
    struct Case {
        const char* name;
        StatusInputs in;
        StatusText out;
    };
    // Fixes the host, so that a row states just what differs. The learn error and the store
    // refusal are not parameters; the two rows that need them use the copies made below.
    auto in = [](int32_t learn, bool connecting, bool connected, int live = 0,
                 bool bypassed = false, bool stalled = false) {
        StatusInputs s;
        s.learnState = learn;
        s.stillConnecting = connecting;
        s.connected = connected;
        s.liveConnections = live;
        s.bypassed = bypassed;
        s.stalled = stalled;
        s.host = "Pro Tools";
        return s;
    };
    // Without the error these inputs describe an idle, linked plug-in; the row shows that the
    // error text takes the place of "App connected".
    StatusInputs failed = in(0, false, true);
    failed.learnError = LinkConversation::kSelectionErrorText;
    // Learn state 2 on a live link would otherwise read "App connected - Waveform ready"; the
    // refusal replaces it and turns the tone to attention.
    StatusInputs refused = in(2, false, true);
    refused.storeRefusal = "Waveform not kept";
    // Several rows fix precedence. One has a live connection and a socket still connecting, and
    // expects "Connecting...". Bypass has the linked tone in learn state 0 but attention in state
    // 2, where a waveform is ready and will not follow.
    const Case cases[] = {
        {"learning", in(1, false, true), {"Learning...", Tone::plain}},
        {"idle, connecting", in(0, true, false), {"Connecting...", Tone::connecting}},
        {"idle, no application", in(0, false, false),
         {"App not connected - click the logo to open it", Tone::attention}},
        {"idle, another instance linked", in(0, false, false, 1), {kAnother, Tone::attention}},
        {"idle, linked and bypassed", in(0, false, true, 1, true),
         {"Bypassed in Pro Tools - the waveform will not follow", Tone::linked}},
        {"idle, linked and stalled", in(0, false, true, 1, false, true),
         {kStalled, Tone::linked}},
        {"idle, linked", in(0, false, true, 1), {"App connected", Tone::linked}},
        {"idle, linked while another socket connects", in(0, true, true, 1),
         {"Connecting...", Tone::connecting}},
        {"ready, connecting", in(2, true, false), {"Connecting...", Tone::connecting}},
        {"ready, no application", in(2, false, false),
         {"Waveform ready, but app not connected - click the logo to open it", Tone::attention}},
        {"ready, another instance linked", in(2, false, false, 2), {kAnother, Tone::attention}},
        {"ready, bypassed", in(2, false, true, 1, true),
         {"Waveform ready, but bypassed in Pro Tools - it will not follow", Tone::attention}},
        {"ready, stalled", in(2, false, true, 1, false, true), {kStalled, Tone::attention}},
        {"ready, linked", in(2, false, true, 1),
         {"App connected - Waveform ready", Tone::linked}},
        {"failed selection learn", failed,
         {"Select a range in Pro Tools, then Learn", Tone::attention}},
        {"refused waveform", refused, {"Waveform not kept", Tone::attention}},
    };
    for (const Case& c : cases) EXPECT_EQ(editorStatus(c.in), c.out) << c.name;
}

// Another host, or one the plug-in does not know, is named as such, without Pro Tools' checks.
TEST(EditorStatus, TheBypassAndStallTextsNameTheHost) {
    struct Case {
        std::string host;
        int32_t learnState;
        bool bypassed;
        std::string text;
    };
    // An empty host becomes "your DAW" within a sentence and "Your DAW" at its start, so the stall
    // text needs its own capitalised form.
    const Case cases[] = {
        {"Ardour", 0, true, "Bypassed in Ardour - the waveform will not follow"},
        {"", 0, true, "Bypassed in your DAW - the waveform will not follow"},
        {"REAPER", 2, true, "Waveform ready, but bypassed in REAPER - it will not follow"},
        {"", 2, true, "Waveform ready, but bypassed in your DAW - it will not follow"},
        {"Bitwig Studio", 0, false,
         "Bitwig Studio has stopped calling this insert - check that it is not bypassed and "
         "that its track is active"},
        {"", 2, false,
         "Your DAW has stopped calling this insert - check that it is not bypassed and that its "
         "track is active"},
        {"Pro Tools", 2, false, kStalled},
    };
    for (const Case& c : cases) {
        StatusInputs in;
        in.learnState = c.learnState;
        in.connected = true;
        in.liveConnections = 1;
        in.bypassed = c.bypassed;
        // Each row tests one condition: a row that is not bypassed counts as stalled and expects
        // the stall sentence.
        in.stalled = !c.bypassed;
        in.host = c.host;
        EXPECT_EQ(editorStatus(in).text, c.text) << "host \"" << c.host << "\"";
    }
}

// The conversation does not know the host: the window puts its name in the selection learn's
// refusal; any other learn error is shown as it came.
TEST(EditorStatus, TheSelectionLearnsRefusalNamesTheHost) {
    struct Case {
        std::string host;
        std::string learnError;
        std::string text;
    };
    // The first and last rows share the host Ardour, so the error text alone decides whether a
    // host's name is put in.
    const Case cases[] = {
        {"Ardour", LinkConversation::kSelectionErrorText, "Select a range in Ardour, then Learn"},
        {"", LinkConversation::kSelectionErrorText, "Select a range in your DAW, then Learn"},
        {"Pro Tools", LinkConversation::kSelectionErrorText,
         "Select a range in Pro Tools, then Learn"},
        {"Ardour", LinkConversation::kLearnFailedText, LinkConversation::kLearnFailedText},
    };
    for (const Case& c : cases) {
        StatusInputs in;
        in.connected = true;
        in.liveConnections = 1;
        in.host = c.host;
        in.learnError = c.learnError;
        EXPECT_EQ(editorStatus(in), (StatusText{c.text, StatusTone::attention}))
            << "host \"" << c.host << "\"";
    }
}

TEST(EditorStatus, LearnButtonOnlyForTheSecondFrontEnd) {
    struct Case {
        bool lite, pro;
        int32_t learn;
        size_t segments;
        LearnButtonState state;
    };
    // The button needs lite without pro: neither flag, both, or pro alone give the default state.
    // In the last row the running learn outranks the three segments, so the label is "Learning..."
    // and not the insert text.
    const Case cases[] = {
        {false, false, 0, 0, {}},
        {true, true, 0, 0, {}},
        {false, true, 0, 0, {}},
        {true, false, 0, 0, {true, "Learn Selection", true}},
        {true, false, 2, 3, {true, "Learn & Insert Selection", true}},
        {true, false, 1, 3, {true, "Learning...", false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(learnButtonState(c.lite, c.pro, c.learn, c.segments), c.state)
            << c.lite << c.pro << c.learn << c.segments;
    }
}

TEST(EditorStatus, SplitPrefersAFullStopNearTheMiddle) {
    // One unit per character.
    auto width = [](std::string_view text) { return static_cast<float>(text.size()); };
    // Nineteen a's and a blank make 20, nine b's and a comma reach 30, and the full stop is
    // character 35 of 40.
    const std::string forty = "aaaaaaaaaaaaaaaaaaa bbbbbbbbb, ccc. dddd";
    // The widths and sums below count on this length, so a changed string stops the test here.
    ASSERT_EQ(forty.size(), 40u);
    struct Case {
        std::string text;
        float maxWidth;
        std::vector<std::string> lines;
    };
    // The sums are the distance from the middle, 20, plus a charge for the kind of break; the
    // lowest fitting sum wins, here 15 against 20 and 24. A half exactly as wide as the limit
    // still fits: at width 30 the comma's half is 30 wide, and at width 20 the second half is 20.
    // The blank at the break belongs to neither line.
    const Case cases[] = {
        // Candidates at 20 (blank: 0 + 24), 30 (comma: 10 + 10), 35 (full stop: 15 + 0).
        {forty, 36, {"aaaaaaaaaaaaaaaaaaa bbbbbbbbb, ccc.", "dddd"}},
        // The full stop's half no longer fits: the comma wins.
        {forty, 30, {"aaaaaaaaaaaaaaaaaaa bbbbbbbbb,", "ccc. dddd"}},
        // Only the blank at 20 leaves two fitting halves.
        {forty, 20, {"aaaaaaaaaaaaaaaaaaa", "bbbbbbbbb, ccc. dddd"}},
        {forty, 40, {forty}},
        {forty, 10, {forty}},  // no split fits: one overflowing line
        {"x", 0, {"x"}},
        {"App connected", 9, {"App", "connected"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitAtSentence(c.text, c.maxWidth, width), c.lines) << c.maxWidth;
    }
}

}  // namespace
}  // namespace quorvelle
