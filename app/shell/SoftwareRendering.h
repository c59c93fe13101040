#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::softwarerendering {

// On a machine without a GPU both of the application's GL contexts (the windows' and the
// compositors') draw with Mesa's llvmpipe, each with a rasterizer thread per core by default:
// twice as many busy threads as cores while a movie plays. And Qt Quick, whose swaps then wait
// for no display refresh, draws the console once for every change that comes a few milliseconds
// after the last (the preview's frames, the timecode read-out, the reel strip's playhead), more
// often than the display can show.
//
// Measured while playing 1080p25 with the console shown, on 8 cores: half the cores for each
// context and updates gathered over one 60 Hz period took about a quarter less CPU, with as
// many frames shown.

struct Variable {
    std::string name;
    std::string value;

    bool operator==(const Variable&) const = default;
};

// What the process environment gets on a machine with `cores` cores: nothing when it has a
// GPU (a DRI render node); else llvmpipe's thread count and Qt's update gathering time.
std::vector<Variable> tuning(bool hasRenderNode, unsigned cores);

// Whether `dri` (the kernel's DRI device folder) holds a render node.
bool hasRenderNode(const std::filesystem::path& dri = "/dev/dri");

// Sets tuning() for this machine in the environment, keeping any value the user has set.
// Thread: main, before any other thread and before the application object exists.
void configure();

}  // namespace qv::softwarerendering
