/*
 * Connects the audio callbacks, the host's saved state and the link to the application. Each
 * block's play-head position is packed into a PlayHeadState for the tracker, then a near-silent
 * block gets a little noise; a bypassed block takes only the first step. Lines from the link are
 * forwarded to the conversation, which acts back on the processor through the hooks built here.
 * The noise level and the time of the last bypassed block cross threads as atomics. Callbacks are
 * installed before the client connects, and the destructor takes things down in a fixed order.
 */
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <vector>

#include <pluginterfaces/vst/ivsthostapplication.h>

#include "plugin/PluginEditor.h"
#include "plugin/core/HostName.h"
#include "plugin/core/SilenceNoise.h"

namespace {

using Set = juce::AudioChannelSet;

// Takes the set by value, so s914 below stays whole while the returned copy loses its LFE.
Set withoutChannels(Set set, std::initializer_list<Set::ChannelType> channels) {
    for (const auto channel : channels) set.removeChannel(channel);
    return set;
}

Set withChannels(Set set, std::initializer_list<Set::ChannelType> channels) {
    for (const auto channel : channels) set.addChannel(channel);
    return set;
}

// Main input equals main output and is one of these, mono up to 9.1.6. JUCE 7 has no factory for
// some of them; they are the neighbouring sets with the LFE, the wide pair or the top side pair
// taken out or added.
const std::vector<Set>& supportedLayouts() {
    // Built on the first call and kept; later layout queries only search it.
    static const std::vector<Set> layouts = [] {
        // 7.1.4 has 12 channels; the wide pair makes it 14, which is 9.1.4, and taking the LFE out
        // again gives 9.0.4 with 13.
        const Set s914 = withChannels(Set::create7point1point4(), {Set::wideLeft, Set::wideRight});
        return std::vector<Set>{
            Set::mono(),
            Set::stereo(),
            Set::createLCR(),
            Set::createLCRS(),
            Set::quadraphonic(),
            Set::create5point0(),
            Set::create5point1(),
            Set::create6point0(),
            Set::create6point1(),
            Set::create7point0(),
            Set::create7point1(),
            withoutChannels(Set::create5point1point2(), {Set::LFE}),
            Set::create5point1point2(),
            withoutChannels(Set::create5point1point4(), {Set::LFE}),
            Set::create5point1point4(),
            Set::create7point0point2(),
            Set::create7point1point2(),
            Set::create7point0point4(),
            Set::create7point1point4(),
            withoutChannels(Set::create7point1point6(), {Set::LFE}),
            Set::create7point1point6(),
            withoutChannels(s914, {Set::LFE}),
            s914,
            withoutChannels(Set::create9point1point6(), {Set::LFE}),
            Set::create9point1point6(),
        };
    }();
    return layouts;
}

}  // namespace

QuorvellePlugin::QuorvellePlugin()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      hostReportsPullDown_(wrapperType != wrapperType_LV2 && !juce::PluginHostType().isArdour()),
      noiseLevel_(std::bit_cast<float>(0x33AA94A8u)),  // -142 dBFS
      noiseSeed_(quorvelle::kNoiseSeedInitial),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      conversation_(client_, tracker_, session_, conversationHooks()) {
    // The callbacks go in before connect, because the link may call them from its own threads as
    // soon as it runs.
    client_.onMessage = [this](const std::string& line) { handleIPCMessage(line); };
    client_.onConnected = [this] { handleLinkEstablished(); };
    client_.onDisconnected = [this] { handleLinkLost(); };
    // The application names the host in its texts ("Ardour" rather than "your DAW").
    client_.setHostName(hostWording());
    client_.connect();
    // 33 ms is about 30 ticks a second, each passed to the conversation.
    startTimer(33);
}

QuorvellePlugin::~QuorvellePlugin() {
    // Tasks already posted to the message thread can outlive this object; they test this flag and
    // then do nothing. The timer and the link stop next, while the conversation they call still
    // exists.
    alive_->store(false);
    stopTimer();
    client_.disconnect();
}

bool QuorvellePlugin::isBusesLayoutSupported(const BusesLayout& layouts) const {
    const Set input = layouts.getMainInputChannelSet();
    // Nothing here mixes channels up or down, so both sides must match exactly: stereo in with
    // mono out is refused.
    if (input != layouts.getMainOutputChannelSet()) return false;
    // LV2 ports are fixed when the plug-in is described: that build offers stereo only.
    if (wrapperType == wrapperType_LV2) return input == Set::stereo();
    const auto& supported = supportedLayouts();
    return std::find(supported.begin(), supported.end(), input) != supported.end();
}

