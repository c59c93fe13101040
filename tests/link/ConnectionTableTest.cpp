/*
 * Drives a ConnectionTable by hand, with made-up descriptors, process ids and times, so no socket
 * or real clock takes part. Connections enter through add, report through noteAndKeepIfMaster and
 * leave through remove or takeAll. The tests then read the master from masterFd or from the
 * returned answer. The caller passes the time into each add and each report, so the order of the
 * calls and the gaps between their times decide who is master.
 */
#include <gtest/gtest.h>

#include "app/link/ConnectionTable.h"
#include "tests/support/Units.h"

namespace qv {
namespace {

using qv::test::kMs;

TEST(MasterRule, FirstConnectionIsMasterAndOthersWaitWhileItsReportsChange) {
    ConnectionTable table;
    table.add(5, 0, 100);
    table.add(6, 0, 101);
    EXPECT_EQ(table.masterFd(), 5);
    int64_t now = 0;
    // Twenty rounds of 500 ms cover 10 s, far more than the take-over limit, but the master's last
    // change is never older than 500 ms when 6 reports.
    for (int i = 0; i < 20; ++i) {
        now += 500 * kMs;
        EXPECT_TRUE(table.noteAndKeepIfMaster(5, i * 0.5, true, now).isMaster);
        EXPECT_FALSE(table.noteAndKeepIfMaster(6, i * 0.5, true, now).isMaster);
    }
    EXPECT_EQ(table.masterFd(), 5);
}

// The master's reports stand still (a repeated report is not a change) while the other's change.
TEST(MasterRule, TakesOverOnlyAfterTheMasterStoodStillForMoreThanOneAndAHalfSeconds) {
    struct Case {
        int64_t standingMs;
        bool takesOver;
    };
    // The limit itself still belongs to the master: 1500 ms keeps it, 1501 ms loses it.
    const Case cases[] = {{1400, false}, {1500, false}, {1501, true}, {1600, true}};
    for (const Case& c : cases) {
        ConnectionTable table;
        table.add(5, 0, 100);
        table.add(6, 0, 101);
        EXPECT_TRUE(table.noteAndKeepIfMaster(5, 10.0, false, 0).isMaster);
        // Repeats of the same report every 500 ms do not count as advancing.
        for (int64_t t = 500; t < c.standingMs; t += 500) {
            // At 1501 ms the repeats fall at 500, 1000 and 1500. If one counted as a change, the
            // master would look 1 ms old and 6 could not take over.
            table.noteAndKeepIfMaster(5, 10.0, false, t * kMs);
        }
        const auto answer = table.noteAndKeepIfMaster(6, 20.0, true, c.standingMs * kMs);
        EXPECT_EQ(answer.isMaster, c.takesOver) << c.standingMs;
        // The old master is named just in the answer that moves the role, and is absent otherwise.
        EXPECT_EQ(answer.tookOverFrom, c.takesOver ? std::optional<int>(5) : std::nullopt)
            << c.standingMs;
        EXPECT_EQ(table.masterFd(), c.takesOver ? 6 : 5) << c.standingMs;
        // After a take-over the old master's reports no longer count.
        if (c.takesOver) {
            EXPECT_FALSE(table.noteAndKeepIfMaster(5, 11.0, true, c.standingMs * kMs).isMaster);
        }
    }
}

TEST(MasterRule, WhatCountsAsAnAdvance) {
    struct Case {
        const char* name;
        std::optional<double> firstTime;
        bool firstPlaying;
        std::optional<double> secondTime;
        bool secondPlaying;
        bool advances;
    };
    const Case cases[] = {
        {"same report", 3.0, true, 3.0, true, false},
        {"time changes", 3.0, true, 3.001, true, true},
        {"playing changes", 3.0, true, 3.0, false, true},
        {"time disappears", 3.0, false, std::nullopt, false, true},
        {"both without time", std::nullopt, false, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        ConnectionTable table;
        table.add(5, 0, 100);
        table.add(6, 0, 101);
        // The master never reports; connection 6 reports twice, 2 s apart: only a second report
        // that advances lets 6 take over, or else be preferred to 7 when the master leaves.
        table.noteAndKeepIfMaster(6, c.firstTime, c.firstPlaying, 1000 * kMs);
        table.add(7, 2000 * kMs, 102);
        // Without an advance 6 still counts with 1000 ms and loses to 7, accepted at 2000. With
        // one, the master has stood still for 3 s and 6 takes over at once, so removing 5 changes
        // nothing.
        table.noteAndKeepIfMaster(6, c.secondTime, c.secondPlaying, 3000 * kMs);
        table.remove(5);
        EXPECT_EQ(table.masterFd(), c.advances ? 6 : 7) << c.name;
    }
}

TEST(MasterRule, FirstReportOfAConnectionAlwaysAdvances) {
    ConnectionTable table;
    table.add(5, 0, 100);
    table.add(6, 0, 101);
    // Paused and without a time is the emptiest report there is, and it still counts as a change
    // against having no report. The master's accept time 0 is then 2 s old.
    const auto answer = table.noteAndKeepIfMaster(6, std::nullopt, false, 2000 * kMs);
    EXPECT_TRUE(answer.isMaster);
    EXPECT_EQ(answer.tookOverFrom, 5);
}

TEST(ConnectionTableTest, MasterLeavingHandsOverToTheLatestAdvanceAndEmptyTableHasNone) {
    ConnectionTable table;
    table.add(5, 0, 100);
    table.add(6, 10 * kMs, 101);  // never reports: counts with its accept time
    table.add(7, 20 * kMs, 102);
    table.add(8, 30 * kMs, 103);
    table.noteAndKeepIfMaster(7, 1.0, true, 40 * kMs);
    auto removal = table.remove(5);
    EXPECT_TRUE(removal.removed);
    EXPECT_EQ(removal.peerPid, 100);
    EXPECT_EQ(removal.remaining, 3u);
    EXPECT_EQ(table.masterFd(), 7);

    table.remove(7);
    // Of the two left, 8 counts with its accept time of 30 ms and 6 with 10 ms.
    EXPECT_EQ(table.masterFd(), 8);
    table.remove(6);
    removal = table.remove(8);
    EXPECT_EQ(removal.remaining, 0u);
    EXPECT_EQ(table.masterFd(), -1);
    EXPECT_FALSE(table.remove(8).removed);

    table.add(9, 50 * kMs, 104);
    EXPECT_EQ(table.masterFd(), 9);
}

TEST(ConnectionTableTest, EqualAdvancesPickTheLowestDescriptor) {
    ConnectionTable table;
    table.add(9, 0, 1);
    table.add(12, 5, 2);
    table.add(4, 5, 3);
    table.remove(9);
    // 12 and 4 both count with time 5, and 4 wins although it was added later.
    EXPECT_EQ(table.masterFd(), 4);
}

TEST(ConnectionTableTest, TracksAndUnknownConnections) {
    ConnectionTable table;
    table.add(5, 42, 100);
    // setTrack returns the accept time given to add, also when it clears the track; an unknown
    // descriptor gives nothing.
    EXPECT_EQ(table.setTrack(5, "Dia"), 42);
    EXPECT_EQ(table.trackOf(5), "Dia");
    EXPECT_EQ(table.setTrack(5, std::nullopt), 42);
    EXPECT_EQ(table.trackOf(5), std::nullopt);
    EXPECT_EQ(table.setTrack(6, "x"), std::nullopt);
    EXPECT_FALSE(table.noteAndKeepIfMaster(6, 1.0, true, 0).isMaster);
    EXPECT_EQ(table.peerPidOf(5), 100);
    EXPECT_EQ(table.peerPidOf(6), std::nullopt);
    // takeAll hands out the descriptors and leaves the table empty, without a master.
    EXPECT_EQ(table.takeAll(), std::vector<int>{5});
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.masterFd(), -1);
}

}  // namespace
}  // namespace qv
