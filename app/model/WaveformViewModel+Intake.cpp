// Waveform intake: samples from the plug-in or a learn into the bands, learned spans.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/model/SystemWording.h"
#include "app/model/WaveformDataStore.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// Segments come from the plug-in and from session data: bounds that keep a hostile or corrupt
// segment from allocating without limit (two days of session time, ten minutes of 5 kHz).
constexpr double kMaxRate = 1000.0;
constexpr double kMaxStartSeconds = 172800.0;
constexpr size_t kMaxSegmentSamples = 3'000'000;
// Two starts closer than this are the same segment.
constexpr double kSameStartSeconds = 0.001;
constexpr float kAutoGainTarget = 0.6375f;
constexpr float kAutoGainMax = 4.5f;

// The segment at the band's rate: a peak of each covered source range when shrinking (an
// envelope must keep its peaks), a straight line between neighbours when stretching.
std::vector<float> resampled(const std::vector<float>& samples, double from, double to) {
    const double count = std::round(double(samples.size()) * to / from);
    std::vector<float> out(size_t(std::max(0.0, count)));
    const double step = from / to;
    for (size_t j = 0; j < out.size(); ++j) {
        const double position = double(j) * step;
        const size_t first = std::min(size_t(position), samples.size() - 1);
        if (step > 1.0) {
            const size_t last = std::min(samples.size(), size_t(std::ceil(position + step)));
            float peak = samples[first];
            for (size_t i = first + 1; i < last; ++i) peak = std::max(peak, samples[i]);
            out[j] = peak;
        } else {
            const size_t next = std::min(first + 1, samples.size() - 1);
            const float t = float(position - double(first));
            out[j] = samples[first] + (samples[next] - samples[first]) * t;
        }
    }
    return out;
}

void logAutoGain(int band, const SampleBand& samples, double autoGain, double userGain) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "AUTO-GAIN bande %d : pic=%.4f auto=%.2f utilisateur=%.2f → effectif=%.2f (%d "
                  "éch.)",
                  band, double(samples.peak()), autoGain, userGain, autoGain * userGain,
                  int(samples.size()));
    ScrubDiagLog::log(line);
}

}  // namespace

void WaveformViewModel::loadPluginCache(std::vector<float> samples, double rate,
                                        double startSeconds, int64_t band) {
    assertMainThread();
    const int slot = band == 2 ? 2 : 1;
    if (!(std::isfinite(rate) && rate > 0.0 && rate <= kMaxRate) ||
        !(std::isfinite(startSeconds) && std::abs(startSeconds) <= kMaxStartSeconds) ||
        samples.size() > kMaxSegmentSamples) {
        ScrubDiagLog::log("CACHE bande " + std::to_string(slot) + " refusé : " +
                          std::to_string(samples.size()) + " éch. à " + numberText(rate) +
                          "/s depuis " + numberText(startSeconds) + " s");
        return;
    }

    // A band that holds real samples keeps its rate; the first segment sets it.
    const bool bandIsReal = slot == 1 ? dataSource_ == DataSource::plugin : waveform2HasData_;
    const double bandRate = bandIsReal ? (slot == 1 ? samplesPerSecond_ : samplesPerSecond2_) : rate;
    if (rate != bandRate && !samples.empty()) {
        if (double(samples.size()) * bandRate / rate > double(kMaxSegmentSamples)) {
            ScrubDiagLog::log("CACHE bande " + std::to_string(slot) + " refusé : " +
                              std::to_string(samples.size()) + " éch. à " + numberText(rate) +
                              "/s trop longs à " + numberText(bandRate) + "/s");
            return;
        }
        samples = resampled(samples, rate, bandRate);
    }

    // Samples before session time 0 are dropped; the others keep their times.
    int64_t first = int64_t(std::round(bandRate * startSeconds));
    if (first < 0) {
        const size_t drop = std::min(samples.size(), size_t(-first));
        samples.erase(samples.begin(), samples.begin() + ptrdiff_t(drop));
        first = 0;
        startSeconds = 0.0;
    }

    // 1. The mirror keeps one entry per band and start, the latest.
    const auto same = std::find_if(
        learnedSegmentsMirror_.begin(), learnedSegmentsMirror_.end(), [&](const auto& entry) {
            return entry.band == slot &&
                   std::abs(entry.startSeconds - startSeconds) < kSameStartSeconds;
        });
    if (same != learnedSegmentsMirror_.end()) learnedSegmentsMirror_.erase(same);
    learnedSegmentsMirror_.push_back(LearnedSegment{slot, startSeconds, samples});

    // 2. Samples without a connection: the link shows they came in.
    if (!pluginConnected_) triggerConnectionFlash();

    // The band holds only the chunks that segments wrote, shared with its store: a segment far
    // along the timeline costs its own samples, and each segment copies no more than it touches.
    const size_t count = samples.size();
    if (slot == 2) {
        if (!waveform2HasData_) allSamples2_ = SampleBand();
        allSamples2_.write(size_t(first), samples);
        noteLearnedSpan(startSeconds, count, bandRate);
        samplesPerSecond2_ = bandRate;
        waveformStore2_->update(allSamples2_, samplesPerSecond2_, true);
        cacheAutoGain2_ = autoGainForPeak(allSamples2_.peak(), kAutoGainTarget, kAutoGainMax);
        waveformStore2_->setGain(waveform2Gain_ * cacheAutoGain2_);
        logAutoGain(2, allSamples2_, cacheAutoGain2_, waveform2Gain_);
        setWaveform2HasData(true);
        refreshHeartbeat();
        return;
    }

    if (dataSource_ != DataSource::plugin) allSamples_ = SampleBand();
    allSamples_.write(size_t(first), samples);
    noteLearnedSpan(startSeconds, count, bandRate);
    samplesPerSecond_ = bandRate;
    setDataSource(DataSource::plugin);
    setPluginState("ready");
    waveformStore_->update(allSamples_, samplesPerSecond_, true);
    cacheAutoGain_ = autoGainForPeak(allSamples_.peak(), kAutoGainTarget, kAutoGainMax);
    waveformStore_->setGain(manualGain_ * cacheAutoGain_);
    logAutoGain(1, allSamples_, cacheAutoGain_, manualGain_);
    refreshHeartbeat();
}

