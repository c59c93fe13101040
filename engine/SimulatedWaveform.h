#pragma once

// Deterministic synthetic amplitude curves shown until a waveform has been learned: a speech-like
// curve for band 1 and a music-like curve for band 2. The user sees exactly these pictures, so the
// arithmetic is fixed to the operation; SimulatedWaveform.cpp is built without floating-point
// contraction for that reason.
//
// Thread: any (pure functions).

#include <vector>

namespace qv {

class SimulatedWaveform {
public:
    SimulatedWaveform() = delete;

    // Speech-like amplitude in 0...1 at a time in seconds; 0 in pauses, before 0 and after the
    // last of its 64 phrases (about 206.79 s).
    static float amplitude(double seconds);

    // Music-like amplitude in 0...1 at a time in seconds; 0 for times whose beat count does not
    // fit 64 bits (non-finite or astronomically large).
    static float musicAmplitude(double seconds);

    // count samples of a curve from time 0 over max(spanSeconds, 0.5) seconds: sample i is taken
    // at span * (i / count). Empty when count < 1.
    static std::vector<float> witness(int count, double spanSeconds);
    static std::vector<float> musicWitness(int count, double spanSeconds);
};

}  // namespace qv
