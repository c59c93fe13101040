/*
 * Hosts a plug-in through JUCE and drives it block by block on the caller's behalf. Both loaders
 * start the JUCE session, look up a plug-in description and pass the first one found to a shared
 * helper, which creates the instance and wraps it in an adapter. The adapter owns the instance,
 * its audio buffer and a play head; process() advances the play head's time, so transport calls
 * and audio blocks work on the same state. The session sits in a function-local static that
 * shutdown() empties, so plug-ins have to be destroyed before that call, and a later load or
 * pumpMessages starts a new session.
 */
#include "tests/hosting/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace juce {
// The Linux message loop's single dispatch step (JUCE's own, not in its public headers).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace quorvelle::hosting {

namespace {

// Message thread only.
std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& juceSession() {
    // A pointer rather than the object itself, so that the session can be ended at a chosen moment
    // instead of during static destruction.
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> session;
    return session;
}

void ensureJuce() {
    // Calling this again while a session exists changes nothing; after shutdown() it creates a
    // fresh one.
    if (!juceSession()) juceSession() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

// The host's transport; written by any thread, read by the plug-in on the audio thread.
class ScriptedPlayHead final : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override {
        PositionInfo info;
        const double seconds = seconds_.load();
        info.setTimeInSeconds(seconds);
        // Rounded, not truncated: the seconds are a sum of block lengths, and a sum that lands a
        // hair below a whole sample would otherwise report one sample too few. At 48000 Hz, 0.5 s
        // gives sample 24000.
        info.setTimeInSamples(static_cast<int64_t>(std::llround(seconds * sampleRate_.load())));
        info.setIsPlaying(playing_.load());
        const int base = frameRateBase_.load();
        // A base of 0, the initial value, means that the host reports no frame rate; the position
        // then carries no edit origin either.
        if (base > 0) {
            auto rate = FrameRate().withBaseRate(base);
            // withDrop() returns a changed copy, so the result has to be assigned back.
            if (drop_.load()) rate = rate.withDrop();
            info.setFrameRate(rate);
            info.setEditOriginTime(0.0);  // VST3 carries the rate only with the edit origin
        }
        return info;
    }

    std::atomic<double> seconds_{0.0};
    std::atomic<bool> playing_{false};
    std::atomic<double> sampleRate_{48000.0};
    std::atomic<int> frameRateBase_{0};
    std::atomic<bool> drop_{false};
};

class JuceHostedPlugin final : public HostedPlugin {
public:
    JuceHostedPlugin(std::unique_ptr<juce::AudioPluginInstance> instance, double sampleRate,
                     int blockSize)
        : instance_(std::move(instance)), sampleRate_(sampleRate), blockSize_(blockSize) {
        // The play head needs its own copy of the rate to turn seconds into samples.
        head_.sampleRate_ = sampleRate;
        // processBlock() works in place, with input and output in the same channels, so the buffer
        // has to hold the larger of the two counts. One input and two outputs need 2 channels; a
        // plug-in that reports none still gets 1.
        const int channels = std::max(instance_->getTotalNumInputChannels(),
                                      instance_->getTotalNumOutputChannels());
        buffer_.setSize(std::max(channels, 1), blockSize);
        // The play head, rate and block size are set before prepareToPlay(), so the plug-in can
        // already query them while it prepares.
        instance_->setPlayHead(&head_);
        instance_->setRateAndBufferSizeDetails(sampleRate, blockSize);
        instance_->prepareToPlay(sampleRate, blockSize);
    }

    ~JuceHostedPlugin() override {
        // Teardown runs in the reverse order of the setup. The explicit reset matters because
        // head_ is declared after instance_ and would be destroyed before it: the instance ends
        // here while the play head and the buffer still exist.
        instance_->releaseResources();
        instance_->setPlayHead(nullptr);
        instance_.reset();
    }

    std::string name() const override { return instance_->getName().toStdString(); }
    std::string formatName() const override {
        return instance_->getPluginDescription().pluginFormatName.toStdString();
    }

    void setTransport(double seconds, bool playing) override {
        head_.seconds_ = seconds;
        head_.playing_ = playing;
    }
    void setFrameRate(int base, bool drop) override {
        head_.frameRateBase_ = base;
        head_.drop_ = drop;
    }
    double transportSeconds() const override { return head_.seconds_.load(); }
    void setTrackName(const std::string& name) override {
        juce::AudioProcessor::TrackProperties properties;
        // Decoded as UTF-8 explicitly, so that track names with accents or other non-ASCII
        // characters arrive intact.
        properties.name = juce::String::fromUTF8(name.c_str());
        instance_->updateTrackProperties(properties);
    }

    // The input is written anew for each block because the plug-in has overwritten it with its
    // output. With 0 blocks nothing runs and the result is 0.
    float process(int blocks, float fill) override {
        float peak = 0.0f;
        for (int i = 0; i < blocks; ++i) {
            for (int ch = 0; ch < buffer_.getNumChannels(); ++ch) {
                juce::FloatVectorOperations::fill(buffer_.getWritePointer(ch), fill, blockSize_);
            }
            // clear() also sets the buffer's own cleared flag, which getWritePointer() has just
            // reset, so hasBeenCleared() answers true for silent input.
            if (fill == 0.0f) buffer_.clear();
            // A plug-in may leave MIDI output in this buffer; without the clear it would come back
            // as input of the next block.
            midi_.clear();
            instance_->processBlock(buffer_, midi_);
            // Assigned, not accumulated: an earlier, louder block leaves no trace in the result.
            peak = buffer_.getMagnitude(0, blockSize_);
            if (head_.playing_.load()) {
                // Moved on after the block, so the plug-in sees the time at which the block
                // starts. 480 samples at 48000 Hz add 0.01 s.
                head_.seconds_ = head_.seconds_.load() + blockSize_ / sampleRate_;
            }
        }
        return peak;
    }

