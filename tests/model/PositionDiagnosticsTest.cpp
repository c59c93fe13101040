// The diagnostic lines of position following, on virtual time.

#include <gtest/gtest.h>

#include <set>

#include "tests/model/FollowFixture.h"

namespace qv::test {
namespace {

// Keeps the matching lines in the order they were logged, so the comparisons below check order as
// well as text. The match is byte for byte on UTF-8, so accented prefixes must be spelled exactly
// as the log writes them.
std::vector<std::string> withPrefix(const std::vector<std::string>& lines,
                                    std::string_view prefix) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) kept.push_back(line);
    }
    return kept;
}

class PositionDiagnostics : public FollowFixture {
protected:
    // Sends one report at the current virtual time without advancing the clock. The receive stamp
    // lies hopNs in the past, so hopNs is exactly the delay that the IPC summary measures; a
    // negative value puts the stamp ahead of now.
    void report(double t, bool playing, double rate = 1.0, double editOrigin = 0.0,
                int64_t hopNs = 0) {
        model->updateFromPlugin(t, playing, editOrigin, rate, 0, false, clock.nowNs() - hopNs);
    }
    // Installs a fresh settings object holding just this key, replacing whatever was installed
    // before rather than editing it.
    void setLogging(bool on) {
        auto settings = std::make_shared<InMemorySettings>();
        settings->set(kDiagnosticLoggingEnabledKey, on);
        EngineSettings::install(settings);
    }
};

TEST_F(PositionDiagnostics, OneHopSummaryCoversThreeHundredPlayingReports) {
    // With the three further counted reports the batch is exactly 300: 297 × 5 + 0 + 15 + 25 =
    // 1525 ms, and 1525 / 300 gives the 5.08 ms average. Only 15 and 25 exceed 10 ms, and only 25
    // exceeds 20 ms.
    for (int i = 0; i < 297; ++i) report(10.0, true, 1.0, 0.0, 5 * kNsPerMs);
    report(10.0, true, 1.0, 0.0, -1 * kNsPerMs);  // stamped ahead of the main thread: 0 ms
    report(10.0, true, 1.0, 0.0, 15 * kNsPerMs);
    // Neither stopped reports nor reports while logging is off count.
    report(10.0, false, 1.0, 0.0, 50 * kNsPerMs);
    setLogging(false);
    report(10.0, true, 1.0, 0.0, 50 * kNsPerMs);
    setLogging(true);
    // At this point 299 reports count. Had the stopped or the unlogged report been included, the
    // summary would already have been written.
    EXPECT_TRUE(withPrefix(scrubLines(), "IPC").empty());

    report(10.0, true, 1.0, 0.0, 25 * kNsPerMs);
    const std::vector<std::string> summary{
        "IPC → thread principal | 300 ticks | saut moyen 5.08 ms | pire 25.0 ms | >10 ms : 2 | "
        ">20 ms : 1"};
    EXPECT_EQ(withPrefix(scrubLines(), "IPC"), summary);

    // The counters start again from zero.
    for (int i = 0; i < 299; ++i) report(10.0, true, 1.0, 0.0, 1 * kNsPerMs);
    // After 299 more reports there is still just the first summary; the next report completes the
    // second batch.
    EXPECT_EQ(withPrefix(scrubLines(), "IPC"), summary);
    report(10.0, true, 1.0, 0.0, 1 * kNsPerMs);
    EXPECT_EQ(withPrefix(scrubLines(), "IPC").back(),
              "IPC → thread principal | 300 ticks | saut moyen 1.00 ms | pire 1.0 ms | >10 ms : "
              "0 | >20 ms : 0");
}

TEST_F(PositionDiagnostics, RawReportAnomalies) {
    report(10.0, true);  // the first report only becomes the reference
    clock.advance(33 * kNsPerMs);
    report(10.033, true);  // steady play
    clock.advance(33 * kNsPerMs);
    // The position gains 83 ms while 33 ms pass at rate 1.0, hence the +50.0 ms gap in the
    // expected line.
    report(10.116, true);  // 50 ms ahead of the expected advance
    clock.advance(33 * kNsPerMs);
    // The position gains 16.65 ms in 33 ms, which fits the new rate of 0.5 to within 0.15 ms, so
    // the rate change is logged without a discontinuity.
    report(10.13265, true, 0.5);
    clock.advance(33 * kNsPerMs);
    // One report may log several changes: this one stops the transport and moves the origin, and
    // the transport line comes first. Its 67 ms advance is not expected to produce a discontinuity
    // line.
    report(10.2, false, 0.5, 3600.0);
    EXPECT_EQ(withPrefix(scrubLines(), "TICK BRUT"),
              (std::vector<std::string>{
                  "TICK BRUT discontinuité | avance=+83.0 ms sur dt=33.0 ms (écart +50.0 ms) | "
                  "rate=1.0 | time=10.116",
                  "TICK BRUT rate | 1.0 -> 0.5 | time=10.133",
                  "TICK BRUT transport | playing oui -> non | time=10.200",
                  "TICK BRUT editOrigin | 0.000 -> 3600.000"}));
}

TEST_F(PositionDiagnostics, TransitionLinesShowTheSessionClockOrNA) {
    // Sent before the router is added, so there is no session clock to quote and the line says
    // n/a. The stop below finds one standing at 12.5.
    report(10.0, true);
    addRouter(12.5);
    clock.advance(100 * kNsPerMs);
    report(10.5, false);
    EXPECT_EQ(withPrefix(syncLines(), "isPlaying"),
              (std::vector<std::string>{"isPlaying false -> true | plugin time=10.0 | "
                                        "sessionClock=n/a",
                                        "isPlaying true -> false | plugin time=10.5 | "
                                        "sessionClock=12.5"}));
}

