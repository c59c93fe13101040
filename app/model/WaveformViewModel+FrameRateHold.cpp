// The frame-rate hold: the picture follows only while the reels count timecode the way the
// DAW's session does.

#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ReelRouterPort.h"
#include "engine/base/DiagnosticLogFile.h"
#include "engine/base/HostClock.h"
#include "engine/Timecode.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

// The notice is raised at most once per this many seconds, however often play is pressed.
constexpr int64_t kNoticeIntervalNs = 2 * kNsPerSecond;

}  // namespace

std::optional<TimecodeConvention> WaveformViewModel::reelTimecodeConvention() const {
    if (!sessionFormat_) return std::nullopt;
    const FrameRateConvention rate = Timecode::convention(sessionFormat_->frameRate);
    // A start timecode written with ";" is drop-frame, whatever the frame rate says.
    const bool drop =
        mediaStartTC_ ? Timecode::isDropFrameText(*mediaStartTC_) : rate.dropFrame;
    return TimecodeConvention{rate.quanta, drop, rate.pullDown};
}

void WaveformViewModel::updateSessionFrameRate(int64_t base, bool drop, bool pullDown,
                                               bool pullDownUnknown) {
    assertMainThread();
    const TimecodeConvention convention{base, drop, pullDown};
    // A pull-down the host reports is known, whatever else the line says.
    const bool unknown = pullDownUnknown && !pullDown;
    if (proToolsSessionRate_ == convention && sessionPullDownUnknown_ == unknown) return;
    sessionPullDownUnknown_ = unknown;
    setProToolsSessionRate(convention);
    ScrubDiagLog::log(
        "Cadence de session Pro Tools annoncée par le plugin : base=" + std::to_string(base) +
        " drop=" + (drop ? "true" : "false") +
        " pull=" + (unknown ? "inconnu" : pullDown ? "true" : "false") + " → " +
        numberText(convention.effectiveRate()) + " fps");
    refreshFrameRateMismatchBlock();
}

void WaveformViewModel::refreshFrameRateMismatchBlock() {
    assertMainThread();
    const std::optional<TimecodeConvention> reel = reelTimecodeConvention();
    const std::optional<TimecodeConvention>& session = proToolsSessionRate_;
    // Both a different real speed and a different frame count hold the transport; a pull-down
    // that the host left out of its rate does not.
    const std::optional<SessionRateCheck::Verdict> verdict =
        session && session->quanta > 0 && reel
            ? std::optional(SessionRateCheck::compare(*session, *reel))
            : std::nullopt;
    const bool held = verdict && verdict->isMismatch();
    std::string message;
    if (held) {
        const std::string reelRate = SessionRateCheck::labelWithUnit(*reel);
        message = "This reel counts timecode at " + reelRate + " but " +
                  SystemWording::current().theSession() + " runs at " +
                  SessionRateCheck::labelWithUnit(*session) +
                  ". Playback is held on the current frame. Set the session to " + reelRate +
                  ", or conform the reel and import it again.";
    }

    const bool wasHeld = isBlockedByFrameRateMismatch_;
    if (held != wasHeld) setIsBlockedByFrameRateMismatch(held);
    if (frameRateBlockMessage_ != message) setFrameRateBlockMessage(message);

    const auto router = reelRouter();
    if (held == wasHeld) {
        // A router made since the last check gets the hold too.
        if (router) router->setTransportHeld(held);
    } else if (!held) {
        if (router) router->setTransportHeld(false);
        ScrubDiagLog::log("Lecture tenue (cadence) : levée");
        pushCurrentReelsToPlugins();
    } else {
        if (router) {
            router->pause(router->currentPTPosition(hostNow()), ExternalSeek::no);
            router->setTransportHeld(true);
        }
        signalFrameRateHoldNotice();
        ScrubDiagLog::log("Lecture TENUE (cadence) : bobine " + SessionRateCheck::label(*reel) +
                          " ≠ session Pro Tools " + SessionRateCheck::label(*session));
    }
}

bool WaveformViewModel::takePullDownNotice() {
    assertMainThread();
    if (pullDownNoticeGivenFor_ == proToolsSessionRate_) return false;
    pullDownNoticeGivenFor_ = proToolsSessionRate_;
    return true;
}

void WaveformViewModel::signalFrameRateHoldNotice() {
    const int64_t now = main_.now();
    if (lastFrameRateNoticeAt_ && now - *lastFrameRateNoticeAt_ <= kNoticeIntervalNs) return;
    lastFrameRateNoticeAt_ = now;
    setFrameRateHoldNoticePending(true);
}

void WaveformViewModel::acknowledgeFrameRateHoldNotice() { setFrameRateHoldNoticePending(false); }

}  // namespace qv
