/*
 * Gives tests access to the model's private state and drives the model with a plug-in's reports on
 * virtual time. The access class forwards to private setters, fields and tasks, so a test can
 * create a state without the workflow that normally leads to it. The fixture builds the model with
 * logging switched on, and each report then advances the clock, stamps any MIDI event and enters
 * the model in that order. Results are read back from the recorded router calls, which need
 * addRouter first, and from the log files, both stripped of times that would differ between runs.
 */
#pragma once

#include <QCoro/QCoroTask>

#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/HostClock.h"
#include "tests/fakes/RecordingReelRouter.h"
#include "tests/model/ModelFixture.h"

namespace qv {

// The MIDI following and the learn workflow fill these fields in their own members; position
// following only reads them, so its tests set them here.
class WaveformViewModelTestAccess {
public:
    // Takes the time from the model's own clock, so the age of the event grows only as the test
    // advances virtual time. The burst and rate variants do the same.
    static void markMMCLocate(WaveformViewModel& model) {
        model.lastMMCLocateAt_ = model.main_.now();
    }
    static void markMMCBurst(WaveformViewModel& model) {
        model.lastMMCBurstAt_ = model.main_.now();
    }
    // Sets the rate and its time together, so that a new rate does not stand beside the stamp of
    // an older one.
    static void markMTCRate(WaveformViewModel& model, double rate) {
        model.lastMTCRateUpdateAt_ = model.main_.now();
        model.mtcDerivedRate_ = rate;
    }
    static void setBatchLearn(WaveformViewModel& model,
                              const std::optional<WaveformViewModel::BatchLearn>& value) {
        model.setBatchLearn(value);
    }
    static void setLearnSummary(WaveformViewModel& model,
                                const std::optional<WaveformViewModel::LearnSummary>& value) {
        model.setLearnSummary(value);
    }
    static void setLearnSlowDualNoAX(WaveformViewModel& model, bool value) {
        model.setLearnSlowDualNoAX(value);
    }
    static void setLearnProjectedFastSeconds(WaveformViewModel& model,
                                             const std::optional<double>& value) {
        model.setLearnProjectedFastSeconds(value);
    }
    static void setAxAccessJustGranted(WaveformViewModel& model, bool value) {
        model.setAxAccessJustGranted(value);
    }
    static void setAxGrantedNeedsRelaunch(WaveformViewModel& model, bool value) {
        model.setAxGrantedNeedsRelaunch(value);
    }
    static void setLearnReelFraction(WaveformViewModel& model, const std::optional<double>& value) {
        model.setLearnReelFraction(value);
    }
    static void setLearnStarting(WaveformViewModel& model, bool value) {
        model.setLearnStarting(value);
    }
    // Goes through the model's setter and not straight to the field. The connection tests depend
    // on this, because the setter is what schedules and cancels the banner.
    static void setPluginConnected(WaveformViewModel& model, bool value) {
        model.setPluginConnected(value);
    }
    static void setIsPlaying(WaveformViewModel& model, bool value) { model.setIsPlaying(value); }
    // The warnings the MIDI following and the connection lifecycle raise.
    static void setMidiConfigWarningPending(WaveformViewModel& model, bool value) {
        model.setMidiConfigWarningPending(value);
    }
    static void setPluginLostWarningPending(WaveformViewModel& model, bool value) {
        model.setPluginLostWarningPending(value);
    }
    static void setWaveform2HasData(WaveformViewModel& model, bool value) {
        model.setWaveform2HasData(value);
    }
    static void setEditOriginSeconds(WaveformViewModel& model, double value) {
        model.setEditOriginSeconds(value);
    }
    // Returns a copy that is empty when no frozen position is stored, so a test can tell that from
    // a stop at 0.0 s.
    static std::optional<double> stopFrozenAt(const WaveformViewModel& model) {
        return model.stopFrozenAt_;
    }
    static void setFrameRateHold(WaveformViewModel& model, bool held) {
        model.setIsBlockedByFrameRateMismatch(held);
    }
    // Writes the field directly, without a setter, as one complete value of start, end, band index
    // and band count.
    static void setLearnCurrentBounds(WaveformViewModel& model, double start, double end,
                                      int bandIndex, int bandCount) {
        model.learnCurrentBounds_ = WaveformViewModel::LearnBounds{start, end, bandIndex, bandCount};
    }
    static void startBounceFileWatch(WaveformViewModel& model, const std::string& directory,
                                     double seconds, int fileCount) {
        model.startBounceFileWatch(directory, seconds, fileCount);
    }
    static void noteBounceFraction(WaveformViewModel& model, double fraction) {
        model.noteBounceFraction(fraction);
    }
    static void setPluginInstances(WaveformViewModel& model,
                                   const std::vector<WaveformViewModel::PluginInstance>& value) {
        model.setPluginInstances(value);
    }
    using BounceRunStandIn = decltype(WaveformViewModel::bounceRunStandIn_);
    static void setBounceRunStandIn(WaveformViewModel& model, BounceRunStandIn standIn) {
        model.bounceRunStandIn_ = std::move(standIn);
    }
    // Only passes the model's task on, so the caller has to await it and keep the model alive
    // until it finishes. The two arguments between the band and the start are fixed at 0 and 1.
    static QCoro::Task<WaveformViewModel::BounceOutcome> runTrackBounce(
        WaveformViewModel& model, std::string track, int band, double start, double end) {
        return model.runTrackBounce(std::move(track), band, 0, 1, start, end);
    }
    static QCoro::Task<WaveformViewModel::BounceOutcome> runExportMixPair(
        WaveformViewModel& model, std::vector<WaveformViewModel::BandBus> pairs, double start,
        double end) {
        return model.runExportMixPair(std::move(pairs), start, end);
    }
    static bool learnProcessSet(const WaveformViewModel& model) {
        return model.learnProcess_ != nullptr;
    }
    // Adds to the running total instead of replacing it, so repeated calls accumulate.
    static void addAnalysisSeconds(WaveformViewModel& model, double seconds) {
        model.learnAnalysisSeconds_ += seconds;
    }
    static void setPtslQueryLimits(WaveformViewModel& model, ProcessLimits limits) {
        model.ptslQueryLimits_ = limits;
    }
};

namespace test {

// The transport states that the following tests' tables are written in.
inline constexpr bool P = true;   // playing
inline constexpr bool S = false;  // stopped

// One "pos" report, `afterMs` after the previous one, with what the MIDI side saw just before.
struct Report {
    // Counted from the previous report and not from the start of the test: {0, 10.0} followed by
    // {100, 10.1} puts the second 100 ms after the first. The tables fill the fields by position,
    // so their order must stay as it is.
    int64_t afterMs = 0;
    double t = 0;
    bool playing = false;
    double rate = 1.0;
    int wind = 0;
    bool looping = false;
    enum class Midi { none, locate, burst, mtc } midi = Midi::none;
};

// The model on virtual time with diagnostic logging on and empty logs.
class FollowFixture : public ModelFixture {
protected:
    // Empty until addRouter is called, and routerCalls reads through it without a check.
    std::shared_ptr<RecordingReelRouter> router;

