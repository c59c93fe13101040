#pragma once

// Runs the plug-in's processor without a host: a scripted play head, prepareToPlay and
// processBlock at chosen rates and block sizes, and a pump for the message thread's timers and
// asynchronous calls. The JUCE message manager lives for the whole test binary.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "plugin/PluginProcessor.h"

namespace quorvelle::test {

// What the host's transport says; tests change `info` between blocks.
class ScriptedPlayHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override {
        if (!available) return {};
        return info;
    }

    PositionInfo info;
    bool available = true;
};

class PluginHarness {
public:
    // The wrapper type the processor believes it runs in (VST3 by default).
    explicit PluginHarness(
        juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3);
    ~PluginHarness();

    QuorvellePlugin& plugin() { return *plugin_; }
    ScriptedPlayHead& head() { return head_; }

    void prepare(double sampleRate, int blockSize, int channels = 2);

    // One block through processBlock (or processBlockBypassed); the buffer is left as the
    // processor made it.
    juce::AudioBuffer<float>& process(bool bypassed = false);
    // One block whose samples are all `value` (0 gives a cleared, silent buffer).
    juce::AudioBuffer<float>& processFilled(float value);

    // Plays `count` blocks at `speed` from the play head's current time.
    void play(int count, double speed = 1.0);

    // Runs the message thread's queue (timers, asynchronous calls) for about `milliseconds`.
    static void pumpMessages(int milliseconds);

    double sampleRate() const { return sampleRate_; }
    int blockSize() const { return blockSize_; }

private:
    ScriptedPlayHead head_;
    std::unique_ptr<QuorvellePlugin> plugin_;
    juce::AudioBuffer<float> buffer_;
    juce::MidiBuffer midi_;
    double sampleRate_ = 0.0;
    int blockSize_ = 0;
};

}  // namespace quorvelle::test