    void setNonRealtime(bool offline) override { instance_->setNonRealtime(offline); }

    // The host keeps the plug-in's chunk inside its own record (the component's state in
    // base64 under "IComponent"); these hand over the chunk itself, as a session stores it.
    std::vector<uint8_t> saveState() override {
        juce::MemoryBlock block;
        instance_->getStateInformation(block);
        // Null when the data isn't XML in JUCE's binary wrapping; that case and a record without
        // the component element both give an empty vector.
        const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(),
                                                                static_cast<int>(block.getSize()));
        const auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        if (component == nullptr) return {};
        juce::MemoryBlock chunk;
        // MemoryBlock's base64 is JUCE's own form with the size in front, not the standard one, so
        // it has to be read and written by this matching pair of calls.
        chunk.fromBase64Encoding(component->getAllSubText());
        const auto* bytes = static_cast<const uint8_t*>(chunk.getData());
        return std::vector<uint8_t>(bytes, bytes + chunk.getSize());
    }

    // Builds the record that saveState() takes apart, with the component's chunk as its one
    // element.
    void loadState(const std::vector<uint8_t>& bytes) override {
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")
            ->addTextElement(juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(state, block);
        instance_->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    }

    // Nothing is unwrapped here, so the bytes are fit for restoreHostState(), not for loadState(),
    // which would wrap them a second time.
    std::vector<uint8_t> hostState() override {
        juce::MemoryBlock block;
        instance_->getStateInformation(block);
        const auto* bytes = static_cast<const uint8_t*>(block.getData());
        return std::vector<uint8_t>(bytes, bytes + block.getSize());
    }

    void restoreHostState(const std::vector<uint8_t>& bytes) override {
        instance_->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    }

    double sampleRate() const override { return sampleRate_; }
    int blockSize() const override { return blockSize_; }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance_;
    ScriptedPlayHead head_;
    juce::AudioBuffer<float> buffer_;
    juce::MidiBuffer midi_;
    const double sampleRate_;
    const int blockSize_;
};

}  // namespace

namespace {

// The format is needed for the creation alone: both loaders keep it as a local, and the returned
// plug-in outlives it. `error` is written on failure and left untouched on success.
std::unique_ptr<HostedPlugin> instantiate(juce::AudioPluginFormat& format,
                                          const juce::PluginDescription& description,
                                          double sampleRate, int blockSize, std::string& error) {
    juce::String message;
    auto instance = format.createInstanceFromDescription(description, sampleRate, blockSize, message);
    if (instance == nullptr) {
        error = "cannot create " + description.fileOrIdentifier.toStdString() + ": " +
                message.toStdString();
        return nullptr;
    }
    return std::make_unique<JuceHostedPlugin>(std::move(instance), sampleRate, blockSize);
}

}  // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& bundlePath,
                                                 double sampleRate, int blockSize,
                                                 std::string& error) {
    ensureJuce();
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    juce::AudioPluginFormat* owner = nullptr;
    // Stops at the first format that finds something, so `owner` is the format that produced the
    // descriptions.
    for (int i = 0; i < formats.getNumFormats() && found.isEmpty(); ++i) {
        juce::AudioPluginFormat* format = formats.getFormat(i);
        if (format->fileMightContainThisPluginType(bundlePath)) {
            format->findAllTypesForFile(found, bundlePath);
            owner = format;
        }
    }
    // Past this check `owner` can't be null, since a description is found only in the step that
    // also sets it.
    if (found.isEmpty()) {
        error = "no plug-in found in " + bundlePath;
        return nullptr;
    }
    return instantiate(*owner, *found[0], sampleRate, blockSize, error);
}

std::unique_ptr<HostedPlugin> HostedPlugin::loadLv2(const std::string& bundleFolder,
                                                    const std::string& uri, double sampleRate,
                                                    int blockSize, std::string& error) {
    ensureJuce();
    juce::LV2PluginFormat format;
    // The search has to come first: it makes the folder's bundles known to this format object, and
    // the lookup below then resolves the URI among them. An LV2 plug-in is identified by its URI,
    // not by a file path.
    format.searchPathsForPlugins(juce::FileSearchPath(juce::String::fromUTF8(bundleFolder.c_str())),
                                 false, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, juce::String::fromUTF8(uri.c_str()));
    if (found.isEmpty()) {
        error = "no LV2 plug-in " + uri + " in " + bundleFolder;
        return nullptr;
    }
    return instantiate(format, *found[0], sampleRate, blockSize, error);
}

// With 0 milliseconds no message is dispatched. A message that takes long can carry the call past
// its end time, because the clock is read only between messages.
void pumpMessages(int milliseconds) {
    ensureJuce();
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end) {
        // `true` makes the step return at once when the queue is empty; the short sleep then keeps
        // the loop from spinning.
        if (!juce::dispatchNextMessageOnSystemQueue(true)) juce::Thread::sleep(1);
    }
}

// Does nothing when no session exists, so a second call is harmless.
void shutdown() { juceSession().reset(); }

}  // namespace quorvelle::hosting
