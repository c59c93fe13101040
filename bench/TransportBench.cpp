// Per-frame costs of the transport clock, the frame ring and the preview relay, each against a
// plain reference doing the same arithmetic without a lock in the same run, and the clock's
// accuracy against a simulated ground-truth transport.
//
// bench_transport [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/DecodedFrame.h"
#include "engine/FrameRingBuffer.h"
#include "engine/PixelBufferPool.h"
#include "engine/PreviewFrameRelay.h"
#include "engine/TransportClock.h"
#include "engine/base/EngineSettings.h"

namespace {

using qv::ExternalSeek;
using qv::GentleAbsorption;
using qv::TransportClock;

constexpr uint64_t kStartNs = 1'000'000'000'000;
constexpr uint64_t kFrameNs = 16'666'667;

// --- Clock reading ------------------------------------------------------------------------

// A clock that is playing and absorbing a residual, so each reading pays for the exponential.
TransportClock& sharedClock() {
    static TransportClock clock(GentleAbsorption::on);
    static const bool started = [] {
        clock.update(true, 10.0, 1.0, kStartNs, ExternalSeek::no);
        clock.update(true, 10.5 + 0.1, 1.0, kStartNs + 500'000'000, ExternalSeek::no);
        return true;
    }();
    (void)started;
    return clock;
}

void BM_ClockPosition(benchmark::State& state) {
    TransportClock& clock = sharedClock();
    uint64_t host = kStartNs + 500'000'000 + static_cast<uint64_t>(state.thread_index());
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock.position(host));
        host += 1000;  // stays within the residual's life
        if (host > kStartNs + 1'500'000'000) host = kStartNs + 500'000'000;
    }
}
BENCHMARK(BM_ClockPosition)->Threads(1)->Threads(4);

// Reference: the same extrapolation and decay without a lock or state.
void BM_ReferenceExtrapolation(benchmark::State& state) {
    const double anchor = 10.6;
    const double residual = -0.1;
    uint64_t host = kStartNs + 500'000'000;
    for (auto _ : state) {
        const double elapsed = static_cast<double>(host - (kStartNs + 500'000'000)) / 1e9;
        benchmark::DoNotOptimize(anchor + elapsed + residual * std::exp(-elapsed / 0.35));
        host += 1000;
        if (host > kStartNs + 1'500'000'000) host = kStartNs + 500'000'000;
    }
}
BENCHMARK(BM_ReferenceExtrapolation);

// --- Ring lookup --------------------------------------------------------------------------

std::vector<double> frameTimes(int count, double fps) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(i / fps);
    return times;
}

void BM_RingLookup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto pool = qv::PixelBufferPool::create(16, 16, count);
    qv::FrameRingBuffer ring(count);
    for (int i = 0; i < count; ++i) ring.append({qv::MediaTime(i, 60), pool->makeBuffer()});
    const double span = (count - 1) / 60.0;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ring.frameAndLatest(t));
        t += 0.0137;
        if (t > span) t -= span;
    }
}
// The coordinator's ring capacities for 25 and 60 fps movies.
BENCHMARK(BM_RingLookup)->Arg(101)->Arg(233);

// Reference: a binary search over plain seconds, no lock, no buffer reference taken.
void BM_ReferenceSearch(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<double> times = frameTimes(count, 60.0);
    const double span = (count - 1) / 60.0;
    double t = 0.0;
    for (auto _ : state) {
        auto it = std::upper_bound(times.begin(), times.end(), t + 0.0005);
        benchmark::DoNotOptimize(it == times.begin() ? *it : *(it - 1));
        t += 0.0137;
        if (t > span) t -= span;
    }
}
BENCHMARK(BM_ReferenceSearch)->Arg(101)->Arg(233);

void BM_RelayLatest(benchmark::State& state) {
    auto pool = qv::PixelBufferPool::create(16, 16, 6);
    qv::PreviewFrameRelay relay;
    for (uint64_t i = 1; i <= 4; ++i) relay.publish(pool->makeBuffer(), i * kFrameNs, 0, 0.0);
    uint64_t host = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(relay.latest(host));
        host = (host + kFrameNs / 3) % (6 * kFrameNs);
    }
}
BENCHMARK(BM_RelayLatest);

// --- Clock accuracy -----------------------------------------------------------------------

