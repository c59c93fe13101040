#include "engine/SimulatedWaveform.h"

#include "engine/base/Checked.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qv {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kPhraseCount = 64;

double fract(double x) { return x - std::floor(x); }

// A pseudo-random number in 0...1 that depends only on k and the phase p.
double hash(int64_t k, double p) {
    return fract(std::sin(static_cast<double>(k) * 12.9898 + p) * 43758.5453);
}

// One phrase of the speech envelope: a spoken segment followed by a pause.
struct Phrase {
    double start;
    double duration;
    double pause;
    double syllableRate;
    double level;
};

// The 64 phrases from time 0, worked out once: each sample used to walk them all, three sines a
// phrase, which made the ten simulated minutes a model shows at its start cost most of a launch.
// The same arithmetic in the same order, so the curve is bit for bit what it was.
const std::array<Phrase, kPhraseCount>& phrases() {
    static const std::array<Phrase, kPhraseCount> table = [] {
        std::array<Phrase, kPhraseCount> made{};
        double start = 0.0;
        for (int64_t k = 0; k < kPhraseCount; ++k) {
            const double duration = hash(k, 1.7) * 2.1 + 1.0;
            const double h = hash(k, 4.3);
            const double pause = (h + h) + 0.35;
            made[size_t(k)] = {start, duration, pause, hash(k, 8.1) * 2.4 + 3.2,
                               hash(k, 5.9) * 0.74 + 0.26};
            start = start + (duration + pause);
        }
        return made;
    }();
    return table;
}

// Speech envelope: the phrase under t, shaped by an attack, a release and its syllables.
double speechEnvelope(double t) {
    if (!(t >= 0.0)) return 0.0;
    for (const Phrase& phrase : phrases()) {
        if (t < phrase.start + phrase.duration) {
            const double local = t - phrase.start;
            const double u = local / phrase.duration;
            double shape = 1.0;
            if (u < 0.07)
                shape = u / 0.07;  // attack
            else if (u > 0.86)
                shape = (1.0 - u) / 0.14;  // release
            const double syllables =
                std::fabs(std::sin(local * (phrase.syllableRate * std::numbers::pi))) * 0.58 + 0.42;
            return phrase.level * (syllables * shape);
        }
        if (t < phrase.pause + (phrase.start + phrase.duration)) return 0.0;
    }
    return 0.0;
}

template <typename Curve>
std::vector<float> sample(Curve curve, int count, double spanSeconds) {
    if (count < 1) return {};
    const double span = std::max(spanSeconds, 0.5);
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        samples.push_back(curve(span * (static_cast<double>(i) / static_cast<double>(count))));
    return samples;
}

}  // namespace

float SimulatedWaveform::amplitude(double t) {
    const double e = speechEnvelope(t);
    if (!(e > 0.0)) return 0.0f;
    const double s = std::sin(kTwoPi * 31.5 * t) * 0.08 +
                     (((std::sin(kTwoPi * 1.1 * t) * 0.35 + std::sin(kTwoPi * 3.3 * t) * 0.25) +
                       std::sin(kTwoPi * 8.7 * t) * 0.2) +
                      std::sin(kTwoPi * 17.2 * t) * 0.12);
    return static_cast<float>(std::min(std::fabs(s) * e, 1.0));
}

float SimulatedWaveform::musicAmplitude(double x) {
    // Slow gain with a dip and a recovery at fixed times.
    double g = 0.0;
    if (x < 5.2)
        g = std::sin((x * kTwoPi) / 3.0) * 0.08 + 0.92;
    else if (x < 5.8)
        g = ((x - 5.2) / -0.6) * 0.62 + 0.92;
    else if (x < 7.0)
        g = 0.3;
    else if (x < 7.6)
        g = ((x - 7.0) / 0.6) * 0.65 + 0.3;
    else
        g = std::sin(((x - 7.6) * kTwoPi) * 0.25) * 0.12 + 0.88;

    // Four beats a second, accented on every fourth.
    const auto n = checkedInteger<int64_t>(std::trunc(x * 4.0));
    if (!n) return 0.0f;
    const double accent = (*n & 3) == 0 ? 1.0 : ((*n & 1) != 0 ? 0.55 : 0.78);
    const double beat = accent * (std::sin(static_cast<double>(*n) * 1.7) * 0.15 + 0.85);
    const double decay = std::exp((std::fmod(x, 0.25) * -4.0) * 5.5);

    const double floor =
        std::fabs(std::sin(kTwoPi * 15.3 * x) * 0.2 +
                  (std::sin(kTwoPi * 3.1 * x) * 0.5 + std::sin(kTwoPi * 7.9 * x) * 0.3)) *
            0.1 +
        0.06;
    return static_cast<float>(std::min((floor + decay * beat) * g, 1.0));
}

std::vector<float> SimulatedWaveform::witness(int count, double spanSeconds) {
    return sample(&SimulatedWaveform::amplitude, count, spanSeconds);
}

std::vector<float> SimulatedWaveform::musicWitness(int count, double spanSeconds) {
    return sample(&SimulatedWaveform::musicAmplitude, count, spanSeconds);
}

}  // namespace qv
