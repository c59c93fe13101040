#pragma once

// The built plug-in bundle loaded the way a host loads it (JUCE's plug-in hosting, the VST3 or
// LV2 format), behind an interface without JUCE types so that test programs need no JUCE headers.
// A scripted transport feeds the play head. The first load sets up JUCE's message manager on
// the calling thread, which is then the message thread.
// Thread: load, the state and pumpMessages on the message thread; process() on one audio
// thread at a time (the transport is atomics, set from any thread).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvelle::hosting {

class HostedPlugin {
public:
    // Loads the bundle's first effect and prepares it; nothing and the reason on failure.
    static std::unique_ptr<HostedPlugin> load(const std::string& bundlePath, double sampleRate,
                                              int blockSize, std::string& error);
    // Loads the LV2 plug-in `uri` from the bundles in `bundleFolder`, as an LV2 host finds it.
    static std::unique_ptr<HostedPlugin> loadLv2(const std::string& bundleFolder,
                                                 const std::string& uri, double sampleRate,
                                                 int blockSize, std::string& error);
    virtual ~HostedPlugin() = default;

    virtual std::string name() const = 0;
    virtual std::string formatName() const = 0;

    // The transport that the play head reports; while playing, each block moves it on.
    virtual void setTransport(double seconds, bool playing) = 0;
    virtual void setFrameRate(int base, bool drop) = 0;
    virtual double transportSeconds() const = 0;
    // The host's name of the track that carries the insert.
    virtual void setTrackName(const std::string& name) = 0;

    // Runs `blocks` blocks whose input samples are all `fill`; the peak of the last output.
    virtual float process(int blocks, float fill = 0.0f) = 0;
    virtual void setNonRealtime(bool offline) = 0;

    // The plug-in's saved state as a session keeps it: the chunk, followed by a trailer of the
    // framework's wrapper; loadState takes either form.
    virtual std::vector<uint8_t> saveState() = 0;
    virtual void loadState(const std::vector<uint8_t>& bytes) = 0;
    // The state exactly as the host's format keeps it (for LV2, the host's saved state record),
    // for a host that saves a session and opens it again.
    virtual std::vector<uint8_t> hostState() = 0;
    virtual void restoreHostState(const std::vector<uint8_t>& bytes) = 0;

    virtual double sampleRate() const = 0;
    virtual int blockSize() const = 0;
};

// Runs the message thread's queue (timers, asynchronous calls) for about `milliseconds`.
void pumpMessages(int milliseconds);

// Ends JUCE's message manager after the last plug-in is gone (before the process ends, so that
// JUCE's leak checks find nothing alive).
void shutdown();

}  // namespace quorvelle::hosting
