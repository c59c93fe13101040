// The cadence summary: a snapshot of the counters every 2 s, written as one line.

#include <cmath>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/NumberText.h"
#include "engine/preview/PreviewPacer.h"

namespace qv {

// Copies the counters and resets them under the statistics lock, then formats and logs once it is
// released, so that threads noting measurements do not wait for the text.
std::optional<CadenceSnapshot> PreviewPacer::flushCadenceStatsIfDue(uint64_t now,
                                                                    uint32_t linkDisplay) {
    // The period and the divisor belong to the pending lock, which is taken neither under the
    // statistics lock nor under the render lock of the draw that calls this: read their copies.
    const double period = refreshPeriodNs();
    const uint64_t divisor = renderDivisor();

    CadenceSnapshot s;
    {
        std::lock_guard stats(statsLock_);
        // 0 marks a window that has not been opened yet.
        if (statLastSummaryNs_ == 0) {
            statLastSummaryNs_ = now;
            return std::nullopt;
        }
        // The first test protects the unsigned subtraction: a time before the window's start would
        // wrap to a huge value and look due. Without a draw the window stays open rather than
        // restarting, so if it opened at 10 s and the first draw is only seen at 15 s, the summary
        // covers 5 s. It also keeps summaryLine() from dividing by zero.
        if (now < statLastSummaryNs_ || now - statLastSummaryNs_ < uint64_t(kSummaryIntervalNs) ||
            stats_.drawn < 1) {
            return std::nullopt;
        }
        const Stats& c = stats_;
        s.seconds = double(now - statLastSummaryNs_) / 1e9;
        s.vsyncs = c.vsyncs;
        s.skipDivisor = c.skipDivisor;
        s.skipPending = c.skipPending;
        s.drawn = c.drawn;
        s.dispatch = c.dispatch;
        s.drawable = c.drawable;
        s.provider = c.provider;
        s.draw = c.draw;
        s.presentedCount = c.presentedCount;
        s.presentedGaps = c.presentedGaps;
        s.presentedGapMaxMs = c.presentedGapMaxMs;
        s.handlerCalls = c.handlerCalls;
        s.neverShown = c.neverShown;
        s.outputTimeJumps = c.outputTimeJumps;
        s.otDeltaCount = c.otDeltaCount;
        s.otDeltaSumMs = c.otDeltaSumMs;
        s.otDeltaMinMs = c.otDeltaMinMs;
        s.otDeltaMaxMs = c.otDeltaMaxMs;
        s.screenLatencyCount = c.screenLatencyCount;
        s.screenLatencySumMs = c.screenLatencySumMs;
        s.screenLatencyMaxMs = c.screenLatencyMaxMs;
        s.windowDisplay = lastSeenWindowDisplay_;
        // Reset in the same locked block as the copy, so that each event falls into exactly one
        // window. Stats() also puts the minimum interval back to +infinity.
        stats_ = Stats();
        statLastSummaryNs_ = now;
    }
    // screenLatencyNs() takes the present lock, which is not to be held together with the
    // statistics lock, hence its place after the block.
    s.screenLatencyCorrectionMs = double(screenLatencyNs()) / 1e6;
    s.refreshPeriodNs = period;
    s.renderDivisor = divisor;
    s.linkDisplay = linkDisplay;
    s.line = summaryLine(s);
    SyncDiagnosticLog::log(s.line);
    return s;
}

// Works from the snapshot and the constant label alone, so it needs no lock. The caller must
// ensure that drawn is at least 1.
std::string PreviewPacer::summaryLine(const CadenceSnapshot& s) const {
    const double drawn = double(s.drawn);
    auto ms = [](double ns) { return ns / 1e6; };
    // Averages are per drawn picture, even if a tally received more or fewer notes than that: a
    // sum of 30 ms over 10 drawn pictures prints 3.00.
    auto tally = [&](const DurationTally& t) {
        return "moy=" + fixedText(ms(double(t.sumNs)) / drawn, 2) +
               " max=" + fixedText(ms(double(t.maxNs)), 2);
    };
    // With no interval counted the minimum is still +infinity; the line prints 0 instead, while
    // the snapshot keeps the infinity.
    const bool anyInterval = s.otDeltaCount > 0;
    // The period is 0 until it has been learned, which prints as 0 Hz; 8,333,333 ns prints as
    // 120.0.
    const double hz = s.refreshPeriodNs > 0 ? 1e9 / s.refreshPeriodNs : 0;
    const double perSecond = s.seconds > 0 ? drawn / s.seconds : 0;
    return "CADENCE[" + label_ + "] " + fixedText(s.seconds, 1) + "s | ecran " + fixedText(hz, 1) +
           "Hz div=" + std::to_string(s.renderDivisor) + " lien=" + std::to_string(s.linkDisplay) +
           " fen=" + std::to_string(s.windowDisplay) + " | vsyncs=" + std::to_string(s.vsyncs) +
           " dessines=" + std::to_string(s.drawn) + " (" + fixedText(perSecond, 1) +
           "/s) | sautes: pending=" + std::to_string(s.skipPending) +
           " divisor=" + std::to_string(s.skipDivisor) +
           " | INSTANT_PREDIT ms: min=" + fixedText(anyInterval ? s.otDeltaMinMs : 0, 2) +
           " moy=" + fixedText(anyInterval ? s.otDeltaSumMs / double(s.otDeltaCount) : 0, 2) +
           " max=" + fixedText(s.otDeltaMaxMs, 2) + " (sauts=" + std::to_string(s.outputTimeJumps) +
           ") | handler=" + std::to_string(s.handlerCalls) +
           " JAMAIS_AFFICHEES=" + std::to_string(s.neverShown) +
           " | presentes=" + std::to_string(s.presentedCount) +
           " dont RETARDES=" + std::to_string(s.presentedGaps) + " (max " +
           fixedText(s.presentedGapMaxMs, 1) + "ms) | dispatch " + tally(s.dispatch) +
           " | drawable " + tally(s.drawable) + " | provider " + tally(s.provider) + " | draw " +
           tally(s.draw) + " | ECRAN_APRES_CIBLE ms: moy=" +
           fixedText(
               s.screenLatencyCount > 0 ? s.screenLatencySumMs / double(s.screenLatencyCount) : 0,
               2) +
           " max=" + fixedText(s.screenLatencyMaxMs, 2) +
           " correction=" + fixedText(s.screenLatencyCorrectionMs, 2);
}

}  // namespace qv