// addNoiseToSilence does nothing unless the rate stored here is above zero.
void QuorvellePlugin::prepareToPlay(double sampleRate, int) { tracker_.setSampleRate(sampleRate); }

void QuorvellePlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    const juce::ScopedNoDenormals noDenormals;
    reportTransport(buffer);
    addNoiseToSilence(buffer);
}

void QuorvellePlugin::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    const juce::ScopedNoDenormals noDenormals;
    // isBypassedInHost judges by the age of this stamp. The audio itself passes untouched, without
    // noise.
    lastBypassedBlockTime_.store(steadyNowNs(), std::memory_order_relaxed);
    reportTransport(buffer);
}

void QuorvellePlugin::reportTransport(juce::AudioBuffer<float>& buffer) {
    juce::AudioPlayHead* head = getPlayHead();
    if (head == nullptr) return;
    const auto position = head->getPosition();
    if (!position.hasValue()) return;

    // Hosts may fill in only part of a position. Each optional value has its own flag, so a
    // missing time can be told from time 0.
    quorvelle::PlayHeadState state;
    if (const auto seconds = position->getTimeInSeconds()) {
        state.hasTimeSeconds = true;
        state.timeSeconds = *seconds;
    }
    if (const auto samples = position->getTimeInSamples()) {
        state.hasTimeSamples = true;
        state.timeSamples = *samples;
    }
    if (const auto origin = position->getEditOriginTime()) {
        state.hasEditOrigin = true;
        state.editOrigin = *origin;
    }
    state.playing = position->getIsPlaying();
    state.looping = position->getIsLooping();
    state.recording = position->getIsRecording();
    if (const auto rate = position->getFrameRate()) {
        state.hasFrameRate = true;
        state.frameRateBase = rate->getBaseRate();
        state.dropFrame = rate->isDrop();
        state.pullDown = rate->isPullDown();
        // 23.976 is base 24 with the pull-down set. When a host that cannot report pull-down gives
        // plain 24, the state says base 24 with pull-down unknown, since the true rate may be
        // either.
        state.pullDownUnknown = !state.pullDown && !hostReportsPullDown_;
    }
    tracker_.process(state, buffer.getNumSamples(), steadyNowNs());
}

void QuorvellePlugin::addNoiseToSilence(juce::AudioBuffer<float>& buffer) {
    const float level = noiseLevel_.load(std::memory_order_relaxed);
    const int channels = buffer.getNumChannels();
    const int samples = buffer.getNumSamples();
    // The negated comparisons also catch a NaN level or rate. Offline renders return here too,
    // which keeps the noise out of rendered files.
    if (!(level > 0.0f) || !(tracker_.sampleRate() > 0.0) || isNonRealtime()) return;
    if (channels < 1 || samples < 1) return;

    // Largest absolute sample over all channels: a range from -0.5 to 0.2 counts as 0.5. A buffer
    // marked as cleared needs no scan and stays at 0.
    float peak = 0.0f;
    if (!buffer.hasBeenCleared()) {
        for (int ch = 0; ch < channels; ++ch) {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax(buffer.getReadPointer(ch), samples);
            peak = std::max({peak, std::fabs(range.getStart()), std::fabs(range.getEnd())});
        }
    }
    if (!(peak < level)) return;
    // Asking for the write pointers clears the buffer's silent mark.
    quorvelle::addNoiseIfQuiet(buffer.getArrayOfWritePointers(), channels, samples, peak, level,
                               noiseSeed_);
}

bool QuorvellePlugin::isBypassedInHost() const {
    // Zero means no bypassed block has come yet. With the last one 0.4 s ago the answer is true,
    // at 1.2 s false, so leaving bypass shows up to a second late.
    const int64_t last = lastBypassedBlockTime_.load(std::memory_order_relaxed);
    return last > 0 && steadyNowNs() - last < 1'000'000'000;
}

bool QuorvellePlugin::isTransportStalled() const {
    // Zero means nothing has been sent yet, which does not count as stalled; 2.5 s since the last
    // send does.
    const int64_t last = tracker_.lastSendTimeNs();
    return last > 0 && steadyNowNs() - last > 2'000'000'000;
}

