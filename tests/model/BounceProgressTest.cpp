// The bounce's progress on virtual time: the file watch every 400 ms over a folder the test
// grows, and the fraction's share of the reel, which never goes down.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/model/FollowFixture.h"
#include "tests/support/TempHome.h"
#include "tests/support/Units.h"

namespace qv {
namespace {

using Access = WaveformViewModelTestAccess;
using qv::test::kMs;

// A canonical 16-bit stereo 48 kHz header (192,000 bytes a second) with zero sizes, as the
// client writes it while the bounce grows.
std::string canonicalHeader() {
    // The pieces add up to the canonical 44 bytes: 16 up to the format chunk's name, 20 from fmt,
    // then 8 for the data chunk's name and zero size. The zero runs are built with a count, since
    // a plain literal would end at its first zero byte.
    std::string h = "RIFF";
    h += std::string(4, '\0') + "WAVEfmt ";
    const unsigned char fmt[] = {16, 0, 0, 0,    1, 0, 2, 0, 0x80, 0xBB,
                                 0,  0, 0, 0xEE, 2, 0, 4, 0, 16,   0};
    h.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
    return h + "data" + std::string(4, '\0');
}

class BounceProgressTest : public test::ModelFixture {
protected:
    test::TempHome work;
    std::string wav = work.path() + "/bounce.wav";
    std::vector<std::optional<double>> published;

    void SetUp() override { rebuild(); }
    // A fresh model with a learn running and one band's bounce under way.
    void rebuild() {
        // The old model goes before build() makes the next, and the signal is connected only
        // afterwards, so published holds nothing from an earlier model or from the building
        // itself.
        model.reset();
        build();
        published.clear();
        QObject::connect(
            model.get(), &WaveformViewModel::learnReelFractionChanged,
            [this](const std::optional<double>& value) { published.push_back(value); });
        Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{Uuid::random(), 0, 1});
        // Bounds of 0 to 10 s with band 0 of 1 make the band's fraction and the reel's the same
        // number.
        Access::setLearnCurrentBounds(*model, 0, 10, 0, 1);
    }
    void grow(size_t audioBytes) {
        // Opening the stream truncates the file, so audioBytes is the new total, not an addition.
        // The temporary stream closes at the end of the statement, which puts the bytes on disk
        // before the clock moves.
        std::ofstream(wav, std::ios::binary) << canonicalHeader() << std::string(audioBytes, '\0');
    }
};

TEST_F(BounceProgressTest, TheWatchFollowsTheGrowingFileEvery400Ms) {
    Access::startBounceFileWatch(*model, work.path(), 10, 1);
    grow(96000);
    clock.advance(399 * kMs);
    EXPECT_TRUE(published.empty()) << "the first look comes after 400 ms";
    clock.advance(1 * kMs);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.05);

    // The bounce writes 192,000 bytes a second: each look sees more.
    for (int tick = 1; tick <= 5; ++tick) {
        // Each turn adds 76,800 bytes, which is 0.4 s of audio or 0.04 of the 10 s expected. The
        // fifth leaves 480,000 bytes, 2.5 s or 0.25, the mark the shrunken file below must not
        // lower.
        grow(96000 + 192000 * 4 * tick / 10);
        clock.advance(400 * kMs);
        EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.05 + 0.04 * tick) << tick;
    }
    // A file that shrinks (rewritten) never lowers the progress; past the end it stops at 1.
    grow(1000);
    clock.advance(400 * kMs);
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.25);
    grow(192000 * 11);
    clock.advance(400 * kMs);
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 1.0);
    const size_t looks = published.size();
    clock.advance(4000 * kMs);
    EXPECT_EQ(published.size(), looks + 10) << "it goes on polling after the end of the file";
}

