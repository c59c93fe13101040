// The host's name from each source, in order: JUCE's guess, the VST3 host's own name, then the
// folder of the executable (Ardour's headless session tool, which JUCE does not know).

#include <gtest/gtest.h>

#include "plugin/core/HostName.h"

namespace quorvelle {
namespace {

TEST(HostName, TheFirstSourceThatTellsNamesTheHost) {
    struct Case {
        const char* name;
        HostClues clues;
        const char* expected;
    };
    const Case cases[] = {
        {"JUCE knows it", {"Pro Tools", "", "/Applications/Pro Tools.app/Contents/MacOS/Pro Tools"},
         "Pro Tools"},
        {"JUCE first", {"REAPER", "Another name", "/usr/bin/reaper"}, "REAPER"},
        {"the VST3 host's name", {"", "Ardour", "/usr/lib/ardour7/luasession"}, "Ardour"},
        {"the VST3 host's name, trimmed", {"", "  Bitwig Studio \t", "/opt/bitwig/bin/x"},
         "Bitwig Studio"},
        {"a blank VST3 name says nothing", {"", "   ", "/usr/lib/ardour8/luasession"}, "Ardour"},
        {"Ardour's headless tool in LV2", {"", "", "/usr/lib/ardour7/luasession"}, "Ardour"},
        {"a folder named in capitals", {"", "", "/opt/Ardour-8.4.0/lib/ardour-lua"}, "Ardour"},
        {"the file name alone is JUCE's to judge", {"", "", "/usr/local/bin/ardourish"}, ""},
        {"a file name without a folder", {"", "", "ardour7-lua"}, ""},
        {"a folder merely containing the word", {"", "", "/home/me/my-ardour/host"}, ""},
        {"nothing known", {"", "", "/usr/bin/carla"}, ""},
        {"no source at all", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hostNameFrom(c.clues), c.expected) << c.name;
}

}  // namespace
}  // namespace quorvelle
