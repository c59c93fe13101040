// The body of an accepted learn: the choice between one bus export per reel and one bounce per
// plug-in track, the walk through the reels, and the summary at the end.

#include <QCoro/QCoroTask>

#include <algorithm>

#include "app/model/Ages.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/MainExecutorAwait.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr double kTrackInputBudgetSeconds = 6.0;

std::string boolText(bool value) { return value ? "true" : "false"; }


}  // namespace

// Only raises a flag, which learnPlannedReels reads before each reel: the reel under way is
// finished first. The separate learnCancelRequested_ is the one read between the bounces of a
// reel.
void WaveformViewModel::cancelBatchLearn() {
    assertMainThread();
    batchLearnCancelRequested_ = true;
}

// Lambdas handed to an awaiter are named locals: GCC 12 mishandles temporaries with captures
// inside a co_await expression.
QCoro::Task<void> WaveformViewModel::runLearn(std::weak_ptr<WaveformViewModel*> weak,
                                              MainExecutor& main, LearnRequest request) {
    // The request returns first; the model may be gone when the task first runs.
    const MainExecutorCompletion<bool>::Start hop = [](auto complete) { complete(true); };
    co_await awaitCompletion<bool>(main, hop);
    const auto alive = weak.lock();
    // Ends quietly both when the shared cell is gone and when it holds a null model.
    if (!alive || !*alive) co_return;
    co_await (*alive)->learnPlannedReels(std::move(request));
}

// Turns a callback-style read into something a coroutine can await: the completion handed to the
// reader delivers the answer and resumes the caller. The tracks are taken by value because the
// coroutine can still need them after the call expression has ended.
QCoro::Task<std::map<std::string, TrackInput>> WaveformViewModel::readTrackInputs(
    std::vector<std::string> tracks, double budgetSeconds) {
    using Answer = std::map<std::string, TrackInput>;
    LearnProToolsReads* reads = learnReads_;
    const MainExecutorCompletion<Answer>::Start start = [reads, tracks,
                                                         budgetSeconds](auto complete) {
        reads->readTrackInputs(tracks, budgetSeconds, std::move(complete));
    };
    Answer answer = co_await awaitCompletion<Answer>(main_, start);
    co_return answer;
}

// Same bridge as readTrackInputs. The names returned are compared with the tracks' input paths to
// decide whether a bus export is possible.
QCoro::Task<std::vector<std::string>> WaveformViewModel::fetchExportMixSources() {
    using Answer = std::vector<std::string>;
    LearnProToolsReads* reads = learnReads_;
    const MainExecutorCompletion<Answer>::Start start = [reads](auto complete) {
        reads->fetchExportMixSources(std::move(complete));
    };
    Answer answer = co_await awaitCompletion<Answer>(main_, start);
    co_return answer;
}

// Same bridge again, giving a type for each track name. It serves only the accessibility hint, not
// the choice of plan.
QCoro::Task<std::map<std::string, std::string>> WaveformViewModel::fetchTrackTypes() {
    using Answer = std::map<std::string, std::string>;
    LearnProToolsReads* reads = learnReads_;
    const MainExecutorCompletion<Answer>::Start start = [reads](auto complete) {
        reads->fetchTrackTypes(std::move(complete));
    };
    Answer answer = co_await awaitCompletion<Answer>(main_, start);
    co_return answer;
}