void WaveformViewModel::noteLearnedSpan(double start, size_t count, double rate) {
    if (!(rate > 0.0) || count < 1) return;
    auto spans = learnedSpans_;
    spans.push_back(TimeSpan{start, start + double(count) / rate});
    setLearnedSpans(spans);
}

bool WaveformViewModel::hasLearned(const Reel& reel) const {
    const double s = reel.startSeconds;
    const double e = s + reel.videoInfo.durationSeconds;
    if (!(e - s > 0.0)) return false;
    double covered = 0.0;
    for (const TimeSpan& span : learnedSpans_)
        covered += std::max(0.0, std::min(e, span.end) - std::max(s, span.start));
    return covered >= 0.5 * (e - s);
}

void WaveformViewModel::noteReelRemoved(double start, double duration, const std::string& name) {
    lastRemovedReel_ = RemovedReel{start, duration, name};
}

std::optional<std::string> WaveformViewModel::reelReplacesLearnedVersion(double newStart,
                                                                         double newDuration,
                                                                         float frameRate) {
    if (learnedSpans_.empty() || !lastRemovedReel_) return std::nullopt;
    const RemovedReel old = *std::exchange(lastRemovedReel_, std::nullopt);
    const double frame = frameRate > 0.0f ? 1.0 / double(frameRate) : 0.04;
    if (std::abs(old.start - newStart) < 1.0 && std::abs(old.duration - newDuration) > frame)
        return old.name;
    return std::nullopt;
}

void WaveformViewModel::registerPluginTrack(const std::string& track) {
    if (track.empty()) return;
    sessionOpen_ = true;
    if (lastLoggedPluginTrack_ == track) return;
    ScrubDiagLog::log("PLUGIN inséré sur la piste « " + track + " »");
    lastLoggedPluginTrack_ = track;
}

void WaveformViewModel::pluginHostAnnounced(int fd, const std::string& host) {
    assertMainThread();
    std::erase_if(pluginHosts_, [fd](const auto& named) { return named.first == fd; });
    if (!host.empty()) pluginHosts_.emplace_back(fd, host);
    reportPluginHost();
}

void WaveformViewModel::reportPluginHost() {
    const std::string before = SystemWording::current().daw();
    if (pluginHosts_.empty())
        SystemWording::clearReportedHost();
    else
        SystemWording::setReportedHost(pluginHosts_.back().second);
    // A hello comes after the connection that shows the texts: they are told again.
    if (SystemWording::current().daw() != before) emit pluginHostChanged();
}

void WaveformViewModel::setWaveformNameEditing(std::optional<int> slot) {
    const std::optional<int> previous = std::exchange(waveformNameEditingSlot, slot);
    if (!previous || previous == slot) return;
    if (*previous == 1) {
        if (waveform1Name_.empty()) setWaveform1Name(defaultBandName(1));
    } else if (waveform2Name_.empty()) {
        setWaveform2Name(defaultBandName(2));
    }
}

// The console's name field writes through here so that the slot picks the band.
void WaveformViewModel::setWaveformName(const std::string& name, int slot) {
    if (slot == 1)
        setWaveform1Name(name);
    else
        setWaveform2Name(name);
}

std::string WaveformViewModel::defaultBandName(int band) const {
    const std::string& source = band == 1 ? band1Source_ : band2Source_;
    if (!source.empty()) return source;
    return "Waveform " + std::to_string(band);
}

}  // namespace qv
