// Which announced plug-in track each waveform band learns from, the include switches, and the
// text form of a learn's duration.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/model/WaveformViewModel.h"

namespace qv {
namespace {

using BandTrack = WaveformViewModel::BandTrack;

// The announced track names, earliest connection first, without empty names and repeats.
std::vector<std::string> candidateTracks(
    const std::vector<WaveformViewModel::PluginInstance>& instances) {
    std::vector<std::string> names;
    for (const auto& instance : instances) {
        if (instance.track.empty()) continue;
        if (std::find(names.begin(), names.end(), instance.track) != names.end()) continue;
        names.push_back(instance.track);
    }
    return names;
}

struct Pairing {
    std::vector<BandTrack> pairs;   // by band
    std::vector<int> pairedAnew;    // bands that took a free track, not their recorded source
};

// A recorded source keeps its band while that track is announced; a band left without one
// takes the earliest-connected track the other band has not claimed.
Pairing pairBands(const std::vector<WaveformViewModel::PluginInstance>& instances,
                  const std::string& source1, const std::string& source2) {
    std::vector<std::string> free = candidateTracks(instances);
    Pairing pairing;
    if (free.empty()) return pairing;
    std::optional<std::string> track[2];
    const std::string* sources[2] = {&source1, &source2};
    for (int i = 0; i < 2; ++i) {
        const std::string& source = *sources[i];
        if (source.empty()) continue;
        const auto found = std::find(free.begin(), free.end(), source);
        if (found == free.end()) continue;
        track[i] = *found;
        free.erase(found);
    }
    for (int i = 0; i < 2; ++i) {
        if (track[i] || free.empty()) continue;
        track[i] = free.front();
        free.erase(free.begin());
        pairing.pairedAnew.push_back(i + 1);
    }
    for (int i = 0; i < 2; ++i)
        if (track[i]) pairing.pairs.push_back(BandTrack{i + 1, *track[i]});
    return pairing;
}

}  // namespace

bool WaveformViewModel::bandIncludedInLearn(int band) const {
    return band == 1 ? waveform1InLearn_ : waveform2InLearn_;
}

std::vector<WaveformViewModel::BandTrack> WaveformViewModel::currentLearnTargetsPreview(
    bool applyIncludeFilter) const {
    std::vector<BandTrack> pairs = pairBands(pluginInstances_, band1Source_, band2Source_).pairs;
    if (applyIncludeFilter)
        std::erase_if(pairs, [&](const BandTrack& pair) { return !bandIncludedInLearn(pair.band); });
    return pairs;
}

std::vector<WaveformViewModel::BandTrack> WaveformViewModel::currentLearnTargets(
    bool applyIncludeFilter) {
    assertMainThread();
    const Pairing pairing = pairBands(pluginInstances_, band1Source_, band2Source_);
    // The session records the new pairing.
    for (int band : pairing.pairedAnew) {
        const auto pair = std::find_if(pairing.pairs.begin(), pairing.pairs.end(),
                                       [&](const BandTrack& p) { return p.band == band; });
        if (band == 1)
            setBand1Source(pair->track);
        else
            setBand2Source(pair->track);
        pushBandSettingsToSession(band);
    }
    std::vector<BandTrack> pairs = pairing.pairs;
    if (applyIncludeFilter)
        std::erase_if(pairs, [&](const BandTrack& pair) { return !bandIncludedInLearn(pair.band); });
    return pairs;
}

std::vector<std::string> WaveformViewModel::ignoredPluginTracks() const {
    const std::vector<BandTrack> pairs = currentLearnTargetsPreview(false);
    std::vector<std::string> ignored;
    for (const std::string& track : candidateTracks(pluginInstances_)) {
        const bool paired = std::any_of(pairs.begin(), pairs.end(),
                                        [&](const BandTrack& pair) { return pair.track == track; });
        if (!paired) ignored.push_back(track);
    }
    return ignored;
}

std::vector<WaveformViewModel::BandTrack> WaveformViewModel::bandsExcludedFromLearn() const {
    std::vector<BandTrack> pairs = currentLearnTargetsPreview(false);
    std::erase_if(pairs, [&](const BandTrack& pair) { return bandIncludedInLearn(pair.band); });
    return pairs;
}

std::string WaveformViewModel::formatLearnDuration(double seconds) {
    // Measured durations are finite and not negative; anything else reads as no time at all.
    const double rounded = std::isfinite(seconds) ? std::round(seconds) : 0;
    const int64_t s = rounded > 0 ? (rounded < 9.0e15 ? int64_t(rounded) : int64_t(9.0e15)) : 0;
    if (s > 59) {
        char text[48];
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
        return text;
    }
    return std::to_string(s) + " s";
}

}  // namespace qv
