#pragma once

// The name of the program that hosts the plug-in, as the application's texts and the plug-in's
// window say it, from every source that can tell it:
// - JUCE's guess, which reads only the executable's file name: Ardour's own window is "ardour8"
//   and is known, but its headless session tool runs as ".../ardour8/luasession" and is not;
// - the VST3 host's own name (IHostApplication::getName), which Ardour gives in every form;
// - the executable's folder, where Ardour keeps its tools ("/usr/lib/ardour8/luasession"),
//   the one source an LV2 instance in the headless tool has.
// Empty when none tells ("your DAW").
// Thread: any (pure).

#include <string>
#include <string_view>

namespace quorvelle {

struct HostClues {
    std::string juceName;        // JUCE's description of a host it knows, else empty
    std::string vst3Name;        // the VST3 host's own name, else empty
    std::string executablePath;  // the host process's executable, else empty
};

std::string hostNameFrom(const HostClues& clues);

}  // namespace quorvelle
