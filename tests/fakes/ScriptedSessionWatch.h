#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/model/SessionWatchPort.h"
#include "engine/base/HostClock.h"

namespace qv::test {

// A session watch whose answers the test scripts: whether Pro Tools runs and what the probe
// sees. Starting a watch records the name the probe shows at that moment, as the real watch
// does; every call is recorded ("begin 4.5", "begin none", "end", "sight", "clearMissingStrikes").
class ScriptedSessionWatch final : public SessionWatchPort {
public:
    explicit ScriptedSessionWatch(const HostClock& clock) : clock_(clock) {}

    bool proToolsRunning = false;
    ProToolsSighting sighting = ProToolsSighting::unavailable();
    std::vector<std::string> calls;

    bool isProToolsRunning() override { return proToolsRunning; }
    ProToolsSighting sight() override {
        calls.push_back("sight");
        return sighting;
    }
    void beginSessionWatch(std::optional<double> episodeSeconds) override {
        calls.push_back("begin " +
                        (episodeSeconds ? std::to_string(*episodeSeconds) : std::string("none")));
        active_ = true;
        startedNs_ = clock_.nowNs();
        nameAtDisconnect_.reset();
        if (sighting.kind == ProToolsSighting::Kind::session) nameAtDisconnect_ = sighting.name;
    }
    void endSessionWatch() override {
        calls.push_back("end");
        active_ = false;
        nameAtDisconnect_.reset();
    }
    bool sessionWatchActive() const override { return active_; }
    std::optional<std::string> sessionNameAtDisconnect() const override {
        return nameAtDisconnect_;
    }
    int64_t sessionWatchStartedNs() const override { return startedNs_; }
    void clearMissingStrikes() override { calls.push_back("clearMissingStrikes"); }

private:
    const HostClock& clock_;
    bool active_ = false;
    int64_t startedNs_ = 0;
    std::optional<std::string> nameAtDisconnect_;
};

}  // namespace qv::test
