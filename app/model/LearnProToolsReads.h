#pragma once

// What the learn plan asks of Pro Tools before its first bounce: whether Accessibility may read
// Pro Tools' windows, the inputs and types of the plug-in tracks read from those windows, the
// sources a mix export can take and the types of the session's tracks. The plan picks the bus
// export or the per-track bounces from the answers; every failure is an empty answer.
//
// Thread: called on the main thread. Each asynchronous read calls its completion exactly once,
// from any thread (the model hops back to the main thread itself).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/learn/TrackInput.h"

namespace qv {

class LearnProToolsReads {
public:
    virtual ~LearnProToolsReads() = default;

    // Whether this process may read Pro Tools' windows; asked anew each time.
    virtual bool accessibilityTrusted() = 0;
    // Whether the user could ever grant that access here (never on a system without it).
    virtual bool accessibilityGrantable() = 0;
    // The inputs of the named tracks found within `budgetSeconds`; possibly partial or empty.
    virtual void readTrackInputs(std::vector<std::string> tracks, double budgetSeconds,
                                 std::function<void(std::map<std::string, TrackInput>)> done) = 0;
    // The names of the sources a mix export can take, in Pro Tools' order.
    virtual void fetchExportMixSources(std::function<void(std::vector<std::string>)> done) = 0;
    // Track name to track type ("TType_Audio" for audio tracks).
    virtual void fetchTrackTypes(std::function<void(std::map<std::string, std::string>)> done) = 0;
};

// Knows nothing of Pro Tools: never trusted, every answer empty. The model uses it until it is
// given the real reads.
class NoProToolsReads final : public LearnProToolsReads {
public:
    bool accessibilityTrusted() override { return false; }
    bool accessibilityGrantable() override { return false; }
    void readTrackInputs(std::vector<std::string>, double,
                         std::function<void(std::map<std::string, TrackInput>)> done) override {
        done({});
    }
    void fetchExportMixSources(std::function<void(std::vector<std::string>)> done) override {
        done({});
    }
    void fetchTrackTypes(std::function<void(std::map<std::string, std::string>)> done) override {
        done({});
    }
};

}  // namespace qv
