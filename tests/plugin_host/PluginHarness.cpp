/*
 * Drives one plug-in instance block by block against a scripted transport, on a JUCE message
 * system started once for the whole test binary. prepare has to come before any processing: it
 * sizes the one buffer that the processing calls reuse in place, and stores the rate and block
 * size from which play works out each step of the play head. The references that process and
 * processFilled return point at that shared buffer, so the next block overwrites what an earlier
 * reference shows.
 */
#include "tests/plugin_host/PluginHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plugin/core/AppLauncher.h"

namespace juce {
// The Linux message loop's single dispatch step (JUCE's own, not in its public headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace quorvelle::test {

namespace {

// One message manager for the whole binary, as in a host.
class JuceEnvironment : public testing::Environment {
public:
    void SetUp() override {
        init_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Test builds only: the application that the editor starts comes from the environment.
        const std::string installed = applauncher::applicationPath();
        // The installed path is captured by value before the override goes in, so the fallback
        // never goes through the overridden lookup. The variable is read at each call, and one set
        // to an empty string still wins, because only null falls back.
        applauncher::overridePathForTests([installed] {
            const char* path = std::getenv("QV_TEST_APP_PATH");
            return path != nullptr ? std::string(path) : installed;
        });
    }
    void TearDown() override { init_.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init_;
};

// googletest owns the registered object and deletes it.
[[maybe_unused]] testing::Environment* const kJuceEnvironment =
    testing::AddGlobalTestEnvironment(new JuceEnvironment);

}  // namespace

PluginHarness::PluginHarness(juce::AudioProcessor::WrapperType wrapper) {
    // JUCE's base constructor picks this type up, so it has to be set before construction and put
    // back afterwards, or later processors would inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    plugin_ = std::make_unique<QuorvellePlugin>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    plugin_->setPlayHead(&head_);
    head_.info.setTimeInSeconds(0.0);
}

PluginHarness::~PluginHarness() {
    plugin_->setPlayHead(nullptr);
    plugin_.reset();
}

void PluginHarness::prepare(double sampleRate, int blockSize, int channels) {
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    plugin_->setRateAndBufferSizeDetails(sampleRate, blockSize);
    plugin_->prepareToPlay(sampleRate, blockSize);
    buffer_.setSize(channels, blockSize);
    midi_.ensureSize(64);
}

juce::AudioBuffer<float>& PluginHarness::process(bool bypassed) {
    if (bypassed) {
        plugin_->processBlockBypassed(buffer_, midi_);
    } else {
        plugin_->processBlock(buffer_, midi_);
    }
    return buffer_;
}

juce::AudioBuffer<float>& PluginHarness::processFilled(float value) {
    // clear() also sets the buffer's cleared flag, which filling with zeros through a write
    // pointer would not.
    if (value == 0.0f) {
        buffer_.clear();
    } else {
        for (int ch = 0; ch < buffer_.getNumChannels(); ++ch) {
            juce::FloatVectorOperations::fill(buffer_.getWritePointer(ch), value,
                                              buffer_.getNumSamples());
        }
    }
    return process();
}

void PluginHarness::play(int count, double speed) {
    head_.info.setIsPlaying(true);
    for (int i = 0; i < count; ++i) {
        process();
        const double t = head_.info.getTimeInSeconds().orFallback(0.0);
        // The head moves after the block, so a block sees its own start time: 512 samples at 48000
        // Hz and speed 1 add about 10.67 ms.
        head_.info.setTimeInSeconds(t + speed * blockSize_ / sampleRate_);
    }
}

void PluginHarness::pumpMessages(int milliseconds) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end) {
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(1);
    }
}

}  // namespace quorvelle::test
