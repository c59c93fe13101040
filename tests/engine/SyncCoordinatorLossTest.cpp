// A movie lost while open: decoding that the pump's recovery does not bring back, or a file that
// changes under it. The coordinator then decodes no more, gives no output a frame, and tells its
// owner once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/MovieFileWatch.h"
#include "engine/VideoOutputPipeline.h"
#include "tests/engine/SyncCoordinatorRig.h"
#include "tests/support/TempHome.h"

namespace qv::test {
namespace {

// Records the losses the coordinator reports, with the playhead at each.
struct LossLog {
    std::vector<MediaLoss> losses;
    std::vector<double> playheads;

    void attach(SyncRig& rig) {
        rig.sync->setMediaLossHandler([this, &rig](const MediaLoss& loss) {
            losses.push_back(loss);
            playheads.push_back(rig.transport->position(rig.now()));
        });
    }
};

// The coordinator of a lost movie gives nothing and decodes nothing more.
void expectSilentOnceLost(SyncRig& rig) {
    EXPECT_TRUE(rig.sync->mediaLost());
    EXPECT_EQ(rig.sync->bufferStats().count, 0);
    const double position = rig.transport->position(rig.now());
    for (const double target : {position, position - 0.5}) {
        EXPECT_FALSE(rig.sync->outputFrame(rig.now(), 0, target - position, OutputID::Card).buffer);
    }
    const int calls = rig.decoder->nextFrameCalls;
    const size_t seeks = rig.decoder->seekSeconds.size();
    rig.clock.advance(1'000'000'000);
    EXPECT_EQ(rig.decoder->nextFrameCalls, calls);
    EXPECT_EQ(rig.decoder->seekSeconds.size(), seeks);
}

TEST(SyncCoordinatorLoss, DecodingThatItsRecoveryDoesNotBringBackLosesTheMovie) {
    struct Case {
        const char* name;
        std::function<void(SyncRig&)> damage;  // done after 1 s of play from 10 s
        // The playhead from which no frame can be had; nothing: the movie plays on.
        std::optional<double> unshowableFrom;
    } const cases[] = {
        {"every frame fails", [](SyncRig& rig) { rig.decoder->failAlways = true; }, 11.0},
        // The recovery seeks land on the key frame at 13 s and decode up to the damage: frames
        // behind the playhead do not count as recovered.
        {"frames from 13.2 s fail, a key frame every second",
         [](SyncRig& rig) {
             rig.decoder->keyInterval = 25;
             rig.decoder->failFrom = 330;
         },
         13.2},
        // Frames keep coming, from where the decoder was: none is near the playhead.
        {"a locate back whose seeks are refused",
         [](SyncRig& rig) {
             rig.decoder->failSeeks = true;
             rig.playFrom(2.0);
         },
         2.0},
        {"every tenth frame fails once",
         [](SyncRig& rig) {
             for (int frame = 290; frame <= 350; frame += 10) rig.decoder->failOnceAt.insert(frame);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRig rig;
        LossLog log;
        log.attach(rig);
        rig.playFrom(10.0);
        rig.sync->start(0.005);
        rig.clock.advance(1'000'000'000);
        ASSERT_GE(rig.sync->bufferStats().latest.value_or(0), 12.4);
        c.damage(rig);
        rig.clock.advance(3'000'000'000);

        if (!c.unshowableFrom) {
            EXPECT_TRUE(log.losses.empty());
            EXPECT_FALSE(rig.sync->mediaLost());
            EXPECT_TRUE(rig.sync->outputFrame(rig.now(), 0, 0, OutputID::Card).buffer);
            continue;
        }
        ASSERT_EQ(log.losses.size(), 1u);
        EXPECT_EQ(log.losses[0].kind, MediaLoss::Kind::undecodable);
        EXPECT_TRUE(log.losses[0].detail.starts_with("décodage impossible depuis"))
            << log.losses[0].detail;
        // The quick retries and a spaced one, within the quarter second that the last good
        // frame may stand in for the current one.
        EXPECT_GE(log.playheads[0], *c.unshowableFrom + 0.1);
        EXPECT_LE(log.playheads[0], *c.unshowableFrom + VideoOutputPipeline::kFallbackFrameSeconds);
        expectSilentOnceLost(rig);
    }
}

// On real time the pump's ticks do not fall on the spaced retries' instants: the retry runs at
// the first tick after it is due. Whatever the ticks' spacing, a movie whose every frame fails
// is lost within the quarter second that its last good frame may stand in.
TEST(SyncCoordinatorLoss, DecodingThatKeepsFailingIsLostWhereverThePumpsTicksFall) {
    for (const double tickSeconds : {0.005, 0.006, 0.007, 0.011, 0.023}) {
        SCOPED_TRACE(testing::Message() << "a tick every " << tickSeconds * 1000 << " ms");
        SyncRig rig;
        LossLog log;
        log.attach(rig);
        rig.playFrom(10.0);
        rig.sync->start(tickSeconds);
        rig.clock.advance(1'000'000'000);
        ASSERT_TRUE(log.losses.empty());
        rig.decoder->failAlways = true;
        const double damagedAt = rig.transport->position(rig.now());
        rig.clock.advance(1'000'000'000);
        ASSERT_EQ(log.losses.size(), 1u);
        EXPECT_EQ(log.losses[0].kind, MediaLoss::Kind::undecodable);
        EXPECT_LE(log.playheads[0], damagedAt + VideoOutputPipeline::kFallbackFrameSeconds);
        expectSilentOnceLost(rig);
    }
}

TEST(SyncCoordinatorLoss, FailuresThatAPauseOfThePumpSeparatesAreNoRun) {
    SyncRig rig;
    LossLog log;
    log.attach(rig);
    rig.decoder->failAlways = true;
    rig.stopAt(10.0);
    rig.sync->pump(rig.now());  // a failure, then the reel is parked for a second
    rig.clock.advance(1'000'000'000);
    rig.sync->pump(rig.now());
    EXPECT_TRUE(log.losses.empty()) << "one failure after the pause";
    rig.clock.advance(100'000'000);
    rig.sync->pump(rig.now());
    EXPECT_EQ(log.losses.size(), 1u) << "a tenth of a second of failures";
}

TEST(SyncCoordinatorLoss, AFileThatChangesUnderTheMovieLosesItAtTheNextCheck) {
    const TempHome folder;
    const std::string path = folder.path() + "/movie.mp4";
    std::ofstream(path, std::ios::binary) << std::string(4096, 'm');
    SyncRig rig;
    rig.sync->watchFile(*MovieFileWatch::of(path));
    LossLog log;
    log.attach(rig);
    rig.playFrom(10.0);
    rig.sync->start(0.005);
    rig.clock.advance(1'001'000'000);  // just past a check
    ASSERT_TRUE(log.losses.empty()) << "an untouched file";
    ASSERT_TRUE(rig.sync->outputFrame(rig.now(), 0, 0, OutputID::Card).buffer);

    std::filesystem::remove(path);
    rig.clock.advance(95'000'000);
    EXPECT_TRUE(log.losses.empty()) << "checked a tenth of a second apart";
    rig.clock.advance(10'000'000);
    ASSERT_EQ(log.losses.size(), 1u);
    EXPECT_EQ(log.losses[0].kind, MediaLoss::Kind::fileGone);
    EXPECT_EQ(log.losses[0].detail, "fichier disparu");

    // What waits for the playhead's frame waits no longer.
    bool ready = false;
    rig.sync->whenPlayheadFrameQueued([&] { ready = true; });
    rig.clock.advance(5'000'000);
    EXPECT_TRUE(ready);
    expectSilentOnceLost(rig);
}

}  // namespace
}  // namespace qv::test