TEST_F(BounceProgressTest, TheWatchEndsWhenCancelledReplacedOrTheLearnIsOver) {
    grow(96000);
    Access::startBounceFileWatch(*model, work.path(), 10, 1);
    Access::startBounceFileWatch(*model, work.path(), 0, 1);  // cancels, starts none
    clock.advance(2000 * kMs);
    EXPECT_TRUE(published.empty());

    // The expected lengths tell the two watches apart: the half second on disk is 0.005 of 100 s
    // but 0.05 of 10 s.
    Access::startBounceFileWatch(*model, work.path(), 100, 1);
    Access::startBounceFileWatch(*model, work.path(), 10, 1);  // replaces the first
    clock.advance(400 * kMs);
    ASSERT_EQ(published.size(), 1u) << "one watch at a time";
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.05);

    // One tick falls while no learn is set. Setting a learn again and growing the file to 5 s,
    // which a live watch would publish as 0.5, must not revive it.
    Access::setBatchLearn(*model, std::nullopt);
    clock.advance(400 * kMs);
    Access::setBatchLearn(*model, WaveformViewModel::BatchLearn{Uuid::random(), 0, 1});
    grow(192000 * 5);
    clock.advance(4000 * kMs);
    EXPECT_EQ(published.size(), 1u) << "a tick without a learn ended the watch";

    Access::startBounceFileWatch(*model, work.path(), 10, 1);
    model.reset();
    clock.advance(2000 * kMs);  // the pending look finds no model
}

TEST_F(BounceProgressTest, AHeaderThatNeverReadsReportsNothing) {
    // The explicit length of 20 keeps the embedded zeros. No format chunk comes before the data,
    // so there is no byte rate to turn a size into seconds.
    const std::string dataFirst("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20);
    std::ofstream(wav, std::ios::binary) << dataFirst << std::string(9000, '\0');
    Access::startBounceFileWatch(*model, work.path(), 10, 1);
    clock.advance(2000 * kMs);
    EXPECT_TRUE(published.empty());
}

TEST_F(BounceProgressTest, TheFractionFillsTheBandsPartOfTheReel) {
    struct Step {
        double fraction;
        double reel;
    };
    // The reel's value is (bandIndex + fraction) / bandCount with the fraction held between 0 and
    // 1: 0.5 in the second of two bands gives 1.5 / 2 = 0.75. In the first band 0.2 would give
    // 0.1, so the earlier 0.25 stays.
    struct Case {
        const char* name;
        int bandIndex;
        int bandCount;
        std::vector<Step> steps;
    } cases[] = {
        {"second of two bands", 1, 2, {{0, 0.5}, {0.5, 0.75}, {2, 1.0}}},
        {"first of two bands", 0, 2, {{0.5, 0.25}, {0.2, 0.25}, {1, 0.5}}},
        {"no band count counts as one", 0, 0, {{0.3, 0.3}, {-1, 0.3}, {std::nan(""), 0.3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress only rises within a model, so the 1.0 reached by the first case would hide the
        // second case's values.
        rebuild();
        Access::setLearnCurrentBounds(*model, 0, 10, c.bandIndex, c.bandCount);
        for (const Step& step : c.steps) {
            Access::noteBounceFraction(*model, step.fraction);
            EXPECT_DOUBLE_EQ(*model->learnReelFraction(), step.reel) << step.fraction;
        }
        EXPECT_EQ(published.size(), c.steps.size()) << "published on every call, even unchanged";
    }
}

TEST_F(BounceProgressTest, ClientPercentagesAndTheirGuards) {
    model->noteBounceProgress(40);
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.4);
    Access::setLearnCurrentBounds(*model, 0, 10, 1, 2);
    model->noteBounceProgress(50);
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.75);

    const size_t before = published.size();
    Access::setBatchLearn(*model, std::nullopt);
    // If counted, this would give (1 + 1) / 2 = 1.0, so the value staying at 0.75 shows that the
    // call was dropped.
    model->noteBounceProgress(100);
    EXPECT_EQ(published.size(), before) << "no learn, nothing recorded";
    EXPECT_DOUBLE_EQ(*model->learnReelFraction(), 0.75);
}

}  // namespace
}  // namespace qv
