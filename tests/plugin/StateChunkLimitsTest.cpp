/*
 * Saves session data holding values or counts the reader has to refuse, loads the bytes into a
 * fresh SessionState, and checks what was held, what the notes report and what the next save
 * returns. Two outcomes are kept apart. Repaired samples, reels and bands are saved from the held
 * data, while segments left out make the state hold the incoming bytes and save them unchanged
 * until noteChanged is called. The last test lays out its chunk by hand instead of using the
 * writer.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plugin/core/SegmentLimits.h"
#include "plugin/core/SessionState.h"
#include "plugin/core/StateChunk.h"
#include "tests/support/Units.h"

// What a chunk may hold that the messages never let in: numbers that are not finite, and more
// segments or reels than the plug-in keeps.

namespace quorvelle {
namespace {

using Bytes = std::vector<uint8_t>;
using qv::test::kNaN;
using qv::test::kInf;

// Matches part of a note, so a test fixes the count and the key words without tying itself to the
// full wording.
bool contains(const std::vector<std::string>& notes, const std::string& part) {
    for (const std::string& note : notes) {
        if (note.find(part) != std::string::npos) return true;
    }
    return false;
}

// Copies the data out, so a test can compare it after the withData callback has returned.
SessionData held(const SessionState& state) {
    return state.withData([](const SessionData& d) { return d; });
}

TEST(StateChunkLimits, NonFiniteSamplesAreReadAsZeroAndNoted) {
    SessionData written;
    // NaN and the two infinities make the three values counted below. They become 0 in place
    // instead of being removed, so 0.5 stays at index 1 and the samples keep their positions.
    written.segments.push_back({1.0, {std::nanf(""), 0.5f, INFINITY, -INFINITY}, 1});
    written.segments.push_back({2.0, {0.25f}, 2});
    const Bytes bytes = statechunk::write(written);

    SessionState state;
    const auto outcome = state.load(bytes.data(), bytes.size());
    ASSERT_TRUE(outcome.segmentsReplaced);
    const SessionData data = held(state);
    ASSERT_EQ(data.segments.size(), 2u);
    EXPECT_EQ(data.segments[0].samples, (std::vector<float>{0.0f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(data.segments[1].samples, std::vector<float>{0.25f});
    EXPECT_TRUE(contains(outcome.notes, "3 waveform values")) << outcome.notes.size();
    // Nothing was left out, so nothing is kept raw.
    EXPECT_FALSE(state.holdsRawState());
}

TEST(StateChunkLimits, NonFiniteReelsAndBandLooksAreDroppedOneByOne) {
    struct Case {
        const char* name;
        double start;
        double duration;
        bool kept;
    };
    const Case reels[] = {
        {"finite", 10.0, 20.0, true},     {"NaN start", kNaN, 20.0, false},
        {"infinite duration", 5.0, kInf, false}, {"-inf start", -kInf, 1.0, false},
        {"negative but finite", -3.0, 1.0, true},
    };
    SessionData written;
    for (const Case& c : reels) written.savedReels.push_back({c.name, c.start, c.duration});

    // Each bad band has a single non-finite field, one a gain and the other a colour, so either
    // check failing would let one band through and change the count.
    BandSettings bad;
    bad.band = 1;
    bad.gain = kNaN;
    bad.expanded = false;
    BandSettings badColour;
    badColour.band = 1;
    badColour.r = INFINITY;
    BandSettings good;
    good.band = 2;
    good.label = "Dialogue";
    good.expanded = false;
    written.bands = {bad, badColour, good};
    const Bytes bytes = statechunk::write(written);

    SessionState state;
    const auto outcome = state.load(bytes.data(), bytes.size());
    const SessionData data = held(state);
    std::vector<std::string> keptNames;
    for (const SavedReel& reel : data.savedReels) keptNames.push_back(reel.path);
    std::vector<std::string> expected;
    for (const Case& c : reels) {
        if (c.kept) expected.push_back(c.name);
    }
    EXPECT_EQ(keptNames, expected);
    EXPECT_TRUE(contains(outcome.notes, "3 reels")) << "the dropped reels are noted";

    // The good band keeps its own expanded flag: the flags are matched before the drop.
    ASSERT_EQ(data.bands.size(), 1u);
    // Three expanded flags are stored for three entries. Compared with the one band left after the
    // drop, the counts would differ, the flags would be ignored and this band would come back
    // expanded instead of collapsed.
    EXPECT_EQ(data.bands[0], good);
    EXPECT_TRUE(contains(outcome.notes, "2 band looks"));

    // What was saved from them holds only finite numbers.
    const Bytes saved = state.save();
    // An empty note list also shows that the save was written from the held data: had the original
    // bytes been returned, this load would report the three reels and two bands again.
    SessionState again;
    EXPECT_TRUE(again.load(saved.data(), saved.size()).notes.empty());
}

TEST(StateChunkLimits, TextsThatAreNotUtf8AreRepairedAndTheirReelsKept) {
    SessionData written;
    // The literal is split because a hex escape takes every hex digit after it, and the e of "el"
    // would be read as part of the escape.
    written.savedReels.push_back({"/films/r\xe9" "el.mov", 10.0, 5.0});  // Latin-1, not UTF-8
    BandSettings band;
    band.band = 1;
    band.label = "Dx\x98";
    band.source = "Bus 1-2";
    written.bands.push_back(band);
    const Bytes bytes = statechunk::write(written);

    SessionState state;
    const auto outcome = state.load(bytes.data(), bytes.size());
    const SessionData data = held(state);
    ASSERT_EQ(data.savedReels.size(), 1u);
    // The one invalid byte becomes the three bytes EF BF BD, the UTF-8 form of U+FFFD, and the
    // text around it is untouched.
    EXPECT_EQ(data.savedReels[0].path, "/films/r\xef\xbf\xbd" "el.mov");
    ASSERT_EQ(data.bands.size(), 1u);
    EXPECT_EQ(data.bands[0].label, "Dx\xef\xbf\xbd");
    EXPECT_EQ(data.bands[0].source, "Bus 1-2");
    // One path and one label were repaired; the valid source text is not counted.
    EXPECT_TRUE(contains(outcome.notes, "2 reel paths or band texts"));
}

TEST(StateChunkLimits, SegmentsPastTheLimitsAreNotLoadedButKeptInTheSavedState) {
    SessionData written;
    for (size_t i = 0; i < limits::kMaxSegments + 2; ++i) {
        // Each start equals its index, so the starts of the loaded segments tell which ones were
        // kept.
        written.segments.push_back({static_cast<double>(i), {0.5f}, 1});
    }
    // Past the per-segment limit, even while fewer than 64 are held.
    written.segments.insert(written.segments.begin(),
                            WaveformSegment{-1.0,
                                            std::vector<float>(limits::kMaxSegmentSamples + 1,
                                                               0.25f),
                                            2});
    const Bytes bytes = statechunk::write(written);

    SessionState state;
    const auto outcome = state.load(bytes.data(), bytes.size());
    const SessionData data = held(state);
    ASSERT_EQ(data.segments.size(), limits::kMaxSegments);
    EXPECT_EQ(data.segments.front().start, 0.0);
    // The overlong segment stored first takes up no place: the kept starts run from 0 to 63. Had
    // it counted towards the limit, the last would be 62. The note's 3 is that segment plus the
    // two past the count.
    EXPECT_EQ(data.segments.back().start, static_cast<double>(limits::kMaxSegments - 1));
    EXPECT_TRUE(contains(outcome.notes, "3 waveform segments beyond"));

    // Saved as it came until the session data changes: nothing is lost by loading it.
    EXPECT_EQ(state.save(), bytes);
    EXPECT_TRUE(state.noteChanged());
    // After the change the save comes from the held data, so the three segments left out are no
    // longer in it.
    const Bytes rewritten = state.save();
    EXPECT_NE(rewritten, bytes);
    SessionState reloaded;
    reloaded.load(rewritten.data(), rewritten.size());
    EXPECT_EQ(held(reloaded).segments.size(), limits::kMaxSegments);
}

// A chunk whose every section is set, with band-2 segments around the ones a case damages.
SessionData everySectionWith(std::vector<WaveformSegment> segments) {
    // The sections after the segments get values that differ from a new SessionData, so a reader
    // that lost its place would fail the comparison. They must also stay within the bounds the
    // reader accepts, such as a look from 1 to 60, or the section would be rejected.
    SessionData d;
    d.segments = std::move(segments);
    d.savedReels = {{"/films/reel 1.mov", 3600.0, 1234.5}};
    BandSettings band;
    band.band = 2;
    band.label = "Dialogue";
    band.expanded = false;
    d.bands = {band};
    d.hasView = true;
    d.viewX = 10.0f;
    d.viewY = 20.0f;
    d.viewW = 800.0f;
    d.viewH = 600.0f;
    d.viewPinned = true;
    d.hasLiteSettings = true;
    d.liteSettings.look = 12.0;
    d.hasTimecodeBox = true;
    d.tcOn = true;
    d.tcX = 0.25;
    return d;
}

TEST(StateChunkLimits, SegmentsLeftOutLeaveTheRestOfTheChunkWhole) {
    // Both kept segments use band 2 because a band list ignored for its count leaves segments in
    // band 1. Equality therefore proves that the stored bands were matched before segments were
    // left out.
    const WaveformSegment first{1.0, {0.5f, 0.25f}, 2};
    const WaveformSegment last{3.0, {0.75f}, 2};
    std::vector<WaveformSegment> pastTheCount;
    for (size_t i = 0; i <= limits::kMaxSegments; ++i) {
        // Indexes 0 to 64 give one segment too many, and the alternating bands would expose a list
        // applied one place off.
        pastTheCount.push_back({static_cast<double>(i), {0.5f}, i % 2 == 0 ? 2 : 1});
    }
    struct Case {
        const char* name;
        std::vector<WaveformSegment> written;
        std::vector<WaveformSegment> kept;
        const char* note;
    };
    const Case cases[] = {
        {"not-a-number start in the middle",
         {first, {kNaN, {0.5f}, 2}, last},
         {first, last},
         "1 waveform segments whose start"},
        {"infinite starts first and last",
         {{kInf, {0.5f}, 1}, first, last, {-kInf, {0.5f}, 1}},
         {first, last},
         "2 waveform segments whose start"},
        {"one segment past the count",
         pastTheCount,
         {pastTheCount.begin(), pastTheCount.begin() + limits::kMaxSegments},
         "1 waveform segments beyond"},
        {"one segment past the length",
         {first, {2.0, std::vector<float>(limits::kMaxSegmentSamples + 1, 0.5f), 1}, last},
         {first, last},
         "1 waveform segments beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionData written = everySectionWith(c.written);
        const Bytes bytes = statechunk::write(written);
        SessionState state;
        const auto outcome = state.load(bytes.data(), bytes.size());
        SessionData expected = written;
        // Replacing just the segments makes the comparison below cover every other section as
        // well.
        expected.segments = c.kept;
        EXPECT_EQ(held(state), expected);
        EXPECT_TRUE(contains(outcome.notes, c.note));
        // Nothing is lost by the next save either.
        EXPECT_TRUE(state.holdsRawState());
        EXPECT_EQ(state.save(), bytes);
    }
}

TEST(StateChunkLimits, AHugeChunkOfTinySegmentsLoadsOnlyTheLimit) {
    // Four million one-value segments: the reader steps over them without keeping them.
    constexpr int32_t kCount = 4'000'000;
    // The header as little-endian bytes, with version 2, followed by the flag that says segments
    // are present.
    Bytes bytes = {0x4C, 0x52, 0x56, 0x51, 2, 0, 0, 0, 1};
    auto i32 = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
    };
    auto f64 = [&](double v) {
        const auto bits = std::bit_cast<uint64_t>(v);
        i32(static_cast<int32_t>(bits));
        i32(static_cast<int32_t>(bits >> 32));
    };
    // Each segment takes 16 bytes: 4 for its count, 4 for its sample and 8 for its start. The
    // extra 64 cover the 13 bytes before the segments and the 16 after them.
    bytes.reserve(size_t{kCount} * 16 + 64);
    i32(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        i32(1);
        i32(std::bit_cast<int32_t>(0.5f));
        f64(static_cast<double>(i));
    }
    bytes.push_back(0);  // no reels
    i32(0);              // no bands
    // No band numbers follow this count, and the checks below look at the segments, the raw state
    // and the note.
    i32(kCount);         // segment bands: the count no longer matches what was kept
    i32(0);
    bytes.insert(bytes.end(), {0, 0, 0});

    SessionState state;
    const auto outcome = state.load(bytes.data(), bytes.size());
    EXPECT_EQ(held(state).segments.size(), limits::kMaxSegments);
    EXPECT_TRUE(state.holdsRawState());
    // With 64 kept, the note has to report 3999936 segments, so the skipped ones are counted
    // although they are not stored.
    EXPECT_TRUE(contains(outcome.notes, std::to_string(kCount - 64) + " waveform segments"));
}

}  // namespace
}  // namespace quorvelle
