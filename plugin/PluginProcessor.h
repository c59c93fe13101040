#pragma once

// The plug-in's processor: passes audio through (adding noise at a very low level to silent
// blocks), follows the host's transport on the audio thread and hands it to the link client,
// and keeps the session data in the host's saved state.
//
// Thread: processBlock and processBlockBypassed on the audio thread (no lock, no allocation);
// construction, destruction, the timer and the editor on the message thread; the saved state on
// the host's thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "plugin/core/IPCClient.h"
#include "plugin/core/LinkConversation.h"
#include "plugin/core/SessionData.h"
#include "plugin/core/SessionState.h"
#include "plugin/core/TransportTracker.h"

class QuorvellePlugin : public juce::AudioProcessor,
                        public juce::VST3ClientExtensions,
                        private juce::Timer {
public:
    using WaveformSegment = quorvelle::WaveformSegment;
    using SavedReel = quorvelle::SavedReel;
    using BandSettings = quorvelle::BandSettings;

    QuorvellePlugin();
    ~QuorvellePlugin() override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Quorvelle"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Thread: message. The host has sent no block for a second while bypassed / no position has
    // been handed over for two seconds.
    bool isBypassedInHost() const;
    bool isTransportStalled() const;
    // The host as the window's texts name it: "Pro Tools", another known host's name, or empty
    // when the host is not known.
    std::string hostWording() const;

    // Thread: message. The VST3 wrapper gives the host (and so its name) after the
    // construction; the hello tells the application the name once it is known.
    void setIHostApplication(Steinberg::FUnknown* host) override;

    // Thread: any. A message changed the session data: a damaged chunk held raw gives way, so
    // the change gets saved.
    void sessionDataChanged();

    // Thread: any (a link reader thread). 0 turns the silent-block noise off.
    void setNoiseLevel(float level) { noiseLevel_.store(level, std::memory_order_relaxed); }
    float noiseLevel() const { return noiseLevel_.load(std::memory_order_relaxed); }

    const quorvelle::TransportTracker& transport() const { return tracker_; }
    quorvelle::IPCClient& link() { return client_; }
    quorvelle::SessionState& session() { return session_; }

    // Thread: host. The host's name of the track that carries the insert, announced in "hello".
    void updateTrackProperties(const TrackProperties& properties) override;

    // The learn state (the conversation's LearnState) and the replay flags; the timer replays.
    static constexpr int32_t learnIdle = quorvelle::LinkConversation::learnIdle;
    static constexpr int32_t learnScanning = quorvelle::LinkConversation::learnScanning;
    static constexpr int32_t learnReady = quorvelle::LinkConversation::learnReady;
    int32_t learnState() const { return conversation_.learnState(); }
    const quorvelle::LinkConversation::ReplayFlags& replayFlags() const {
        return conversation_.replayFlags();
    }
    quorvelle::LinkConversation& conversation() { return conversation_; }
    const quorvelle::LinkConversation& conversation() const { return conversation_; }

    // Thread: message. The window's Learn button.
    void startSelectionLearn() { conversation_.startSelectionLearn(); }

private:
    void reportTransport(juce::AudioBuffer<float>& buffer);
    void addNoiseToSilence(juce::AudioBuffer<float>& buffer);
    void timerCallback() override;

    // The link's callbacks (reader, worker or stopping thread).
    void handleIPCMessage(const std::string& line);
    void handleLinkEstablished();
    void handleLinkLost();
    quorvelle::LinkConversation::Hooks conversationHooks();

    static int64_t steadyNowNs();

    quorvelle::IPCClient client_;                   // immutable after construction
    quorvelle::TransportTracker tracker_{client_};  // audio thread; atomics for the rest
    quorvelle::SessionState session_;               // locks inside

    // Ardour gives its 23.976 and 29.97 sessions to plug-ins as 24 and 30 and never sets the
    // pull-down flag; JUCE's LV2 wrapper has no pull-down to give. Set before any block.
    const bool hostReportsPullDown_;
    std::atomic<float> noiseLevel_;
    uint32_t noiseSeed_;  // audio thread only
    std::atomic<int64_t> lastBypassedBlockTime_{0};
    std::string vst3HostName_;  // message thread; empty until a VST3 host gave its name

    // Cleared first by the destructor; every call posted to the message thread holds a share.
    std::shared_ptr<std::atomic<bool>> alive_;

    // After the client, tracker and session it talks through; the client's threads end in the
    // destructor's body, before any member goes.
    quorvelle::LinkConversation conversation_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvellePlugin)
};
