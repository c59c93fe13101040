/*
 * Pins down the binary chunk format and the rules SessionState follows when loading and saving it.
 * Chunks are mostly laid out by hand with a small byte builder, so that a mistake shared by writer
 * and reader can't cancel out, then loaded and compared field by field or as whole SessionData
 * values. Tests that need just the parsed result use a fresh state; those about what survives a
 * load fill the state first, because a load merges into what is already held. The sections have a
 * fixed order, and several checks prove that a rejected entry doesn't shift the ones after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin/core/SessionState.h"
#include "plugin/core/StateChunk.h"

namespace quorvelle {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays bytes out by hand, independent of the writer, to check the format itself.
struct Chunk {
    // As the sole data member of an aggregate, this lets Chunk{plain} start from existing bytes
    // and append to them, which the instance name test relies on.
    Bytes bytes;
    // Writes the lowest byte first whatever the host's byte order: 2 becomes 02 00 00 00.
    // Returning the chunk allows chaining, even on a temporary, since the bytes are copied out
    // before the full expression ends.
    Chunk& i32(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Chunk& b(bool v) {
        bytes.push_back(v ? 1 : 0);
        return *this;
    }
    Chunk& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    Chunk& f64(double v) {
        // The low half goes first, so the two 32-bit writes together form one little-endian 64-bit
        // value.
        const auto bits = std::bit_cast<uint64_t>(v);
        i32(static_cast<int32_t>(bits));
        return i32(static_cast<int32_t>(bits >> 32));
    }
    Chunk& str(const std::string& s) {
        // Text has no length in front; a zero byte ends it. An empty text is therefore a single 0,
        // and a text containing a zero byte would end early.
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    Chunk& header() { return i32(0x5156524C).i32(2); }
    // A band entry of fields 10.
    Chunk& band(int32_t number, const std::string& label = "L") {
        // After the number and label come four colour values, then height, vpos, gain and source.
        // The expanded flag is not part of the entry: it sits in a separate list after all bands,
        // which is why tests using this add that list themselves.
        return i32(number)
            .str(label)
            .f32(0.1f)
            .f32(0.2f)
            .f32(0.3f)
            .f32(1.0f)
            .f64(0.2)
            .f64(0.5)
            .f64(1.5)
            .str("mix");
    }
};

SessionData load(SessionState& state, const Bytes& bytes) {
    // The caller's state is reused, so data from before the load stays visible where the chunk
    // doesn't replace it.
    state.load(bytes.data(), bytes.size());
    return state.withData([](const SessionData& d) { return d; });
}

SessionData loaded(const Bytes& bytes) {
    // A new state means the result comes from these bytes alone, with defaults for whatever they
    // lack.
    SessionState state;
    return load(state, bytes);
}

SessionData sampleData() {
    SessionData d;
    // Band 2 here and the collapsed band below are stored in lists apart from their entries. Both
    // differ from what a reader falls back to when it ignores those lists, so equality shows the
    // lists were applied.
    d.segments.push_back({12.5, {0.0f, 0.5f, 1.0f}, 2});
    d.savedReels.push_back(
        {"/films/r\xc3\xa9"
         "el 1.mov",
         3600.0, 1234.5});
    BandSettings band;
    band.band = 2;
    band.label = "Dialogue";
    band.r = 0.25f;
    band.g = 0.5f;
    band.b = 0.75f;
    band.a = 1.0f;
    band.height = 0.1;
    band.vpos = 0.8;
    band.gain = 2.0;
    band.source = "Bus 3-4";
    band.expanded = false;
    d.bands.push_back(band);
    return d;
}

TEST(StateChunk, FreshStateWritesTheTwentyFiveByteChunk) {
    // The 25 bytes are 8 of header, one flag each for segments and reels, three 4-byte counts
    // (bands, segment bands, expanded flags) and one flag each for view, lite settings and
    // timecode box.
    const Bytes expected = {0x4C, 0x52, 0x56, 0x51, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                            0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
    SessionState state;
    EXPECT_EQ(state.save(), expected);
    EXPECT_EQ(loaded(expected), SessionData{});
}

TEST(StateChunk, WritesTheLayoutInOrder) {
    Chunk c;
    c.header();
    // A flag comes before the segment count, and each segment stores its sample count, its samples
    // and then its start. The start can't be found without first passing the samples.
    c.b(true).i32(1).i32(3).f32(0.0f).f32(0.5f).f32(1.0f).f64(12.5);
    c.b(true)
        .i32(1)
        .str(
            "/films/r\xc3\xa9"
            "el 1.mov")
        .f64(3600.0)
        .f64(1234.5);
    // Bands have a count but no presence flag, so a chunk can say "no bands" but not "bands left
    // as they are".
    c.i32(1)
        .i32(2)
        .str("Dialogue")
        .f32(0.25f)
        .f32(0.5f)
        .f32(0.75f)
        .f32(1.0f)
        .f64(0.1)
        .f64(0.8)
        .f64(2.0)
        .str("Bus 3-4");
    c.i32(1).i32(2);    // segment bands
    c.i32(1).b(false);  // expanded flags
    c.b(false).b(false).b(false);
    EXPECT_EQ(statechunk::write(sampleData()), c.bytes);

    // The segment's band comes from field 12, the expanded flag from field 14.
    EXPECT_EQ(loaded(c.bytes), sampleData());
}

TEST(StateChunk, RoundTripsEverySection) {
    SessionData d = sampleData();
    d.segments.push_back({-3.0, {0.25f}, 1});
    BandSettings first;
    first.band = 1;
    first.label = "Music";
    // Putting the new band in front gives the list the flags true, false and the segments the
    // bands 2, 1, so a list applied in the wrong order would show.
    d.bands.insert(d.bands.begin(), first);
    d.savedReels.push_back({"/b.mov", 0.0, 0.0});
    d.hasView = true;
    d.viewX = -100.0f;
    d.viewY = 40.0f;
    d.viewW = 1280.0f;
    d.viewH = 720.0f;
    d.viewPinned = true;
    d.hasLiteSettings = true;
    // The eight colour values all differ, so a pair swapped by just one of writer and reader
    // breaks the equality.
    d.liteSettings = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.5, 1.0, 10.0, 60.0, 0.0};
    d.hasTimecodeBox = true;
    d.tcOn = true;
    d.tcX = 0.25;
    d.tcY = 1.0;
    d.tcSize = 0.5;
    d.tcBg = 0.75;
    const Bytes bytes = statechunk::write(d);
    EXPECT_EQ(loaded(bytes), d);

    SessionState state;
    load(state, bytes);
    // Saving after a clean load reproduces the chunk byte for byte, so loading and saving again
    // doesn't make a session look changed.
    EXPECT_EQ(state.save(), bytes);
}

TEST(StateChunk, EveryTruncationLoadsSafelyAndSavesAReadableChunk) {
    SessionData d = sampleData();
    d.hasView = true;
    d.viewW = 800.0f;
    d.viewH = 600.0f;
    d.hasLiteSettings = true;
    d.hasTimecodeBox = true;
    const Bytes full = statechunk::write(d);
    // Starts at the 8 bytes of the header; a shorter chunk is unreadable and belongs to the next
    // test.
    for (size_t size = 8; size <= full.size(); ++size) {
        SessionState state;
        // Each prefix is copied into its own buffer, so a reader that ignored the size wouldn't
        // find the rest of the full chunk behind it.
        const SessionData got = load(state, Bytes(full.begin(), full.begin() + size));
        const Bytes saved = state.save();
        // Whatever survived the cut must also survive a save: loading the saved bytes gives the
        // same data, at every length.
        EXPECT_EQ(loaded(saved), got) << size;
        EXPECT_TRUE(got.bands.empty() || got.bands.size() == 1) << size;
    }
}

TEST(StateChunk, UnreadableChunksAreKeptRawUntilTheRightEvent) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool keptAcrossChanges;  // only a later version's chunk
    };
    // Seven bytes are one short of a header. The newer version carries a body that makes no sense
    // as version 2, a segment flag and a count of 99 with nothing behind it, so it must be refused
    // by its header before any section is read.
    const Case cases[] = {
        {"seven bytes", {0x4C, 0x52, 0x56, 0x51, 2, 0, 0}, false},
        {"other magic", Chunk().i32(0x12345678).i32(2).b(false).bytes, false},
        {"older version", Chunk().i32(0x5156524C).i32(1).b(false).bytes, false},
        {"newer version", Chunk().i32(0x5156524C).i32(3).b(true).i32(99).bytes, true},
    };
    const Bytes fresh = statechunk::write(SessionData{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionState state;
        // A band held beforehand shows that a refused chunk leaves the session data as it was.
        state.withData([](SessionData& d) { d.bands.push_back(BandSettings{}); });
        const auto outcome = state.load(c.bytes.data(), c.bytes.size());
        EXPECT_NE(outcome.header, statechunk::Header::readable);
        EXPECT_EQ(state.withData([](const SessionData& d) { return d.bands.size(); }), 1u);
        EXPECT_EQ(state.save(), c.bytes);
        // The second save shows that handing out the raw bytes doesn't use them up; a host may ask
        // for the state repeatedly.
        EXPECT_EQ(state.save(), c.bytes);

        // A change message: a damaged chunk gives way so the change gets saved.
        EXPECT_EQ(state.noteChanged(), !c.keptAcrossChanges);
        // A newer version's chunk outlasts the change, so its unknown content isn't overwritten by
        // what this version can write. For the other cases the band held since before the load is
        // what gets saved.
        if (c.keptAcrossChanges) {
            EXPECT_EQ(state.save(), c.bytes);
        } else {
            EXPECT_EQ(loaded(state.save()).bands.size(), 1u);
        }

        // A stored waveform always gives way.
        state.clearRawState();
        // This holds for the newer version too: once the raw bytes are cleared, the save is
        // written from the session data with a readable header.
        const Bytes saved = state.save();
        EXPECT_EQ(statechunk::checkHeader(saved.data(), saved.size()),
                  statechunk::Header::readable);

        // A readable chunk empties the raw bytes too.
        SessionState other;
        // This state never received data of its own, so after the second load its save must equal
        // a fresh chunk exactly. Any other bytes would mean the raw ones had stayed.
        other.load(c.bytes.data(), c.bytes.size());
        other.load(fresh.data(), fresh.size());
        EXPECT_EQ(other.save(), fresh);
    }
}

TEST(StateChunk, EmptyChunkIsIgnored) {
    SessionState state;
    state.withData([](SessionData& d) { d.tcOn = true; });
    // No bytes at all counts as "nothing stored", not as damage: the session keeps its data and no
    // raw bytes are held, so the next save is written from the session.
    const auto outcome = state.load(nullptr, 0);
    EXPECT_EQ(outcome.header, statechunk::Header::empty);
    EXPECT_TRUE(state.withData([](const SessionData& d) { return d.tcOn; }));
    EXPECT_FALSE(state.holdsRawState());
}

TEST(StateChunk, ChunkWithoutSegmentsOrReelsKeepsThoseHeld) {
    SessionState state;
    state.withData([](SessionData& d) {
        // Five segments, one reel, one band and a view are held first, so each section's rule for
        // replacing or keeping can be told apart.
        for (int i = 0; i < 5; ++i) d.segments.push_back({double(i), {1.0f}, 1});
        d.savedReels.push_back({"/kept.mov", 1.0, 2.0});
        d.bands.push_back(BandSettings{});
        d.hasView = true;
    });
    const Bytes bytes = Chunk()
                            .header()
                            .b(false)
                            .b(false)
                            .i32(1)
                            .band(2)
                            .i32(0)
                            .i32(1)
                            .b(false)
                            .b(false)
                            .b(false)
                            .b(false)
                            .bytes;
    // Absent segments and reels leave the held ones alone, because their flags say the chunk has
    // none to give. Bands are replaced, and an absent view clears the held one.
    const auto outcome = state.load(bytes.data(), bytes.size());
    EXPECT_FALSE(outcome.segmentsReplaced);
    EXPECT_FALSE(outcome.reelsReplaced);
    EXPECT_TRUE(outcome.bandsKept);
    EXPECT_FALSE(outcome.viewHeld);
    const SessionData d = state.withData([](const SessionData& d) { return d; });
    EXPECT_EQ(d.segments.size(), 5u);
    EXPECT_EQ(d.savedReels.size(), 1u);
    // Still one band: the chunk's list takes the place of the held list and isn't added to it.
    ASSERT_EQ(d.bands.size(), 1u);
    EXPECT_EQ(d.bands[0].band, 2);
    EXPECT_FALSE(d.bands[0].expanded);
    EXPECT_FALSE(d.hasView);
}

TEST(StateChunk, BandEntriesOutsideOneAndTwoAreSkipped) {
    // Three entries stored, two kept: the stored flag count (3) no longer matches, so the kept
    // bands stay expanded.
    const Bytes bytes = Chunk()
                            .header()
                            .b(false)
                            .b(false)
                            .i32(3)
                            .band(3)
                            .band(1)
                            .band(2)
                            .i32(0)
                            .i32(3)
                            .b(false)
                            .b(false)
                            .b(false)
                            .b(false)
                            .b(false)
                            .b(false)
                            .bytes;
    const SessionData d = loaded(bytes);
    // The refused entry is first, so the reader has to consume all its fields, texts included, for
    // the next entry to start at the right byte.
    ASSERT_EQ(d.bands.size(), 2u);
    EXPECT_EQ(d.bands[0].band, 1);
    EXPECT_EQ(d.bands[1].band, 2);
    // All three stored flags are false, so finding both bands expanded proves the list was ignored
    // as a whole and not applied to the first two. Bands dropped later for non-finite values
    // behave differently: their flags are matched first.
    EXPECT_TRUE(d.bands[0].expanded);
    EXPECT_TRUE(d.bands[1].expanded);
    // Source is the last field of an entry, and together with a colour and the gain it shows that
    // the whole entry was read in step.
    EXPECT_EQ(d.bands[0].source, "mix");
    EXPECT_FLOAT_EQ(d.bands[0].g, 0.2f);
    EXPECT_DOUBLE_EQ(d.bands[0].gain, 1.5);
}

TEST(StateChunk, ListsWhoseCountNoLongerMatchesAreSteppedOver) {
    // The view and the timecode box after them are read from their own place.
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Appends a pinned 800 by 600 view, no lite settings and a timecode box, all within bounds, so
    // a missing section can only mean that the reader lost its place.
    auto tail = [](Chunk& c) -> Bytes {
        return c.b(true)
            .f32(10)
            .f32(20)
            .f32(800)
            .f32(600)
            .b(true)
            .b(false)
            .b(true)
            .b(true)
            .f64(0.25)
            .f64(0.5)
            .f64(0.1)
            .f64(0.5)
            .bytes;
    };
    Chunk skippedBand;
    // Two flags are stored for the one band kept. Stepping over one byte instead of two would take
    // the second flag, true, as the view's presence flag and read its numbers one byte early.
    skippedBand.header().b(false).b(false).i32(2).band(3).band(1).i32(0).i32(2).b(false).b(
        true);
    Chunk emptySegment;
    // Two band numbers are stored for the one segment kept. Stepping over one of them would leave
    // the other 2 to be read as the count of expanded flags.
    emptySegment.header()
        .b(true)
        .i32(2)
        .i32(0)
        .f64(1.0)
        .i32(1)
        .f32(0.5f)
        .f64(2.0)
        .b(false)
        .i32(0)
        .i32(2)
        .i32(2)
        .i32(2)
        .i32(0);
    const Case cases[] = {
        {"a band entry skipped", tail(skippedBand)},
        {"an empty segment dropped", tail(emptySegment)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionData d = loaded(c.bytes);
        EXPECT_TRUE(d.hasView);
        EXPECT_FLOAT_EQ(d.viewW, 800.0f);
        EXPECT_TRUE(d.viewPinned);
        EXPECT_TRUE(d.hasTimecodeBox);
        EXPECT_TRUE(d.tcOn);
        EXPECT_DOUBLE_EQ(d.tcX, 0.25);
    }
}

TEST(StateChunk, AtMostEightBandEntriesAreRead) {
    Chunk c;
    c.header().b(false).b(false).i32(9);
    // Numbers alternate between 1 and 2, so no entry is refused for its number and only the limit
    // can drop the ninth. Repeated numbers aren't merged, and the chunk may end right after its
    // bands.
    for (int i = 0; i < 9; ++i) c.band(1 + i % 2);
    EXPECT_EQ(loaded(c.bytes).bands.size(), 8u);
}

TEST(StateChunk, DamagedSegmentSectionsLoadNoSegment) {
    // These held segments must survive each case: a damaged section is treated like an absent one,
    // not like an empty one.
    const std::vector<WaveformSegment> held = {{7.0, {0.5f}, 1}};
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // In the first case a complete segment precedes a count of 1000 with 28 bytes left, and even
    // that good segment isn't loaded: the section is taken whole or not at all. In the overflow
    // case 0x40000001 samples need 0x100000004 bytes, which cut to 32 bits is 4, just the size of
    // the one float that follows, so the check has to use a wider type or divide.
    const Case cases[] = {
        {"second count beyond the bytes left", Chunk()
                                                   .header()
                                                   .b(true)
                                                   .i32(2)
                                                   .i32(2)
                                                   .f32(1)
                                                   .f32(2)
                                                   .f64(0)
                                                   .i32(1000)
                                                   .f32(1)
                                                   .f64(0)
                                                   .b(false)
                                                   .i32(0)
                                                   .i32(0)
                                                   .i32(0)
                                                   .b(false)
                                                   .b(false)
                                                   .b(false)
                                                   .bytes},
        {"negative count",
         Chunk().header().b(true).i32(1).i32(-1).f32(1).f64(0).b(false).i32(0).bytes},
        {"count whose byte size overflows 32 bits",
         Chunk().header().b(true).i32(1).i32(0x40000001).f32(1).f64(0).b(false).i32(0).bytes},
        {"segment count beyond the bytes left", Chunk().header().b(true).i32(0x7fffffff).bytes},
        {"chunk ends inside the start", Chunk().header().b(true).i32(1).i32(1).f32(1).i32(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionState state;
        state.withData([&](SessionData& d) { d.segments = held; });
        const auto outcome = state.load(c.bytes.data(), c.bytes.size());
        // Damage inside a section doesn't make the chunk unreadable; that result is decided by the
        // header alone.
        EXPECT_EQ(outcome.header, statechunk::Header::readable);
        EXPECT_FALSE(outcome.segmentsReplaced);
        EXPECT_EQ(state.withData([](const SessionData& d) { return d.segments; }), held);
    }
}

TEST(StateChunk, EmptySegmentsAreDroppedAndBandsMatchTheKeptOnes) {
    // Two stored, one empty: the stored band count (2) differs from the one kept, so the kept
    // segment stays band 1.
    const Bytes bytes = Chunk()
                            .header()
                            .b(true)
                            .i32(2)
                            .i32(0)
                            .f64(1.0)
                            .i32(1)
                            .f32(0.5f)
                            .f64(2.0)
                            .b(false)
                            .i32(0)
                            .i32(2)
                            .i32(2)
                            .i32(2)
                            .i32(0)
                            .b(false)
                            .b(false)
                            .b(false)
                            .bytes;
    const SessionData d = loaded(bytes);
    ASSERT_EQ(d.segments.size(), 1u);
    // The empty segment still stores a start, 1.0, which the reader must pass over to find the
    // next count. Seeing 2.0 here shows that it did.
    EXPECT_DOUBLE_EQ(d.segments[0].start, 2.0);
    EXPECT_EQ(d.segments[0].band, 1);
}

TEST(StateChunk, ReelsWithEmptyPathsAreSkipped) {
    const Bytes bytes = Chunk()
                            .header()
                            .b(false)
                            .b(true)
                            .i32(3)
                            .str("")
                            .f64(1)
                            .f64(2)
                            .str("/a")
                            .f64(3)
                            .f64(4)
                            .str("/b")
                            .bytes;  // the last reel is cut short
    const SessionData d = loaded(bytes);
    // The skipped reel's two numbers are consumed with it, or "/a" would not be found. The last
    // reel has a path but no numbers, and is kept with both set to 0.
    const std::vector<SavedReel> expected = {{"/a", 3, 4}, {"/b", 0, 0}};
    EXPECT_EQ(d.savedReels, expected);
}

Bytes withTail(const std::function<void(Chunk&)>& tail) {
    Chunk c;
    // Fills every section up to the expanded flags with "none", 22 bytes in all, so the tail
    // starts exactly at the view's presence flag.
    c.header().b(false).b(false).i32(0).i32(0).i32(0);
    tail(c);
    return c.bytes;
}

TEST(StateChunk, ViewLiteAndTimecodeAreHeldOnlyWithinBounds) {
    auto view = [](float x, float y, float w, float h) {
        return withTail(
            [=](Chunk& c) { c.b(true).f32(x).f32(y).f32(w).f32(h).b(true).b(false).b(false); });
    };
    // The limits belong to the range: 160 by 120 and a position of 60000 either way are accepted,
    // while 159, 119 and 60001 are refused.
    EXPECT_TRUE(loaded(view(0, 0, 160, 120)).hasView);
    EXPECT_TRUE(loaded(view(-60000, 60000, 20000, 20000)).viewPinned);
    EXPECT_FALSE(loaded(view(0, 0, 159, 120)).hasView);
    EXPECT_FALSE(loaded(view(0, 0, 160, 119)).hasView);
    EXPECT_FALSE(loaded(view(60001, 0, 160, 120)).hasView);
    // Each comparison with NaN is false, so a check that looks for values outside the range would
    // let it through; the value has to be shown to lie inside.
    EXPECT_FALSE(loaded(view(NAN, 0, 160, 120)).hasView);
    // The position 5 was fine on its own, but one bad field discards the section, and the view
    // goes back to its defaults.
    EXPECT_EQ(loaded(view(5, 5, 159, 120)).viewX, 0.0f);

    auto timecode = [](double x, double y, double size, double bg) {
        return withTail(
            [=](Chunk& c) { c.b(false).b(false).b(true).b(true).f64(x).f64(y).f64(size).f64(bg); });
    };
    // Sizes from 0.01 to 0.5 are held and positions may reach both 0 and 1, while 0.009, 0.51 and
    // 1.1 are refused.
    EXPECT_TRUE(loaded(timecode(0.5, 0.12, 0.5, 0)).hasTimecodeBox);
    EXPECT_TRUE(loaded(timecode(0, 1, 0.01, 1)).tcOn);
    EXPECT_FALSE(loaded(timecode(0.5, 0.12, 0.51, 0)).hasTimecodeBox);
    EXPECT_FALSE(loaded(timecode(0.5, 0.12, 0.009, 0)).hasTimecodeBox);
    EXPECT_FALSE(loaded(timecode(1.1, 0.12, 0.06, 0)).hasTimecodeBox);
    EXPECT_FALSE(loaded(timecode(0.5, 0.12, 0.06, INFINITY)).hasTimecodeBox);
    // Just the size, 0.7, is out of range, yet the on flag and the position 0.2 are dropped too,
    // leaving the defaults 0.5 and 0.06.
    const SessionData rejected = loaded(timecode(0.2, 0.3, 0.7, 0.4));
    EXPECT_FALSE(rejected.tcOn);
    EXPECT_DOUBLE_EQ(rejected.tcX, 0.5);
    EXPECT_DOUBLE_EQ(rejected.tcSize, 0.06);

    auto lite = [](float colour, double gain, double look) {
        return withTail([=](Chunk& c) {
            c.b(false).b(true);
            // One colour value fills all eight places, followed by five doubles of which gain and
            // look vary. The fixed three are acceptable, so a refusal comes from an argument.
            for (int i = 0; i < 8; ++i) c.f32(colour);
            c.f64(0.25).f64(0).f64(gain).f64(look).f64(0.33).b(false);
        });
    };
    EXPECT_TRUE(loaded(lite(1.0f, 0.25, 1)).hasLiteSettings);
    // Together with the line above, this covers both ends accepted for gain (0.25 and 10) and look
    // (1 and 60).
    EXPECT_TRUE(loaded(lite(0.0f, 10, 60)).hasLiteSettings);
    EXPECT_FALSE(loaded(lite(1.5f, 1, 9)).hasLiteSettings);
    EXPECT_FALSE(loaded(lite(0.5f, 0.2, 9)).hasLiteSettings);
    EXPECT_FALSE(loaded(lite(0.5f, 1, 61)).hasLiteSettings);
    EXPECT_EQ(loaded(lite(0.5f, 1, 61)).liteSettings, LiteSettings{});
}

// The name of an instance without a host track name: a section after the timecode box, written
// only when there is a name, so older chunks (and unnamed ones) read as no name.
TEST(StateChunk, InstanceNameSection) {
    // The sections before the name: no segments, no reels, no bands, no view, second front end
    // or timecode box.
    const auto base = [] { return Chunk().header().b(false).b(false).i32(0).i32(0).i32(0).b(false).b(false).b(false); };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string expected;
    };
    // A name is taken whole or not at all: invalid UTF-8 or one byte too many gives no name,
    // whereas reel paths and band texts are repaired. The limit counts bytes and includes the
    // longest length. With the flag off, the text after it is left unread.
    const Case cases[] = {
        {"a chunk from before the name", base().bytes, ""},
        {"a named chunk", base().b(true).str("Quorvelle 2").bytes, "Quorvelle 2"},
        {"a name cut short", base().b(true).bytes, ""},
        {"a name flag off", base().b(false).str("Quorvelle 2").bytes, ""},
        {"a name that is not UTF-8", base().b(true).str("Quorvelle \xff").bytes, ""},
        {"a name too long", base().b(true).str(std::string(statechunk::kMaxInstanceNameBytes + 1, 'a')).bytes, ""},
        {"the longest name", base().b(true).str(std::string(statechunk::kMaxInstanceNameBytes, 'a')).bytes,
         std::string(statechunk::kMaxInstanceNameBytes, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loaded(c.bytes).instanceName, c.expected);
    }

    // The writer adds the section only for a named instance.
    SessionData unnamed = sampleData();
    SessionData named = unnamed;
    named.instanceName = "Quorvelle 12";
    const Bytes plain = statechunk::write(unnamed);
    const Bytes withName = statechunk::write(named);
    // The name is purely an addition at the end: the earlier bytes are the same as in the unnamed
    // chunk.
    EXPECT_EQ(withName, Chunk{plain}.b(true).str("Quorvelle 12").bytes);
    EXPECT_EQ(loaded(withName), named);

    // Loading a chunk without a name leaves the instance the name it has.
    SessionState state;
    load(state, withName);
    // The same state is loaded twice on purpose. A missing name section means "no information", so
    // it doesn't clear the name, unlike a missing view, which does clear the held one.
    EXPECT_EQ(load(state, plain).instanceName, "Quorvelle 12");
}

}  // namespace
}  // namespace quorvelle