    // The settings have to be installed and the logs emptied before the model is built, so that
    // the model starts with logging on and its first lines are kept.
    void SetUp() override {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, true);
        EngineSettings::install(settings);
        ScrubDiagLog::clear();
        SyncDiagnosticLog::clear();
        DiagnosticLog::clear();
        build();
        // Drops the calls that building the model caused, so tests count only their own.
        card->calls.clear();
    }
    // The settings are shared by the whole process. Installing an empty store keeps the logging
    // switch from carrying over into the next test.
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }

    void addRouter(double position) {
        router = std::make_shared<RecordingReelRouter>();
        // Set before the router is attached, so the model cannot read a different position first.
        router->position = position;
        model->setReelRouter(router);
    }

    // The clock moves first, so the MIDI stamp and the report carry the same time. The event then
    // has an age of zero when the model handles the report.
    void send(const Report& r) {
        clock.advance(r.afterMs * kNsPerMs);
        switch (r.midi) {
            case Report::Midi::none:
                break;
            case Report::Midi::locate:
                WaveformViewModelTestAccess::markMMCLocate(*model);
                break;
            case Report::Midi::burst:
                WaveformViewModelTestAccess::markMMCBurst(*model);
                break;
            case Report::Midi::mtc:
                WaveformViewModelTestAccess::markMTCRate(*model, 1.0);
                break;
        }
        model->updateFromPlugin(r.t, r.playing, 0.0, r.rate, r.wind, r.looping, clock.nowNs());
    }
    void sendAll(const std::vector<Report>& reports) {
        for (const Report& r : reports) send(r);
    }

    // The router's calls without host times, which the scenario tests do not spell out.
    std::vector<std::string> routerCalls() const {
        // Compiled once and shared by all calls. It turns an entry such as "pause 42.5 at 1000"
        // into "pause 42.5".
        static const std::regex hostTime(" at [0-9]+");
        std::vector<std::string> calls;
        for (const std::string& call : router->calls()) {
            std::string line = std::regex_replace(call, hostTime, "");
            // Reduced to the bare name, so a test sees that the call happened and where it stands
            // in the order, but not its arguments.
            if (line.starts_with("discardQueuedPreviewOutput")) line = "discardQueuedPreviewOutput";
            calls.push_back(line);
        }
        return calls;
    }

    // A log's lines without their time stamps, leaving out those that start with a prefix given.
    static std::vector<std::string> logLines(const std::string& path,
                                             const std::vector<std::string_view>& leftOut = {}) {
        // A log that cannot be opened gives an empty list, the same as one without lines.
        std::ifstream in(path);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            // "HH:mm:ss.SSS " before each text, then the shell logs' "[+...ms] " field.
            std::string text = line.size() > 13 ? line.substr(13) : std::string();
            if (text.starts_with("[+")) {
                // Turns "[+12ms] text" into "text". A line without the closing bracket and space
                // is left whole.
                const size_t end = text.find("] ");
                if (end != std::string::npos) text.erase(0, end + 2);
            }
            bool skip = false;
            // The prefixes are compared after both time fields are gone, so they are given as the
            // text begins. An empty prefix would match every line.
            for (std::string_view prefix : leftOut) skip = skip || text.starts_with(prefix);
            if (!skip) lines.push_back(text);
        }
        return lines;
    }
    static std::vector<std::string> scrubLines(const std::vector<std::string_view>& leftOut = {}) {
        return logLines(ScrubDiagLog::path(), leftOut);
    }
    static std::vector<std::string> syncLines(const std::vector<std::string_view>& leftOut = {}) {
        return logLines(SyncDiagnosticLog::path(), leftOut);
    }
    static std::vector<std::string> diagnosticLines() { return logLines(DiagnosticLog::path()); }
};

}  // namespace test
}  // namespace qv
