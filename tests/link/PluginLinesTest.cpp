/*
 * Compares the JSON lines sent to the plug-in, character for character, with the expected text.
 * Each builder returns an optional string: the first test checks the text for ordinary values, the
 * second that a number which is not finite yields no line at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/link/PluginLines.h"

namespace qv {
namespace {

// Member order, the lack of blanks and the form of numbers all count, as the comparison is on
// whole strings. The expected texts are raw strings, so \t, \" and \n in them are a backslash and
// a letter or quote: the escaped form, not the character itself.
TEST(PluginLines, WritesTheCompactFormsThePluginReads) {
    const std::vector<SavedReelEntry> reels{{"/films/r1.mov", 0.0, 1200.5},
                                            {"/films/\"r2\".mov", 3600.0, 0.12}};
    // Samples are written with four decimals, so 0.123456 becomes 0.1235 and 0 becomes 0.0000. The
    // other numbers take a shorter form, as 0.5 or 1e-05.
    const float samples[] = {0.0f, 0.25f, 1.0f, 0.123456f};
    // Filled by position: band, label, r, g, b, a, height, vpos, gain, source, expanded. The
    // "look" member of the line is not among them; it comes from the second argument of
    // setBandSettings.
    const SessionBandSettings band{2, "Dia\tlogue", 0.1, 0.5, 1.0, 1.0, 0.06, 0.75, 2.0, "Bus 1-2",
                                   false};
    struct Case {
        const char* name;
        std::optional<std::string> line;
        std::string expected;
    };
    const Case cases[] = {
        {"welcome", pluginlines::welcome(), R"({"type":"welcome"})"},
        {"view state", pluginlines::setViewState(100.0, -20.5, 1920.0, 1080.0, true),
         R"({"type":"set_view_state","x":100.0,"y":-20.5,"w":1920.0,"h":1080.0,"pinned":true})"},
        {"band settings", pluginlines::setBandSettings(band, true),
         R"({"type":"set_band_settings","band":2,"look":true,"expanded":false,"label":"Dia\tlogue","r":0.1,"g":0.5,"b":1.0,"a":1.0,"height":0.06,"vpos":0.75,"gain":2.0,"source":"Bus 1-2"})"},
        {"timecode settings", pluginlines::setTcSettings(true, 0.5, 0.12, 0.06, 0.00001),
         R"({"type":"set_tc_settings","on":true,"x":0.5,"y":0.12,"size":0.06,"bg":1e-05})"},
        {"reels", pluginlines::reelsChanged(reels),
         R"({"type":"reels_changed","reels":[{"path":"/films/r1.mov","startSeconds":0.0,"durationSeconds":1200.5},{"path":"/films/\"r2\".mov","startSeconds":3600.0,"durationSeconds":0.12}]})"},
        {"no reels", pluginlines::reelsChanged({}), R"({"type":"reels_changed","reels":[]})"},
        {"learn started", pluginlines::learnStarted(), R"({"type":"learn_started"})"},
        {"rename instance", pluginlines::renameInstance("Quorvelle 1", "Dia \"A\"\n"),
         R"({"type":"rename_instance","track":"Quorvelle 1","name":"Dia \"A\"\n"})"},
        {"offline error", pluginlines::offlineError("disque plein\n"),
         R"({"type":"offline_error","reason":"disque plein\n"})"},
        {"offline done", pluginlines::offlineDone(), R"({"type":"offline_done"})"},
        {"store waveform", pluginlines::storeWaveform(1, 12.5, samples),
         R"({"type":"store_waveform","band":1,"start":12.5,"samples":[0.0000,0.2500,1.0000,0.1235]})"},
    };
    for (const Case& c : cases) {
        // Stops before the dereference below, which needs a line to be there.
        ASSERT_TRUE(c.line.has_value()) << c.name;
        EXPECT_EQ(*c.line, c.expected) << c.name;
    }
}

// JSON has no notation for NaN or infinity, so one such value costs the whole line rather than
// being replaced.
TEST(PluginLines, MakesNoLineWithANonFiniteNumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The first sample is good, which shows that a single bad one is enough to refuse the list.
    const float badSamples[] = {0.5f, std::numeric_limits<float>::infinity()};
    SessionBandSettings band;
    band.band = 1;
    band.gain = inf;
    EXPECT_FALSE(pluginlines::setViewState(nan, 0, 640, 480, false));
    EXPECT_FALSE(pluginlines::setBandSettings(band, true));
    EXPECT_FALSE(pluginlines::setTcSettings(true, 0.5, inf, 0.06, 0));
    const std::vector<SavedReelEntry> reels{{"/a.mov", nan, 1.0}};
    EXPECT_FALSE(pluginlines::reelsChanged(reels));
    EXPECT_FALSE(pluginlines::storeWaveform(1, 0.0, badSamples));
    // The start is checked in its own right, even when there are no samples to send.
    EXPECT_FALSE(pluginlines::storeWaveform(1, inf, {}));
}

}  // namespace
}  // namespace qv