TEST_F(PositionDiagnostics, RestTickLineComparesWithAReferenceOlderThan180Ms) {
    // The reports fall at 0, 100, 300, 400 and 500 ms. The fourth has moved 50 ms but is only 100
    // ms past the reference taken at 300 ms, so it neither logs nor replaces it. The fifth is 200
    // ms past it, giving 50 / 200 = 0.25x.
    const struct {
        int64_t afterMs;
        double t;
    } stops[] = {{0, 5.0}, {100, 5.0}, {200, 5.0}, {100, 5.05}, {100, 5.05}};
    for (const auto& stop : stops) {
        clock.advance(stop.afterMs * kNsPerMs);
        report(stop.t, false);
    }
    // 0.1 s apart: nothing; 0.2 s at the same place: a new reference without a line.
    EXPECT_EQ(withPrefix(syncLines(), "TICK ARRÊT"),
              (std::vector<std::string>{"TICK ARRÊT : avance +50 ms en 200 ms (0.25x) | "
                                        "time=5.050"}));
}

TEST_F(PositionDiagnostics, TheLoopWatchNumbersFortyReports) {
    addRouter(10.0);
    report(20.0, true);
    clock.advance(100 * kNsPerMs);
    report(20.1, true);
    // The jump itself is number 1, so these 41 reports run one past the watch, and the last must
    // leave no numbered line.
    for (int i = 0; i <= 40; ++i) {  // the jump, then 40 more reports
        clock.advance(100 * kNsPerMs);
        report(15.0 + 0.1 * i, true);
    }
    const auto lines = syncLines();
    EXPECT_EQ(withPrefix(lines, "BOUCLE ARMÉE"),
              (std::vector<std::string>{"BOUCLE ARMÉE : saut arrière en lecture 20.100 → 15.000 "
                                        "(-5100 ms) | horloge=10.000"}));
    std::vector<int> entries;
    std::vector<int> handOffs;
    for (const std::string& line : withPrefix(lines, "BOUCLE[")) {
        // The prefix is seven bytes long, so the number starts at index 7, and std::stoi stops at
        // the closing bracket.
        const int number = std::stoi(line.substr(7));
        const std::string text = line.substr(line.find("] ") + 2);
        if (text.starts_with("entrée")) entries.push_back(number);
        if (text.starts_with("remis au routeur")) handOffs.push_back(number);
    }
    std::vector<int> oneToForty;
    for (int n = 1; n <= 40; ++n) oneToForty.push_back(n);
    // Entry and hand-off are checked separately: each watched report must be logged once on
    // arrival and once when it reaches the router, in order and without gaps.
    EXPECT_EQ(entries, oneToForty);
    EXPECT_EQ(handOffs, oneToForty);
}

TEST_F(PositionDiagnostics, PeriodicLinesAtMostEveryFourHundredMilliseconds) {
    addRouter(10.0);
    const double positions[] = {10.0, 10.1, 10.2, 10.3, 10.4, 10.5, 10.6, 10.7,
                                10.8, 10.9, 11.0, 11.1, 11.2, 11.3, 11.4, 11.503};
    // Remembers the receive time of the newest report, which the last tick line must quote as
    // hostNs.
    int64_t lastReceivedAt = 0;
    for (size_t i = 0; i < std::size(positions); ++i) {
        if (i > 0) clock.advance(100 * kNsPerMs);
        lastReceivedAt = clock.nowNs();
        report(positions[i], true);
    }
    const auto lines = syncLines();
    // At 0, 0.5, 1.0 and 1.5 s; the drift only once the anchor is more than 1 s old.
    EXPECT_EQ(withPrefix(lines, "playing tick").size(), 4u);
    EXPECT_EQ(withPrefix(lines, "playing tick").back(),
              "playing tick | hostNs=" + std::to_string(lastReceivedAt) +
                  " | plugin time=11.503 | effectivePtSeconds=11.503 | sessionClock=10.0 | "
                  "pluginRate=1.0 | effectiveRate=1.0 | mtcFresh=false | mtcDerivedRate=nil");
    // The anchor is 10.0 at time zero, so 1.5 s later the reconstruction gives 11.500. The
    // reported 11.503 is 3 ms ahead, and 3 ms over 1.5 s is 2000 ppm. At 1.0 s the anchor is not
    // yet older than a second, so that tick has no drift line.
    EXPECT_EQ(withPrefix(lines, "DÉRIVE"),
              (std::vector<std::string>{"DÉRIVE | mur=1.5 s | rapporté=11.503 | "
                                        "reconstruit=11.500 | écart=+3.0 ms | +2000.0 ppm | "
                                        "rate ancre=1.000"}));
}

TEST_F(PositionDiagnostics, NothingIsWrittenWhileLoggingIsOff) {
    setLogging(false);
    addRouter(10.0);
    report(10.0, true);
    clock.advance(100 * kNsPerMs);
    // A jump of 2 s together with a rate change, and then a stop: with logging on, such reports
    // produce lines in the tests above.
    report(12.0, true, 0.5);
    clock.advance(100 * kNsPerMs);
    report(12.0, false);
    // Turning logging back on must not bring out lines for the earlier reports.
    setLogging(true);
    EXPECT_TRUE(scrubLines().empty());
    EXPECT_TRUE(syncLines().empty());
}

}  // namespace
}  // namespace qv::test
