// Any output of the scripting client as the answer to the application's queries (the session's
// tracks, the sources a mix export can take, the timeline selection): the readers must never
// crash, a selection they take is a span that begins before it ends, and placing it on the reels
// learns only within one reel, never an empty span.
//
// The queries' process launching is not under test: the few functions of the model library it
// needs are stood in below, and trap if anything calls them.

#include <QProcess>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/BoundedProcess.h"
#include "app/model/ProToolsQueries.h"
#include "app/model/WaveformViewModel.h"

namespace qv {

std::optional<WaveformViewModel::PtslExecutable> WaveformViewModel::findPtslScript(
    const std::string&) {
    __builtin_trap();
}

void WaveformViewModel::configurePtslProcess(QProcess&, const PtslExecutable&,
                                             const std::vector<std::string>&) {
    __builtin_trap();
}

ProcessOutcome runBoundedProcess(const ProcessCommand&, const ProcessLimits&, const HostClock&) {
    __builtin_trap();
}

}  // namespace qv

namespace {

std::vector<qv::Reel> reels() {
    std::vector<qv::Reel> list(3);
    const double starts[] = {0.0, 600.0, 1200.5};
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].startSeconds = starts[i];
        list[i].videoInfo.durationSeconds = 599.0;
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using qv::ProToolsQueries;
    const std::string_view output(reinterpret_cast<const char*>(data), size);

    ProToolsQueries::parseTrackTypes(output);
    ProToolsQueries::parseMixSources(output);
    const auto selection = ProToolsQueries::parseSelection(output);
    if (selection && !(selection->start < selection->end)) __builtin_trap();

    static const std::vector<qv::Reel> onTimeline = reels();
    const auto placement = ProToolsQueries::placeSelection(onTimeline, selection);
    if (placement.reel) {
        const qv::Reel& reel = *placement.reel;
        if (!(placement.bounds.start < placement.bounds.end)) __builtin_trap();
        if (placement.bounds.start < reel.startSeconds || placement.bounds.end > reel.endSeconds())
            __builtin_trap();
        if (!placement.refusal.empty()) __builtin_trap();
    } else if (placement.refusal.empty()) {
        __builtin_trap();
    }
    return 0;
}