// A ground-truth transport playing at rate 1 with occasional jumps, reported every 33 ms ± 5 ms
// with a timing error of ± 5 ms; the clock is read at every 60 Hz display refresh. Small jumps
// are absorbed on purpose (the picture catches up over a few hundred ms), so the error is also
// given once settled (after the first report that follows a jump) and steady (2 s after one).
void BM_ClockAccuracy(benchmark::State& state) {
    constexpr double kDurationSeconds = 600.0;
    struct Totals {
        double maxError = 0;
        double sumError = 0;
        long samples = 0;
        double maxSettledError = 0;  // excluding readings between a jump and the next report
        double maxSteadyError = 0;   // at least 2 s after the last jump: jitter alone
        double sumSteadyError = 0;
        long steadySamples = 0;
        long snaps = 0;
        long jumps = 0;
        long largeJumps = 0;
    } totals;

    for (auto _ : state) {
        totals = {};
        std::mt19937_64 random(20261213);
        std::uniform_real_distribution<double> jitter(-0.005, 0.005);
        std::uniform_real_distribution<double> unit(0.0, 1.0);

        TransportClock clock(GentleAbsorption::on);
        double truthAnchorTime = 0.0;
        double truthAnchorMedia = 100.0;
        auto truth = [&](double t) { return truthAnchorMedia + (t - truthAnchorTime); };
        auto hostAt = [](double t) {
            return kStartNs + static_cast<uint64_t>(std::llround(t * 1e9));
        };

        clock.update(true, truth(0.0), 1.0, hostAt(0.0), ExternalSeek::no);
        double nextReport = 0.033 + jitter(random);
        double nextJump = 3.0 + 4.0 * unit(random);
        bool unreportedJump = false;
        double lastJump = -100.0;
        for (double t = 1.0 / 60.0; t < kDurationSeconds; t += 1.0 / 60.0) {
            while (nextJump <= t || nextReport <= t) {
                if (nextJump <= nextReport) {
                    // Half the jumps are small (absorbed), half are locates (snapped).
                    const double before = truth(nextJump);
                    const bool large = unit(random) < 0.5;
                    truthAnchorMedia =
                        before + (large ? 2.0 + 20.0 * unit(random) : 0.03 + 0.15 * unit(random));
                    truthAnchorTime = nextJump;
                    lastJump = nextJump;
                    ++totals.jumps;
                    totals.largeJumps += large;
                    unreportedJump = true;
                    nextJump += 3.0 + 4.0 * unit(random);
                } else {
                    const uint64_t host = hostAt(nextReport);
                    const double reported = truth(nextReport + jitter(random));
                    const double before = clock.position(host);
                    clock.update(true, reported, 1.0, host, ExternalSeek::no);
                    // A snap re-anchors on the report with no residual. (A report just behind
                    // the clock is also read as it stands, by the clock's ceiling: not a snap.)
                    if (clock.position(host) == reported &&
                        std::abs(reported - before) >= TransportClock::kDeadBandSeconds) {
                        ++totals.snaps;
                    }
                    unreportedJump = false;
                    nextReport += 0.033 + jitter(random);
                }
            }
            const double error = std::abs(clock.position(hostAt(t)) - truth(t));
            totals.maxError = std::max(totals.maxError, error);
            totals.sumError += error;
            ++totals.samples;
            if (!unreportedJump) totals.maxSettledError = std::max(totals.maxSettledError, error);
            if (t - lastJump >= 2.0) {
                totals.maxSteadyError = std::max(totals.maxSteadyError, error);
                totals.sumSteadyError += error;
                ++totals.steadySamples;
            }
        }
    }
    state.counters["max_error_ms"] = totals.maxError * 1000.0;
    state.counters["mean_error_ms"] = totals.sumError / totals.samples * 1000.0;
    state.counters["max_settled_error_ms"] = totals.maxSettledError * 1000.0;
    state.counters["max_steady_error_ms"] = totals.maxSteadyError * 1000.0;
    state.counters["mean_steady_error_ms"] =
        totals.sumSteadyError / std::max(totals.steadySamples, 1L) * 1000.0;
    state.counters["snaps"] = static_cast<double>(totals.snaps);
    state.counters["jumps"] = static_cast<double>(totals.jumps);
    state.counters["large_jumps"] = static_cast<double>(totals.largeJumps);
}
BENCHMARK(BM_ClockAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

// A host whose transport keeps `speed` (the argument, in thousandths) of real time while it
// reports rate 1, as a loaded machine's does: reports every 20 to 46 ms, each delivered 0 to 3 ms
// late, a locate every 4 to 8 s, the clock read at every 60 Hz refresh for 120 s. Lead is how far
// the clock reads ahead of the host's true position, lag how far behind; readings in the first
// 0.6 s of the run, before the host's rate is measured, are counted apart.
void BM_ClockSlowHost(benchmark::State& state) {
    constexpr double kDurationSeconds = 120.0;
    constexpr double kMeasuredFrom = 0.6;
    const double speed = static_cast<double>(state.range(0)) / 1000.0;
    double maxLead = 0;
    double maxLag = 0;
    double sumSigned = 0;
    long samples = 0;
    double maxEarlyLead = 0;
    for (auto _ : state) {
        maxLead = maxLag = sumSigned = maxEarlyLead = 0;
        samples = 0;
        std::mt19937_64 random(79);
        std::uniform_real_distribution<double> interval(0.020, 0.046);
        std::uniform_real_distribution<double> delivery(0.0, 0.003);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        auto hostAt = [](double t) {
            return kStartNs + static_cast<uint64_t>(std::llround(t * 1e9));
        };
        double hostMedia = 100.0;
        double hostSince = 0.0;
        auto truth = [&](double t) { return hostMedia + speed * (t - hostSince); };

        TransportClock clock(GentleAbsorption::on);
        clock.update(true, truth(0.0), 1.0, hostAt(0.0), ExternalSeek::no);
        double nextReport = interval(random);
        double nextLocate = 4.0 + 4.0 * unit(random);
        for (double t = 1.0 / 60.0; t < kDurationSeconds; t += 1.0 / 60.0) {
            while (nextLocate <= t || nextReport <= t) {
                if (nextLocate <= nextReport) {
                    hostMedia = truth(nextLocate) + 2.0 + 20.0 * unit(random);
                    hostSince = nextLocate;
                    clock.update(true, hostMedia, 1.0, hostAt(nextLocate), ExternalSeek::yes);
                    nextLocate += 4.0 + 4.0 * unit(random);
                } else {
                    const double reported = truth(nextReport - delivery(random));
                    clock.update(true, reported, 1.0, hostAt(nextReport), ExternalSeek::no);
                    nextReport += interval(random);
                }
            }
            const double error = clock.position(hostAt(t)) - truth(t);
            if (t < kMeasuredFrom) {
                maxEarlyLead = std::max(maxEarlyLead, error);
                continue;
            }
            maxLead = std::max(maxLead, error);
            maxLag = std::max(maxLag, -error);
            sumSigned += error;
            ++samples;
        }
    }
    state.counters["max_lead_ms"] = maxLead * 1000.0;
    state.counters["max_lag_ms"] = maxLag * 1000.0;
    state.counters["mean_error_ms"] = sumSigned / std::max(samples, 1L) * 1000.0;
    state.counters["max_lead_first_0.6s_ms"] = maxEarlyLead * 1000.0;
}
BENCHMARK(BM_ClockSlowHost)
    ->Arg(960)
    ->Arg(980)
    ->Arg(1000)
    ->Arg(1020)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Prints each benchmark's time as usual, then the ratios against the references.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred) nsPerCall_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nAgainst the plain references (same run):\n");
        ratio("BM_ClockPosition/threads:1", "BM_ReferenceExtrapolation");
        ratio("BM_ClockPosition/threads:4", "BM_ReferenceExtrapolation");
        ratio("BM_RingLookup/101", "BM_ReferenceSearch/101");
        ratio("BM_RingLookup/233", "BM_ReferenceSearch/233");
    }

private:
    void ratio(const std::string& measured, const std::string& reference) const {
        auto m = nsPerCall_.find(measured);
        auto r = nsPerCall_.find(reference);
        if (m == nsPerCall_.end() || r == nsPerCall_.end() || r->second <= 0) return;
        std::printf("  %-28s %8.1f ns  %-26s %8.1f ns  ratio %.2f\n", measured.c_str(), m->second,
                    reference.c_str(), r->second, m->second / r->second);
    }

    std::map<std::string, double> nsPerCall_;
};

}  // namespace

int main(int argc, char** argv) {
    // No diagnostic log: corrections build no text, as in a session without logging.
    qv::EngineSettings::install(std::make_shared<qv::InMemorySettings>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