std::string QuorvellePlugin::hostWording() const {
    const juce::PluginHostType host;
    quorvelle::HostClues clues;
    // Pro Tools is tested first so that this short name is used instead of JUCE's description. An
    // unknown host leaves juceName empty, and the other two clues remain.
    if (host.isProTools())
        clues.juceName = "Pro Tools";
    else if (host.type != juce::PluginHostType::UnknownHost)
        clues.juceName = host.getHostDescription();
    clues.vst3Name = vst3HostName_;
    clues.executablePath = juce::PluginHostType::getHostPath().toStdString();
    return quorvelle::hostNameFrom(clues);
}

void QuorvellePlugin::setIHostApplication(Steinberg::FUnknown* host) {
    if (host == nullptr) return;
    Steinberg::Vst::IHostApplication* application = nullptr;
    // A successful queryInterface hands over a reference, which the release below gives back
    // whether or not getName worked.
    if (host->queryInterface(Steinberg::Vst::IHostApplication::iid,
                             reinterpret_cast<void**>(&application)) != Steinberg::kResultOk ||
        application == nullptr)
        return;
    Steinberg::Vst::String128 name{};
    if (application->getName(name) == Steinberg::kResultOk) {
        vst3HostName_ =
            juce::String(juce::CharPointer_UTF16(
                             reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name)))
                .toStdString();
    }
    application->release();
    // The wording is worked out again because the VST3 name is one of its clues; if getName
    // failed, the earlier name still stands.
    client_.setHostName(hostWording());
}

juce::AudioProcessorEditor* QuorvellePlugin::createEditor() { return new QuorvelleEditor(*this); }

void QuorvellePlugin::getStateInformation(juce::MemoryBlock& destination) {
    const std::vector<uint8_t> bytes = session_.save();
    destination.replaceAll(bytes.data(), bytes.size());
}

void QuorvellePlugin::setStateInformation(const void* data, int sizeInBytes) {
    // A missing or empty chunk leaves the current session data as it is.
    if (data == nullptr || sizeInBytes < 1) return;
    const auto outcome = session_.load(data, static_cast<size_t>(sizeInBytes));
    for (const std::string& note : outcome.notes) {
        juce::Logger::writeToLog("Quorvelle: saved state loaded from the session: " +
                                 juce::String::fromUTF8(note.c_str()));
    }
    conversation_.chunkLoaded(outcome);
}

void QuorvellePlugin::sessionDataChanged() {
    if (session_.noteChanged()) {
        juce::Logger::writeToLog(
            "Quorvelle: the saved state loaded from the session could not be read; it is "
            "replaced by the current data");
    }
}

void QuorvellePlugin::updateTrackProperties(const TrackProperties& properties) {
    // An empty name is ignored, so the last known track name stays.
    if (properties.name.isNotEmpty()) conversation_.setTrackName(properties.name.toStdString());
}

// Runs while conversation_ is being initialised, so it may read only members declared before it;
// alive_ must stay ahead of it.
quorvelle::LinkConversation::Hooks QuorvellePlugin::conversationHooks() {
    quorvelle::LinkConversation::Hooks hooks;
    // The task holds its own share of the flag, since it may run after the processor is gone.
    // Destruction and the task both run on the message thread, so the flag cannot change between
    // the test and the call.
    hooks.postToMessageThread = [alive = alive_](std::function<void()> task) {
        juce::MessageManager::callAsync([alive, task = std::move(task)] {
            if (alive->load()) task();
        });
    };
    hooks.tellHost = [this] { updateHostDisplay(); };
    hooks.sessionChanged = [this] { sessionDataChanged(); };
    hooks.setNoiseLevel = [this](float level) { setNoiseLevel(level); };
    hooks.log = [](const std::string& line) { juce::Logger::writeToLog(juce::String::fromUTF8(line.c_str())); };
    hooks.nowNs = &QuorvellePlugin::steadyNowNs;
    return hooks;
}

void QuorvellePlugin::timerCallback() {
    conversation_.timerTick();
}
void QuorvellePlugin::handleIPCMessage(const std::string& line) {
    conversation_.handleMessage(line);
}
void QuorvellePlugin::handleLinkEstablished() { conversation_.connectionEstablished(); }
void QuorvellePlugin::handleLinkLost() { conversation_.connectionLost(); }

// Monotonic, so setting the system clock cannot upset the one and two second limits. Its starting
// point is unspecified; only differences carry meaning.
int64_t QuorvellePlugin::steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// JUCE's wrappers call this for each instance and take ownership of the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuorvellePlugin(); }
