#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/model/SampleBand.h"
#include "engine/WaveformInputs.h"

namespace qv {

// The amplitude samples of one waveform band, and the two questions the engine asks of them
// while it composes a frame: the bar heights around a time (window) and the amplitudes at a run
// of evenly spaced times (the tile source's slice). Until real samples arrive the band shows a
// still simulated picture, the same at every time.
//
// Thread: written on the main thread, read on the compositing threads. Every read copies the
// fields under the lock (the samples by reference: arrays are immutable and replaced whole) and
// computes outside it, so a writer never waits for a frame and a reader sees old or new samples
// whole, with the rate and flag that belong to them.
class WaveformDataStore : public std::enable_shared_from_this<WaveformDataStore> {
public:
    // The shape of the simulated picture.
    enum class WitnessStyle { speech, music };

    using Samples = std::shared_ptr<const SampleBand>;

    // A copy of the fields, for the model and for tests.
    struct State {
        Samples samples;
        double rate = 100.0;
        bool isPlugin = false;
        double playheadRatio = 1.0 / 3.0;
        double gain = 1.0;
        int64_t generation = 0;
    };

    // Shared, because the engine's provider functions hold the store too.
    static std::shared_ptr<WaveformDataStore> create(WitnessStyle style);

    WitnessStyle witnessStyle() const { return witnessStyle_; }

    // Replaces the samples, their rate and whether they are real; the generation grows by one.
    // A band shares its chunks with the model's: no sample is copied.
    void update(SampleBand samples, double rate, bool isPlugin);
    void update(const std::vector<float>& samples, double rate, bool isPlugin) {
        update(SampleBand(samples), rate, isPlugin);
    }
    // The fraction of a window's span that lies before the playhead; the generation stays.
    void setPlayheadRatio(double ratio);
    // The factor applied to every value read; the generation grows by one.
    void setGain(double gain);
    State state() const;

    // `count` bar heights (at least one) across `spanSeconds` around session time `atSeconds`,
    // the playhead at the playhead ratio of the span.
    WaveformWindow window(double atSeconds, int count, double spanSeconds) const;
    // The tile cache's view of this store; the functions keep the store alive.
    WaveformTileSource tileSource();

private:
    explicit WaveformDataStore(WitnessStyle style);

    const WitnessStyle witnessStyle_;
    mutable std::mutex mutex_;
    // guarded by mutex_
    Samples samples_;
    double rate_ = 100.0;
    bool isPlugin_ = false;
    double playheadRatio_ = 1.0 / 3.0;
    double gain_ = 1.0;
    int64_t generation_ = 0;

    // The last simulated picture and what it was computed for; guarded by witnessMutex_, taken
    // after mutex_ is released.
    struct Witness {
        int count = 0;
        double spanSeconds = 0.0;
        float gain = 0.0f;
        std::vector<float> values;
    };
    mutable std::mutex witnessMutex_;
    mutable Witness witness_;
};

}  // namespace qv
