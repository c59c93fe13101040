// Writes seed chunks for the state chunk fuzzer: a fresh state, each section alone, everything
// together, and a few damaged forms. Usage: state_chunk_seeds <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/core/SegmentLimits.h"
#include "plugin/core/StateChunk.h"

namespace {

using quorvelle::SessionData;

// Replaces a file of the same name, so a second run over the same folder renews the seeds. The
// folder must already exist, as the stream does not create it.
void writeSeed(const std::filesystem::path& folder, const std::string& name,
               const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Fills each section with values inside the reader's limits, so a load keeps them. The
// single-section seeds copy their parts from here.
SessionData everything() {
    SessionData d;
    d.segments.push_back({12.5, {0.0f, 0.5f, 1.0f}, 2});
    d.segments.push_back({60.0, std::vector<float>(100, 0.25f), 1});
    d.savedReels.push_back({"/films/reel 1.mov", 3600.0, 1234.5});
    d.savedReels.push_back({"/films/reel 2.mov", 4834.5, 900.0});
    quorvelle::BandSettings one;
    one.band = 1;
    one.label = "Dialogue";
    one.source = "Bus 1-2";
    // Copied after label and source are set, so the two bands differ only in number and expanded
    // flag.
    quorvelle::BandSettings two = one;
    two.band = 2;
    two.expanded = false;
    d.bands = {one, two};
    d.hasView = true;
    d.viewX = 100.0f;
    d.viewY = 80.0f;
    d.viewW = 1280.0f;
    d.viewH = 720.0f;
    d.viewPinned = true;
    d.hasLiteSettings = true;
    d.hasTimecodeBox = true;
    d.tcOn = true;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Makes missing parents too and accepts a folder that is already there.
    std::filesystem::create_directories(folder);
    using quorvelle::statechunk::write;

    writeSeed(folder, "fresh", write(SessionData{}));
    const SessionData all = everything();
    writeSeed(folder, "everything", write(all));

    SessionData part;
    part.segments = all.segments;
    writeSeed(folder, "segments", write(part));
    // Reset between seeds, or the next one would still carry the previous section.
    part = {};
    part.savedReels = all.savedReels;
    writeSeed(folder, "reels", write(part));
    part = {};
    part.bands = all.bands;
    writeSeed(folder, "bands", write(part));

    std::vector<uint8_t> bytes = write(all);
    // Half by whole-number division: 101 bytes would leave the first 50. Taken before the byte
    // below is changed, so the only damage here is the missing end.
    writeSeed(folder, "cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    bytes[4] = 3;  // a later version
    writeSeed(folder, "newer-version", bytes);
    writeSeed(folder, "too-short", {0x4C, 0x52, 0x56, 0x51, 2, 0, 0});

    // At the plug-in's limits and just past them.
    part = {};
    // The <= gives one segment more than the limit: a limit of 4 would write 0 to 4, five in all.
    // Each holds samples because empty segments do not count towards the limit.
    for (size_t i = 0; i <= quorvelle::limits::kMaxSegments; ++i) {
        part.segments.push_back({static_cast<double>(i), {0.5f, 0.25f}, 1});
    }
    writeSeed(folder, "segments-past-the-count", write(part));
    part = {};
    part.segments.push_back(
        {0.0, std::vector<float>(quorvelle::limits::kMaxSegmentSamples + 1, 0.5f), 2});
    writeSeed(folder, "segment-past-the-length", write(part));
    part = {};
    // Paths differ by index, and starts 10 seconds apart keep the 5-second reels from overlapping.
    for (size_t i = 0; i <= quorvelle::limits::kMaxReels; ++i) {
        part.savedReels.push_back({"/films/" + std::to_string(i) + ".mov", 10.0 * i, 5.0});
    }
    writeSeed(folder, "reels-past-the-count", write(part));
    return 0;
}
