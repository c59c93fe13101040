#include "app/model/WaveformDataStore.h"

#include <algorithm>
#include <cmath>

#include "engine/SimulatedWaveform.h"
#include "engine/base/Checked.h"

namespace qv {
namespace {

// Values are capped at 1 (a NaN reads as 1) and never clamped below.
inline float capAtOne(float value) { return value <= 1.0f ? value : 1.0f; }


// Linear interpolation between samples k and k + 1 at sample position p. A position that cannot
// be an index (infinite, NaN, beyond 64 bits) lies outside every sample and reads 0.
inline float interpolate(const SampleBand& samples, double p, std::optional<int64_t> k,
                         float gain) {
    if (!k || *k == INT64_MAX) return 0.0f;
    const float a = samples.at(*k);
    const float b = samples.at(*k + 1);
    const auto f = float(p - double(*k));
    return capAtOne((a + (b - a) * f) * gain);
}

}  // namespace

std::shared_ptr<WaveformDataStore> WaveformDataStore::create(WitnessStyle style) {
    return std::shared_ptr<WaveformDataStore>(new WaveformDataStore(style));
}

WaveformDataStore::WaveformDataStore(WitnessStyle style)
    : witnessStyle_(style), samples_(std::make_shared<const SampleBand>()) {}

void WaveformDataStore::update(SampleBand samples, double rate, bool isPlugin) {
    auto shared = std::make_shared<const SampleBand>(std::move(samples));
    Samples old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(samples_);
        samples_ = std::move(shared);
        rate_ = rate;
        isPlugin_ = isPlugin;
        ++generation_;
    }
    // `old` (possibly the last reference) is freed here, outside the lock.
}

void WaveformDataStore::setPlayheadRatio(double ratio) {
    std::lock_guard lock(mutex_);
    playheadRatio_ = ratio;
}

void WaveformDataStore::setGain(double gain) {
    std::lock_guard lock(mutex_);
    gain_ = gain;
    ++generation_;
}

WaveformDataStore::State WaveformDataStore::state() const {
    std::lock_guard lock(mutex_);
    return State{samples_, rate_, isPlugin_, playheadRatio_, gain_, generation_};
}

WaveformWindow WaveformDataStore::window(double atSeconds, int count, double spanSeconds) const {
    Samples samples;
    double rate, playheadRatio;
    bool isPlugin;
    float gain;
    {
        std::lock_guard lock(mutex_);
        samples = samples_;
        rate = rate_;
        isPlugin = isPlugin_;
        playheadRatio = playheadRatio_;
        gain = float(gain_);
    }
    const int n = std::max(count, 1);
    WaveformWindow result;
    result.firstOffsetFraction = 0.5f / float(n);
    result.stepFraction = 1.0f / float(n);

    if (isPlugin && !samples->empty() && spanSeconds > 0) {
        result.values.reserve(size_t(n));
        const double start = atSeconds - spanSeconds * playheadRatio;
        for (int i = 0; i < n; ++i) {
            const double t = start + spanSeconds * (double(i) / double(n));
            const double p = rate * t;
            // Truncation toward zero: a position just before 0 extends the line through
            // samples 0 and 1.
            result.values.push_back(interpolate(*samples, p, checkedInteger<int64_t>(p), gain));
        }
        return result;
    }

    // The simulated picture is the same at every time: it is computed again only for another
    // width, span or gain, not at every frame of an idle or playing preview.
    std::lock_guard lock(witnessMutex_);
    if (witness_.count != n || witness_.spanSeconds != spanSeconds || witness_.gain != gain) {
        witness_.values = witnessStyle_ == WitnessStyle::music
                              ? SimulatedWaveform::musicWitness(n, spanSeconds)
                              : SimulatedWaveform::witness(n, spanSeconds);
        for (float& value : witness_.values) value = capAtOne(value * gain);
        witness_.count = n;
        witness_.spanSeconds = spanSeconds;
        witness_.gain = gain;
    }
    result.values = witness_.values;
    return result;
}

WaveformTileSource WaveformDataStore::tileSource() {
    std::shared_ptr<WaveformDataStore> self = shared_from_this();
    WaveformTileSource source;
    source.generation = [self]() -> std::optional<int64_t> {
        std::lock_guard lock(self->mutex_);
        if (!self->isPlugin_ || self->samples_->empty()) return std::nullopt;
        return self->generation_;
    };
    source.slice = [self](double startSeconds, double stepSeconds, int count) {
        std::vector<float> values;
        if (count < 1) return values;
        Samples samples;
        double rate;
        float gain;
        {
            std::lock_guard lock(self->mutex_);
            samples = self->samples_;
            rate = self->rate_;
            gain = float(self->gain_);
        }
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const double p = rate * (startSeconds + stepSeconds * double(i));
            // Floor: a position just before 0 rises from 0 to sample 0.
            values.push_back(
                interpolate(*samples, p, checkedInteger<int64_t>(std::floor(p)), gain));
        }
        return values;
    };
    return source;
}

}  // namespace qv
