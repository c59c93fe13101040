#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ScrubDiagLog.h"
#include "engine/SyncCoordinator.h"
#include "engine/TransportClock.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/fakes/ScriptedDecoder.h"

namespace qv::test {

// A coordinator over a scripted 25 fps decoder (frame i at i × 0.04 s), a hand-fed transport
// clock and virtual time. Tests either start the pump and advance time, or call pump() directly.
struct SyncRig {
    explicit SyncRig(int frameCount = 2000, int maxDecodePerPump = 16, float rate = 25.0f)
        : decoder(std::make_shared<ScriptedDecoder>(rate, 1, 25, frameCount)) {
        makeCoordinator(maxDecodePerPump);
    }

    void makeCoordinator(int maxDecodePerPump) {
        sync = std::make_unique<SyncCoordinator>(decoder, transport, 1.5, 1.5, std::nullopt,
                                                 maxDecodePerPump, scheduler);
    }

    uint64_t now() const { return uint64_t(clock.nowNs()); }
    uint64_t later(double seconds) const { return now() + uint64_t(seconds * 1e9); }

    // The transport stopped at a position (no external seek, so no scrub streak).
    void stopAt(double position) {
        transport->update(false, position, 1.0, now(), ExternalSeek::no);
    }
    void playFrom(double position, double rate = 1.0) {
        transport->update(true, position, rate, now(), ExternalSeek::no);
    }

    // Ticks by hand at the current time until the ring stops growing.
    void fill() {
        for (int i = 0; i < 50; ++i) {
            const int before = decoder->nextFrameCalls;
            sync->pump(now());
            if (decoder->nextFrameCalls == before) return;
        }
        ADD_FAILURE() << "the ring never stopped growing";
    }

    std::optional<double> frameShown(double position, OutputID output = OutputID::Card,
                                     double offset = 0.0) {
        stopAt(position);
        return frameAt(now(), output, offset);
    }
    std::optional<double> frameAt(uint64_t hostNs, OutputID output = OutputID::Card,
                                  double offset = 0.0) {
        const OutputFrame f = sync->outputFrame(hostNs, 0, offset, output);
        if (!f.buffer) return std::nullopt;
        return f.mediaTime;
    }

    std::optional<double> lastSeek() const {
        if (decoder->seekSeconds.empty()) return std::nullopt;
        return decoder->seekSeconds.back();
    }

    VirtualClock clock;
    ManualScheduler scheduler{clock};
    std::shared_ptr<ScriptedDecoder> decoder;
    std::shared_ptr<TransportClock> transport =
        std::make_shared<TransportClock>(GentleAbsorption::off);
    std::unique_ptr<SyncCoordinator> sync;
};

// Turns diagnostic logging on for the test and reads back the engine log's lines.
class EngineLogCapture {
public:
    EngineLogCapture() {
        settings_ = std::make_shared<InMemorySettings>();
        settings_->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings_);
        ScrubDiagLog::clear();
    }
    ~EngineLogCapture() { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    // Lines without their "HH:mm:ss.SSS " stamp.
    static std::vector<std::string> lines() {
        std::ifstream in(ScrubDiagLog::path());
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) {
            result.push_back(line.size() > 13 ? line.substr(13) : line);
        }
        return result;
    }
    static std::vector<std::string> linesStartingWith(const std::string& prefix) {
        std::vector<std::string> result;
        for (const std::string& line : lines()) {
            if (line.rfind(prefix, 0) == 0) result.push_back(line);
        }
        return result;
    }

private:
    std::shared_ptr<InMemorySettings> settings_;
};

}  // namespace qv::test
