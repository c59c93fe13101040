#include "app/link/MidiByteMachine.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/Timecode.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/HostClock.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kQuarterFrame = 0xF1;
constexpr uint8_t kSysexEnd = 0xF7;
// 0xF8 and above: clock, start, continue, stop, active sensing, reset.
constexpr uint8_t kFirstRealTime = 0xF8;

constexpr uint8_t kUniversalRealTime = 0x7F;
constexpr uint8_t kMmcCommand = 0x06;
constexpr uint8_t kMmcStop = 0x01;
constexpr uint8_t kMmcDeferredPlay = 0x03;
constexpr uint8_t kMmcFastForward = 0x04;
constexpr uint8_t kMmcRewind = 0x05;
constexpr uint8_t kMmcLocate = 0x44;
constexpr size_t kLocateBytes = 12;

// A cycle more than this after the previous one follows a pause: the estimate restarts.
constexpr double kMaxCycleIntervalSeconds = 0.5;
constexpr double kMaxInstantRate = 4.0;
constexpr double kRateSmoothing = 0.8;

// "0x1", "0x44", "0xd".
std::string hexText(uint8_t value) {
    char digits[2];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return "0x" + std::string(digits, end);
}

int64_t quantaOf(int rateCode) {
    switch (rateCode) {
        case 0:
            return 24;
        case 1:
            return 25;
        default:
            return 30;  // 2 is drop-frame, 3 non-drop
    }
}

}  // namespace

MidiByteMachine::MidiByteMachine(MidiEvents events, const HostClock& clock,
                                 std::function<bool()> sessionPullDown)
    : events_(std::move(events)), clock_(clock), sessionPullDown_(std::move(sessionPullDown)) {}

void MidiByteMachine::feed(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) feedByte(byte);
}

void MidiByteMachine::feedByte(uint8_t byte) {
    // Real-time bytes may come anywhere and change nothing.
    if (byte >= kFirstRealTime) return;
    if (pendingQuarterFrame_) {
        pendingQuarterFrame_ = false;
        handleQuarterFrame(byte);
        return;
    }
    if (byte == kSysexStart) {
        // A message left open is dropped.
        sysex_[0] = byte;
        sysexSize_ = 1;
        return;
    }
    if (byte == kQuarterFrame) {
        pendingQuarterFrame_ = true;
        return;
    }
    // Outside a message: channel messages, stray ends and the like.
    if (sysexSize_ == 0) return;
    if (sysexSize_ == sysex_.size()) {
        sysexSize_ = 0;
        return;
    }
    sysex_[sysexSize_++] = byte;
    if (byte == kSysexEnd) {
        const size_t size = sysexSize_;
        sysexSize_ = 0;
        handleSysex(std::span<const uint8_t>(sysex_.data(), size));
    }
}

void MidiByteMachine::handleSysex(std::span<const uint8_t> m) {
    // Only MMC commands; MTC full frames (0x01) and MMC responses (0x07) go silently.
    if (m.size() < 5 || m[0] != kSysexStart || m[1] != kUniversalRealTime || m[3] != kMmcCommand) {
        return;
    }
    const uint8_t command = m[4];
    if (command >= kMmcStop && command <= kMmcDeferredPlay) {
        SyncDiagnosticLog::log("MMC command " + hexText(command) + " — fin de wind (stop/play)");
        if (events_.onWindEnd) events_.onWindEnd();
    } else if (command == kMmcFastForward) {
        SyncDiagnosticLog::log("MMC command 0x4 FAST FORWARD — wind avant");
        if (events_.onWind) events_.onWind(+1);
    } else if (command == kMmcRewind) {
        SyncDiagnosticLog::log("MMC command 0x5 REWIND — wind arrière");
        if (events_.onWind) events_.onWind(-1);
    } else if (command == kMmcLocate && m.size() >= kLocateBytes && m[5] == 0x06 && m[6] == 0x01) {
        // LOCATE TARGET: hours with the rate code, minutes, seconds, frames, sub-frames. The
        // fields are used as they come, without range checks.
        const int rateCode = (m[7] >> 5) & 3;
        const bool pullDown = sessionPullDown_ && sessionPullDown_();
        const int64_t quanta = quantaOf(rateCode);
        const double fps = Timecode::actualRate(quanta, rateCode == 2, pullDown);
        const double seconds = timecodeSeconds(m[7] & 0x1F, m[8] & 0x3F, m[9] & 0x3F, m[10] & 0x1F,
                                               rateCode, pullDown) +
                               (double(m[11]) / 100.0) / fps;
        SyncDiagnosticLog::log("MMC LOCATE: " + numberText(seconds) + "s");
        if (events_.onLocate) events_.onLocate(seconds);
    } else {
        SyncDiagnosticLog::log("MMC command " + hexText(command) +
                               " received (not LOCATE, ignored)");
    }
}

double MidiByteMachine::timecodeSeconds(int64_t hours, int64_t minutes, int64_t seconds,
                                        int64_t frames, int rateCode, bool pullDown) const {
    return Timecode::seconds(hours, minutes, seconds, frames, quantaOf(rateCode), rateCode == 2,
                             pullDown);
}

void MidiByteMachine::handleQuarterFrame(uint8_t data) {
    const int piece = (data >> 4) & 7;
    mtcPieces_[size_t(piece)] = data & 0x0F;
    if (piece != 7) return;

    // A cycle is assembled from the latest nibble of each piece. The two frames that a cycle
    // takes are not added: the cycle is stamped with the previous cycle's host time instead.
    const auto& p = mtcPieces_;
    const int64_t frames = ((p[1] & 1) << 4) | p[0];
    const int64_t secs = ((p[3] & 3) << 4) | p[2];
    const int64_t minutes = ((p[5] & 3) << 4) | p[4];
    const int64_t hours = ((p[7] & 1) << 4) | p[6];
    const int rateCode = (p[7] >> 1) & 3;
    const bool pullDown = sessionPullDown_ && sessionPullDown_();
    const double t = timecodeSeconds(hours, minutes, secs, frames, rateCode, pullDown);

    const int64_t clockNow = clock_.nowNs();
    const uint64_t now = clockNow > 0 ? uint64_t(clockNow) : 0;
    if (lastCycleHostNs_ && lastCycleSeconds_) {
        const double interval = double(now - *lastCycleHostNs_) / 1e9;
        const double delta = t - *lastCycleSeconds_;
        if (!(interval > 0 && interval < kMaxCycleIntervalSeconds) || delta < 0) {
            // Rewinding, a locate, a restart after a pause.
            rateEstimate_ = 1.0;
        } else if (const double instant = delta / interval; instant <= kMaxInstantRate) {
            rateEstimate_ += (instant - rateEstimate_) * kRateSmoothing;
            const double published = std::round(rateEstimate_ * 10) / 10;
            const auto intervalNs = uint64_t(interval * 1e9);
            const uint64_t stamp = intervalNs > now ? now : now - intervalNs;
            if (SyncDiagnosticLog::isEnabled()) {
                SyncDiagnosticLog::log("MTC qtr-frame cycle | seconds=" + numberText(t) +
                                       " | deltaReal=" + numberText(interval) + " | deltaMTC=" +
                                       numberText(delta) + " | instantRate=" + numberText(instant) +
                                       " | published=" + numberText(published));
            }
            if (events_.onRateUpdate) events_.onRateUpdate(published, t, stamp);
        }
    }
    lastCycleHostNs_ = now;
    lastCycleSeconds_ = t;
}

}  // namespace qv
