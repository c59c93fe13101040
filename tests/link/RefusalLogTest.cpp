#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/link/RefusalLog.h"

namespace qv {
namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

TEST(RefusalLog, OneLineAMinutePerPeerWithTheCountOfThoseNotWritten) {
    struct Step {
        int64_t peer;
        int64_t atSeconds;
        std::optional<std::string> written;
    };
    const std::string line = "IPC REFUS : x";
    const std::string counted = " autres refus de ce pair depuis la ligne précédente)";
    const Step steps[] = {
        {42, 0, line},          // the first one at once
        {42, 0, std::nullopt},  // the storm is counted
        {42, 1, std::nullopt},
        {7, 1, line},   // another peer has its own minute
        {-1, 2, line},  // so has the one without a pid
        {42, 59, std::nullopt},
        {42, 60, line + " (et 3" + counted},  // a minute after the line
        {42, 61, std::nullopt},
        {7, 200, line},  // nothing held back: the line alone
        {42, 300, line + " (et 1" + counted},
    };
    RefusalLog log;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.peer) + " at " + std::to_string(step.atSeconds) + " s");
        EXPECT_EQ(log.refusal(step.peer, step.atSeconds * kSecondNs, line), step.written);
    }
}

TEST(RefusalLog, AFullTableForgetsPeersWhoseMinuteIsOverAndElseWritesEveryLine) {
    RefusalLog log;
    const auto peers = static_cast<int64_t>(RefusalLog::kMaxPeers);
    for (int64_t peer = 0; peer < peers; ++peer) ASSERT_TRUE(log.refusal(peer, 0, "l"));
    // Full of peers refused within the minute: a new one is not kept quiet.
    EXPECT_TRUE(log.refusal(peers, kSecondNs, "l"));
    EXPECT_TRUE(log.refusal(peers, 2 * kSecondNs, "l"));
    EXPECT_FALSE(log.refusal(0, 3 * kSecondNs, "l")) << "the known ones are still counted";
    // Once their minute is over they make room, and the new peer is counted like the others.
    EXPECT_TRUE(log.refusal(peers, RefusalLog::kIntervalNs, "l"));
    EXPECT_FALSE(log.refusal(peers, RefusalLog::kIntervalNs + kSecondNs, "l"));
}

}  // namespace
}  // namespace qv