// Runs in three stages: choose the plan, walk the reels, publish the result. An empty busPairs
// means one bounce per track; a filled one means a single export of both buses per reel. The plan
// is chosen once and holds for all the reels.
QCoro::Task<void> WaveformViewModel::learnPlannedReels(LearnRequest request) {
    // A reference into the request, which is held by value in the coroutine and so stays valid
    // across every co_await below.
    const std::vector<BandTrack>& targets = request.targets;
    const int total = int(request.reels.size());

    // ---- The plan ----
    std::optional<std::vector<BandBus>> busPairs;
    bool hint = false;
    // The bus export handles exactly two bands and depends on reading the tracks' inputs through
    // accessibility. With one target, or without access, the plan falls to bounces.
    if (targets.size() == 2 && learnReads_->accessibilityTrusted()) {
        const int64_t readStart = main_.now();
        std::vector<std::string> tracks;
        for (const BandTrack& target : targets) tracks.push_back(target.track);
        const auto inputs = co_await readTrackInputs(std::move(tracks), kTrackInputBudgetSeconds);
        ScrubDiagLog::log("LEARN chrono : accessibilité TOTAL " +
                          fixedText(secondsBetween(readStart, main_.now()), 2) + " s (2 piste(s))");
        std::vector<BandBus> pairs;
        for (const BandTrack& target : targets) {
            // One unusable track rules out the pair: it was not found, is an audio track, or has
            // no input. Clearing the list makes the size test below fail, so the learn goes on
            // with bounces rather than being refused.
            const auto found = inputs.find(target.track);
            if (found == inputs.end() || found->second.trackType == "Audio Track" ||
                found->second.inputPath == "no input" || found->second.inputPath.empty()) {
                pairs.clear();
                break;
            }
            pairs.push_back(BandBus{target.band, found->second.inputPath});
        }
        // Two tracks fed by the same bus cannot be told apart in an export by bus, so they are
        // bounced separately.
        if (pairs.size() == 2 && pairs[0].bus != pairs[1].bus) {
            const int64_t askedAt = main_.now();
            const std::vector<std::string> sources = co_await fetchExportMixSources();
            ScrubDiagLog::log("LEARN chrono : PTSL ExportMix " +
                              fixedText(secondsBetween(askedAt, main_.now()), 2) + " s (" +
                              std::to_string(sources.size()) + " source(s))");
            const auto listed = [&](const BandBus& pair) {
                return std::find(sources.begin(), sources.end(), pair.bus) != sources.end();
            };
            // Both buses must appear in the export source list under exactly the same name. If
            // only one does, busPairs stays empty and both tracks are bounced.
            if (listed(pairs[0]) && listed(pairs[1])) {
                busPairs = pairs;
                ScrubDiagLog::log("LEARN rapide : b" + std::to_string(pairs[0].band) + "=" +
                                  pairs[0].bus + " b" + std::to_string(pairs[1].band) + "=" +
                                  pairs[1].bus);
            }
        }
    }
    // The hint promotes a grant; where access can never be granted it stays false.
    if (!busPairs && targets.size() == 2 && !learnReads_->accessibilityTrusted() &&
        learnReads_->accessibilityGrantable()) {
        const auto types = co_await fetchTrackTypes();
        const auto isAudio = [&](const BandTrack& target) {
            const auto found = types.find(target.track);
            return found != types.end() && found->second == "TType_Audio";
        };
        // An audio track would rule out the bus export even with access granted, so a single one
        // withdraws the hint. A track whose type was not returned does not count as audio.
        hint = !isAudio(targets[0]) && !isAudio(targets[1]);
    }
    setLearnSlowDualNoAX(hint);
    ScrubDiagLog::log("LEARN preparation : " +
                      fixedText(secondsBetween(request.acceptedAt, main_.now()), 2) +
                      " s (cibles + accessibilité + PTSL)");
    std::string targetsText;
    for (const BandTrack& target : targets)
        targetsText += std::string(targetsText.empty() ? "b" : " b") + std::to_string(target.band) + "=" +
                       target.track;
    ScrubDiagLog::log("LEARN plan : instances=" + std::to_string(targets.size()) +
                      " axTrusted=" + boolText(learnReads_->accessibilityTrusted()) +
                      " fastPlan=" + std::string(busPairs ? "OUI" : "non") + " hintAX=" + boolText(hint) +
                      " cibles=" + targetsText);

    // ---- The reels ----
    int done = 0;
    std::string reason;
    for (int i = 0; i < total; ++i) {
        if (batchLearnCancelRequested_) break;
        const Reel& reel = request.reels[size_t(i)];
        // batchLearn_ is set before learnStarting_ is cleared. In the opposite order both would be
        // empty for a moment, and the guard in learnReels could let a second learn in.
        setBatchLearn(BatchLearn{reel.id, i + 1, total});
        setLearnStarting(false);
        // noteBounceFraction only ever raises the value, so each reel has to start again from
        // zero.
        setLearnReelFraction(0.0);
        const TimeSpan span = request.boundsOverride
                                  ? *request.boundsOverride
                                  : TimeSpan{reel.startSeconds, reel.endSeconds()};
        BounceOutcome outcome;
        if (busPairs) {
            // A cancel heard while no client ran (during an analysis) stops before the next run.
            if (learnCancelRequested_)
                outcome = BounceOutcome{BounceOutcome::Kind::cancelled, {}};
            else if (bounceRunStandIn_)
                outcome = co_await bounceRunStandIn_(std::nullopt, *busPairs, 0, 1, span);
            else
                outcome = co_await runExportMixPair(*busPairs, span.start, span.end);
        } else {
            // One bounce per track, in band order. The cancel flag is tested before each, so a
            // cancel heard after the first band's run keeps the second from starting.
            for (size_t t = 0; t < targets.size(); ++t) {
                if (learnCancelRequested_) {
                    outcome = BounceOutcome{BounceOutcome::Kind::cancelled, {}};
                    break;
                }
                const int count = int(targets.size());
                const std::vector<BandBus> noPairs;
                if (bounceRunStandIn_)
                    outcome = co_await bounceRunStandIn_(targets[t], noPairs, int(t), count, span);
                else
                    outcome = co_await runTrackBounce(targets[t].track, targets[t].band, int(t),
                                                      count, span.start, span.end);
                // A reel counts as done only when each of its bands succeeded; the first failure
                // or cancellation skips the rest.
                if (outcome.kind != BounceOutcome::Kind::succeeded) break;
            }
        }
        if (outcome.kind == BounceOutcome::Kind::succeeded) {
            ++done;
            continue;
        }
        // Only a failure brings a reason. A cancellation leaves it empty, and the summary then
        // shows just how many reels were finished. Either way the remaining reels are not tried.
        if (outcome.kind == BounceOutcome::Kind::failed) reason = outcome.reason;
        break;
    }

    // ---- The end ----
    if (reason.empty() && done == total) {
        const double totalSeconds =
            learnStartedAt_ ? secondsBetween(*learnStartedAt_, main_.now()) : 0.0;
        const double analysis = learnAnalysisSeconds_;
        // What is not analysis counts as bounce. For 90 s in all with 20 s of analysis, the text
        // reads "Learned in 1 min 30 s (bounce 1 min 10 s, analysis 20 s)".
        const double bounce = std::max(0.0, totalSeconds - analysis);
        reason = "Learned in " + formatLearnDuration(totalSeconds) + " (bounce " +
                 formatLearnDuration(bounce) + ", analysis " + formatLearnDuration(analysis) + ")";
        // The estimate takes three quarters of the bounce time and leaves analysis unchanged: 70 s
        // of bounce and 20 s of analysis project to 0.75 * 70 + 20 = 72.5 s.
        if (learnSlowDualNoAX_) setLearnProjectedFastSeconds(0.75 * bounce + analysis);
    }
    // The skip setting silences only a complete success; a partial, failed or cancelled learn
    // still publishes its summary.
    if (!(done == total && skipLearnSuccessConfirmation_))
        setLearnSummary(LearnSummary{done, total, reason});
    // Clearing these reopens the guard in learnReels for the next request. The bounce file watch
    // also stops at its next tick, since it requires batchLearn_.
    setBatchLearn(std::nullopt);
    setLearnStarting(false);
    setLearnReelFraction(std::nullopt);
    learnStartedAt_ = std::nullopt;
}

}  // namespace qv
