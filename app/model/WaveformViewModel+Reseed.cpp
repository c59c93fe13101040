// The re-seed: every learned segment and both band looks sent again to the plug-ins after a
// connection, so the copy that the session keeps is complete.

#include <algorithm>
#include <span>

#include "app/link/PluginLines.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

// At most this many samples per line: at up to 8 characters a sample, a line stays well under
// the link's 16 MiB limit, which a segment of the largest accepted size would exceed.
constexpr size_t kSamplesPerLine = 1'000'000;
// Envelope values per second on the link.
constexpr double kLinkSampleRate = 100.0;

// Thread: the re-seed queue (works on a copy).
std::vector<std::string> reseedLines(const std::vector<WaveformViewModel::LearnedSegment>& mirror) {
    std::vector<std::string> lines;
    for (const auto& segment : mirror) {
        const std::span<const float> samples(segment.samples);
        for (size_t first = 0; first < samples.size(); first += kSamplesPerLine) {
            const size_t count = std::min(kSamplesPerLine, samples.size() - first);
            const double start = segment.startSeconds + double(first) / kLinkSampleRate;
            if (auto line =
                    pluginlines::storeWaveform(segment.band, start, samples.subspan(first, count)))
                lines.push_back(std::move(*line));
        }
    }
    return lines;
}

}  // namespace

void WaveformViewModel::pushLearnedStateToPlugins() {
    assertMainThread();
    if (learnedSegmentsMirror_.empty()) return;
    // A learn sends its own segments.
    if (batchLearn_ || learnStarting_) return;

    // About 2.5 MB of text per hour of waveform: formatted off the main thread.
    if (!reseedQueue_) reseedQueue_ = scheduler_.makeQueue("com.quorvelleapp.reseed");
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    MainExecutor& main = main_;
    reseedQueue_->async([weak, &main, mirror = learnedSegmentsMirror_] {
        auto lines = reseedLines(mirror);
        main.post([weak, lines = std::move(lines)] {
            const auto alive = weak.lock();
            if (!alive || !*alive) return;
            WaveformViewModel& model = **alive;
            if (model.sendToPlugin)
                for (const std::string& line : lines) model.sendToPlugin(line);
            model.pushBandSettingsToSession(1);
            model.pushBandSettingsToSession(2);
            ScrubDiagLog::log("RE-SEMIS : " + std::to_string(lines.size()) +
                              " segment(s) + look renvoyés au plugin");
        });
    });
}

}  // namespace qv
