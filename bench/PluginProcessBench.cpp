// The plug-in's audio path: the cost of one processBlock (transport reporting, the noise on
// silent blocks, and refilling the block before each call) as a fraction of the block's
// duration, against copying the block's samples once in the same process.
// Run by hand: bench_plugin_process

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "plugin/PluginProcessor.h"

namespace {

// The bench writes info between blocks, on the same thread that calls processBlock, so the
// position needs no lock.
class PlayingHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// Gives the mean over all calls, so one slow block is averaged away; blocks must be at least 1, as
// it is the divisor.
double secondsPerBlock(int blocks, const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / blocks;
}

void run(double sampleRate, int blockSize, int channels, bool silent) {
    QuorvellePlugin plugin;
    PlayingHead head;
    head.info.setIsPlaying(true);
    plugin.setPlayHead(&head);
    plugin.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::AudioBuffer<float> copy(channels, blockSize);
    juce::MidiBuffer midi;
    const double blockSeconds = blockSize / sampleRate;
    double time = 0.0;
    // 64 samples at 48 kHz last 1.33 ms, which gives about 15,000 calls; the cast drops any
    // fraction.
    const int blocks = static_cast<int>(20.0 / blockSeconds);  // 20 s of audio

    const double plugin_s = secondsPerBlock(blocks, [&] {
        // processBlock works in place, so noise left in a silent block would make the next one
        // count as signal without this refill.
        if (silent) {
            buffer.clear();
        } else {
            for (int ch = 0; ch < channels; ++ch) {
                juce::FloatVectorOperations::fill(buffer.getWritePointer(ch), 0.25f, blockSize);
            }
        }
        // Moves the transport on by one block per call, starting at 0, as a playing host would.
        head.info.setTimeInSeconds(time);
        time += blockSeconds;
        plugin.processBlock(buffer, midi);
    });
    const double copy_s = secondsPerBlock(blocks, [&] {
        for (int ch = 0; ch < channels; ++ch) {
            std::memcpy(copy.getWritePointer(ch), buffer.getReadPointer(ch),
                        sizeof(float) * static_cast<size_t>(blockSize));
        }
    });
    std::printf(
        "%6.0f Hz %5d samples %2d ch %-7s %9.3f us/block  %.6f of the block  "
        "%6.2f x a block copy\n",
        sampleRate, blockSize, channels, silent ? "silent" : "signal", plugin_s * 1e6,
        plugin_s / blockSeconds, plugin_s / copy_s);
    // head is declared after plugin and so destroyed first; detaching it keeps the plug-in from
    // holding a dangling pointer.
    plugin.setPlayHead(nullptr);
}

}  // namespace

int main() {
    // Must outlive every plug-in that run() creates, since it sets up and tears down JUCE's
    // message manager.
    const juce::ScopedJuceInitialiser_GUI init;
    for (const bool silent : {false, true}) {
        for (const int channels : {2, 16}) {
            run(48000.0, 64, channels, silent);
            run(48000.0, 512, channels, silent);
            run(96000.0, 1024, channels, silent);
        }
    }
    return 0;
}
