/*
 * Turns session data into a flat byte chunk and back. After an eight-byte header the sections
 * follow one another without tags or lengths, so write() and readBody() must handle them in the
 * same order and each reader has to leave the cursor where the next section begins. The readers
 * share one cursor and one Reading, which collects what was dropped or repaired; later steps use
 * those records to match bands to segments and to build the log notes. New data can only go at the
 * end, where a chunk that stops early reads as absent.
 */
#include "plugin/core/StateChunk.h"

#include "plugin/core/JsonText.h"
#include "plugin/core/SegmentLimits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <string>

namespace quorvelle::statechunk {

namespace {

// Builds the chunk in memory, low byte first whatever the machine's own byte order. Floats are
// stored by their bit pattern, so they come back exactly.
class ByteWriter {
public:
    void int32(int32_t value) { word(static_cast<uint32_t>(value)); }
    void boolean(bool value) { bytes_.push_back(value ? 1 : 0); }
    void float32(float value) { word(std::bit_cast<uint32_t>(value)); }
    // The low half goes first, so all eight bytes run from lowest to highest: 1.0 is stored as 00
    // 00 00 00 00 00 F0 3F.
    void float64(double value) {
        const auto bits = std::bit_cast<uint64_t>(value);
        word(static_cast<uint32_t>(bits));
        word(static_cast<uint32_t>(bits >> 32));
    }
    // The text must hold no zero byte: the reader stops at the first one and would take the rest
    // for the next field.
    void string(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
    }
    // Moves the buffer out, so this is the writer's last use.
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    void word(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    std::vector<uint8_t> bytes_;
};

// Reads past the end give 0, false or an empty string and leave the cursor at the end.
class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool exhausted() const { return pos_ >= size_; }
    // Cannot wrap below zero, because every move of the cursor stops at size_. It is 64 bits wide
    // so that callers can compare it with a count multiplied by an entry size.
    uint64_t left() const { return size_ - pos_; }

    int32_t int32() { return static_cast<int32_t>(word()); }
    bool boolean() {
        if (exhausted()) return false;
        return bytes_[pos_++] != 0;
    }
    float float32() { return std::bit_cast<float>(word()); }
    // Compares with what is left instead of adding first, so a huge count cannot overflow the
    // cursor.
    void skip(size_t count) { pos_ = count >= left() ? size_ : pos_ + count; }
    double float64() {
        // Checked for all eight bytes up front; with five left, the two word() calls would
        // otherwise yield a number made of a real low half and a zero high half.
        if (left() < 8) {
            pos_ = size_;
            return 0.0;
        }
        const uint64_t low = word();
        const uint64_t high = word();
        return std::bit_cast<double>(low | (high << 32));
    }
    std::string string() {
        const size_t start = pos_;
        while (pos_ < size_ && bytes_[pos_] != 0) ++pos_;
        // Text without a terminating zero runs to the end of the chunk and is returned as it
        // stands.
        std::string text(reinterpret_cast<const char*>(bytes_ + start), pos_ - start);
        if (pos_ < size_) ++pos_;  // the terminating zero
        return text;
    }

private:
    uint32_t word() {
        if (left() < 4) {
            pos_ = size_;
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return value;
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

// False for NaN as well, since both comparisons then fail.
bool within(double value, double low, double high) { return value >= low && value <= high; }

// What a reading keeps besides the data: its notes for the log, and whether the chunk held more
// than the plug-in keeps.
struct Reading {
    explicit Reading(BodyRead& body) : result(body) {}

    BodyRead& result;
    size_t nonFiniteSamples = 0;
    size_t segmentsPastLimits = 0;
    size_t nonFiniteStarts = 0;
    // Whether each segment stored in the section was kept, in stored order, so that the stored
    // segment bands land on the segments they were written for. Empty while the section was
    // absent or discarded.
    std::vector<bool> storedSegmentKept;
    bool emptySegmentsDropped = false;
    size_t reelsPastLimit = 0;
    size_t nonFiniteReels = 0;
    size_t repairedTexts = 0;
    // Band entries whose look is not finite: their expanded flags are still read in order, then
    // they are dropped.
    std::vector<size_t> nonFiniteBands;

    void note(std::string text) { result.notes.push_back(std::move(text)); }
};

// Collects everything in locals and hands it over only at the end, so a length that does not fit
// or a missing start discards the whole section and leaves storedSegmentKept empty. Running out of
// bytes exactly between two segments is not such a case: the segments read so far are kept.
void readSegments(ByteReader& in, Reading& reading) {
    if (in.exhausted() || !in.boolean()) return;
    const int32_t count = in.int32();
    // Each segment needs at least its four-byte length, so a count the remaining bytes cannot hold
    // is refused before the loop. The product is taken in 64 bits because a large count times 4
    // would overflow an int32_t.
    if (count <= 0 || static_cast<uint64_t>(count) * 4 > in.left()) return;
    std::vector<WaveformSegment> kept;
    std::vector<bool> storedKept;
    size_t pieces = 0;
    size_t nonFinite = 0;
    size_t nonFiniteStarts = 0;
    size_t pastLimits = 0;
    bool emptyDropped = false;
    for (int32_t i = 0; i < count && !in.exhausted(); ++i) {
        const int32_t sampleCount = in.int32();
        if (sampleCount < 0 || static_cast<uint64_t>(sampleCount) * 4 > in.left()) return;
        // Past the limits of the live path the values are only stepped over: a huge chunk
        // allocates nothing for them.
        const bool tooLong = static_cast<size_t>(sampleCount) > limits::kMaxSegmentSamples;
        std::vector<float> samples;
        // With all pieces used up no later segment can fit, so its values are skipped too. Its
        // samples stay empty, which is how the check further down recognizes a skipped segment.
        if (tooLong || pieces >= limits::kMaxSegments) {
            in.skip(static_cast<size_t>(sampleCount) * 4);
        } else {
            samples.resize(static_cast<size_t>(sampleCount));
            for (float& value : samples) {
                value = in.float32();
                if (!std::isfinite(value)) {
                    value = 0.0f;
                    ++nonFinite;
                }
            }
        }
        if (in.left() < 8) return;
        const double start = in.float64();
        // Entered as not kept before any of the checks below can drop the segment, so that the
        // list has one entry per stored segment; only the last step turns it to true.
        storedKept.push_back(false);
        if (sampleCount == 0) {  // an empty segment is dropped
            emptyDropped = true;
            continue;
        }
        // A segment that does not say where it starts is left out alone: its length was sound,
        // so the segments after it are read as usual.
        if (!std::isfinite(start)) {
            ++nonFiniteStarts;
            continue;
        }
        // Counted after non-finite values became 0, so they do not widen the text. With 62 pieces
        // held, 2,500,000 small values need 3 more and make 65, so that segment is left out, while
        // a later one of a single piece still fits.
        const size_t segmentPieces = samples.empty() ? 0 : limits::pieceOffsets(samples).size();
        if (samples.empty() || pieces + segmentPieces > limits::kMaxSegments) {
            ++pastLimits;
            continue;
        }
        pieces += segmentPieces;
        // Band 1 is provisional; readSegmentBands() sets the stored one, which sits in a later
        // section.
        kept.push_back({start, std::move(samples), 1});
        storedKept.back() = true;
    }
    reading.result.data.segments = std::move(kept);
    reading.nonFiniteSamples = nonFinite;
    reading.nonFiniteStarts = nonFiniteStarts;
    reading.segmentsPastLimits = pastLimits;
    reading.storedSegmentKept = std::move(storedKept);
    reading.emptySegmentsDropped = emptyDropped;
}

// The count needs no check of its own: a negative one skips the loop, and a huge one ends when the
// bytes do, since each pass consumes at least one. All three fields are read before an entry can
// be dropped, so the next reel starts at its own place.
void readReels(ByteReader& in, Reading& reading) {
    if (in.exhausted() || !in.boolean()) return;
    auto& reels = reading.result.data.savedReels;
    const int32_t count = in.int32();
    for (int32_t i = 0; i < count && !in.exhausted(); ++i) {
        SavedReel reel;
        reel.path = in.string();
        // A chunk that ends after the path still yields a reel, with start and duration 0.
        reel.startSeconds = in.exhausted() ? 0.0 : in.float64();
        reel.durationSeconds = in.exhausted() ? 0.0 : in.float64();
        if (reel.path.empty()) continue;
        if (!isValidUtf8(reel.path)) {
            reel.path = toValidUtf8(reel.path);
            ++reading.repairedTexts;
        }
        if (!std::isfinite(reel.startSeconds) || !std::isfinite(reel.durationSeconds)) {
            ++reading.nonFiniteReels;
        } else if (reels.size() >= limits::kMaxReels) {
            ++reading.reelsPastLimit;
        } else {
            reels.push_back(std::move(reel));
        }
    }
}

bool finiteLook(const BandSettings& band) {
    return std::isfinite(band.r) && std::isfinite(band.g) && std::isfinite(band.b) &&
           std::isfinite(band.a) && std::isfinite(band.height) && std::isfinite(band.vpos) &&
           std::isfinite(band.gain);
}

void readBands(ByteReader& in, Reading& reading) {
    if (in.exhausted()) return;
    auto& bands = reading.result.data.bands;
    // A negative count reads as none, and at most eight entries are taken.
    const int32_t count = std::min(std::max(in.int32(), 0), 8);
    for (int32_t i = 0; i < count && !in.exhausted(); ++i) {
        BandSettings band;
        band.band = in.int32();
        band.label = in.string();
        band.r = in.float32();
        band.g = in.float32();
        band.b = in.float32();
        band.a = in.float32();
        band.height = in.float64();
        band.vpos = in.float64();
        band.gain = in.float64();
        if (!in.exhausted()) band.source = in.string();
        band.expanded = true;
        // Decided only after every field has been read, so that the cursor already stands at the
        // next entry.
        if (band.band != 1 && band.band != 2) continue;
        for (std::string* text : {&band.label, &band.source}) {
            if (!isValidUtf8(*text)) {
                *text = toValidUtf8(*text);
                ++reading.repairedTexts;
            }
        }
        // The size before the push is the index this entry is about to get. It stays in the list
        // for now because readExpandedFlags() compares the stored flag count with the list's size.
        if (!finiteLook(band)) reading.nonFiniteBands.push_back(bands.size());
        bands.push_back(std::move(band));
    }
}

// Steps over a list of `count` entries of `entrySize` bytes whose values are not taken, when the
// count fits the bytes left, so that the sections after it are read from their own place.
void stepOver(ByteReader& in, int32_t count, size_t entrySize) {
    // A negative count or one that does not fit leaves the cursor where it is.
    if (count > 0 && static_cast<uint64_t>(count) * entrySize <= in.left()) {
        in.skip(static_cast<size_t>(count) * entrySize);
    }
}

void readSegmentBands(ByteReader& in, Reading& reading) {
    if (in.exhausted()) return;
    auto& segments = reading.result.data.segments;
    const int32_t count = in.int32();
    // Every stored segment was kept, so bands and segments pair up by position. A value other than
    // 1 or 2 leaves band 1 in place.
    if (count > 0 && static_cast<size_t>(count) == segments.size()) {
        for (WaveformSegment& segment : segments) {
            if (in.exhausted()) break;
            const int32_t band = in.int32();
            if (band == 1 || band == 2) segment.band = band;
        }
        return;
    }
    // Segments left out for the limits or a start that is not a number still have their band
    // stored: each kept segment takes its own. (Dropped empty segments keep the format's rule: a
    // count that no longer matches is stepped over.)
    const auto& storedKept = reading.storedSegmentKept;
    // For example, three segments are stored with bands 2, 1, 2 and the middle one has a NaN
    // start: two segments are held, but the count 3 matches the three kept flags. The first
    // segment takes 2, the 1 is read and passed over, and the second segment held takes the last
    // 2.
    if (count > 0 && static_cast<size_t>(count) == storedKept.size() &&
        !reading.emptySegmentsDropped) {
        auto segment = segments.begin();
        for (const bool kept : storedKept) {
            if (in.exhausted()) break;
            const int32_t band = in.int32();
            // The band is read before this test because a dropped segment's entry still occupies
            // four bytes. The iterator advances for kept segments only, and there are as many of
            // those as segments held.
            if (!kept) continue;
            if (band == 1 || band == 2) segment->band = band;
            ++segment;
        }
        return;
    }
    stepOver(in, count, 4);
}

void readExpandedFlags(ByteReader& in, SessionData& out) {
    if (in.exhausted()) return;
    const int32_t count = in.int32();
    // An entry dropped for its band number makes the counts differ. The flags can then no longer
    // be assigned by position, so they are stepped over and each band stays expanded.
    if (count <= 0 || static_cast<size_t>(count) != out.bands.size()) {
        stepOver(in, count, 1);
        return;
    }
    for (BandSettings& band : out.bands) {
        if (in.exhausted()) break;
        band.expanded = in.boolean();
    }
}

// Drops the band entries whose look is not finite, now that their flags have been read.
void dropNonFiniteBands(Reading& reading) {
    auto& bands = reading.result.data.bands;
    // Runs from the highest index down, since erasing shifts everything behind it: with indices 0
    // and 2, removing 0 first would move the other entry to 1.
    for (auto it = reading.nonFiniteBands.rbegin(); it != reading.nonFiniteBands.rend(); ++it) {
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

// Needs the counts of all sections, so it runs after the last reader.
void writeNotes(Reading& reading) {
    if (reading.nonFiniteSamples > 0) {
        reading.note(std::to_string(reading.nonFiniteSamples) +
                     " waveform values that were not numbers were read as 0");
    }
    if (reading.nonFiniteReels > 0) {
        reading.note(std::to_string(reading.nonFiniteReels) +
                     " reels whose start or duration was not a number were left out");
    }
    if (!reading.nonFiniteBands.empty()) {
        reading.note(std::to_string(reading.nonFiniteBands.size()) +
                     " band looks whose values were not numbers were left out");
    }
    if (reading.repairedTexts > 0) {
        reading.note(std::to_string(reading.repairedTexts) +
                     " reel paths or band texts that were not UTF-8 had their unreadable bytes "
                     "replaced");
    }
    if (reading.nonFiniteStarts > 0) {
        reading.note(std::to_string(reading.nonFiniteStarts) +
                     " waveform segments whose start was not a number were not loaded; the saved "
                     "state keeps them until the session data changes");
    }
    if (reading.segmentsPastLimits > 0) {
        reading.note(std::to_string(reading.segmentsPastLimits) +
                     " waveform segments beyond the plug-in's limits (64 segments, 3,000,000 "
                     "values each) were not loaded; the saved state keeps them until the session "
                     "data changes");
    }
    if (reading.reelsPastLimit > 0) {
        reading.note(std::to_string(reading.reelsPastLimit) +
                     " reels beyond the plug-in's limit of 512 were not loaded; the saved state "
                     "keeps them until the session data changes");
    }
    // These three losses make SessionState::load() keep the original bytes. Replaced values,
    // repaired texts and dropped band looks or reels without a finite time do not, so the next
    // save writes the data without them.
    reading.result.pastLimits =
        reading.segmentsPastLimits > 0 || reading.nonFiniteStarts > 0 || reading.reelsPastLimit > 0;
}

void readView(ByteReader& in, SessionData& out) {
    // Four floats and the pinned byte take 17 bytes, so 16 or fewer cannot hold a view.
    if (in.exhausted() || !in.boolean() || in.left() <= 16) return;
    const float x = in.float32(), y = in.float32(), w = in.float32(), h = in.float32();
    const bool pinned = in.boolean();
    const bool valid = std::isfinite(x) && std::isfinite(y) && std::isfinite(w) &&
                       std::isfinite(h) && std::fabs(x) <= 60000.0f && std::fabs(y) <= 60000.0f &&
                       within(w, 160.0, 20000.0) && within(h, 120.0, 20000.0);
    // One value out of range refuses the whole view, but its bytes have been consumed, so the next
    // section is still read from its own place.
    if (!valid) return;
    out.hasView = true;
    out.viewX = x;
    out.viewY = y;
    out.viewW = w;
    out.viewH = h;
    out.viewPinned = pinned;
}

void readLiteSettings(ByteReader& in, SessionData& out) {
    // Eight colour floats of 4 bytes and five doubles of 8 make 72.
    if (in.exhausted() || !in.boolean() || in.left() < 72) return;
    LiteSettings s;
    float* colours[] = {&s.r, &s.g, &s.b, &s.a, &s.pr, &s.pg, &s.pb, &s.pa};
    bool valid = true;
    for (float* colour : colours) {
        *colour = in.float32();
        valid = valid && std::isfinite(*colour) && within(*colour, 0.0, 1.0);
    }
    s.bgop = in.float64();
    s.outline = in.float64();
    s.gain = in.float64();
    s.look = in.float64();
    s.phratio = in.float64();
    // All values are read even after one has failed, which keeps the cursor right; the settings
    // are then taken or refused together.
    for (const double value : {s.bgop, s.outline, s.gain, s.look, s.phratio}) {
        valid = valid && std::isfinite(value);
    }
    valid = valid && within(s.bgop, 0.0, 1.0) && within(s.outline, 0.0, 1.0) &&
            within(s.gain, 0.25, 10.0) && within(s.look, 1.0, 60.0) && within(s.phratio, 0.0, 1.0);
    if (!valid) return;
    out.hasLiteSettings = true;
    out.liteSettings = s;
}

void readTimecodeBox(ByteReader& in, SessionData& out) {
    if (in.exhausted() || !in.boolean()) return;
    const bool on = in.boolean();
    // No length check is needed for the first three: if the bytes end within x, y or size, size
    // reads as 0 and fails its minimum of 0.01. If only bg is cut off, it reads as 0, which is in
    // range, and the box is accepted.
    const double x = in.float64(), y = in.float64(), size = in.float64(), bg = in.float64();
    const bool valid = std::isfinite(x) && std::isfinite(y) && std::isfinite(size) &&
                       std::isfinite(bg) && within(x, 0.0, 1.0) && within(y, 0.0, 1.0) &&
                       within(bg, 0.0, 1.0) && within(size, 0.01, 0.5);
    if (!valid) return;
    out.hasTimecodeBox = true;
    out.tcOn = on;
    out.tcX = x;
    out.tcY = y;
    out.tcSize = size;
    out.tcBg = bg;
}

// Written after the timecode box, by named instances only: chunks saved before it existed end
// there and read as no name, and readers that came before it stop there.
void readInstanceName(ByteReader& in, SessionData& out) {
    if (in.exhausted() || !in.boolean()) return;
    std::string name = in.string();
    // A name that is too long or not UTF-8 is refused whole, not shortened or repaired as reel
    // paths are. It then stays empty, and SessionState::load() keeps the name it already has.
    if (name.size() > kMaxInstanceNameBytes || !isValidUtf8(name)) return;
    out.instanceName = std::move(name);
}

}  // namespace

// Data with nothing in it still gives 25 bytes: 8 of header, one zero byte each for segments and
// reels, three zero counts for bands, segment bands and expanded flags, and a zero byte each for
// the view, the second front end's settings and the timecode box.
std::vector<uint8_t> write(const SessionData& data) {
    ByteWriter out;
    out.int32(kMagic);
    out.int32(kVersion);

    const auto segmentCount = static_cast<int32_t>(data.segments.size());
    out.boolean(segmentCount > 0);
    if (segmentCount > 0) {
        out.int32(segmentCount);
        for (const WaveformSegment& segment : data.segments) {
            out.int32(static_cast<int32_t>(segment.samples.size()));
            for (const float value : segment.samples) out.float32(value);
            out.float64(segment.start);
        }
    }

    const auto reelCount = static_cast<int32_t>(data.savedReels.size());
    out.boolean(reelCount > 0);
    if (reelCount > 0) {
        out.int32(reelCount);
        for (const SavedReel& reel : data.savedReels) {
            out.string(reel.path);
            out.float64(reel.startSeconds);
            out.float64(reel.durationSeconds);
        }
    }

    const auto bandCount = static_cast<int32_t>(data.bands.size());
    // Unlike segments and reels, the band list has no presence byte; its count is written even
    // when it is 0.
    out.int32(bandCount);
    for (const BandSettings& band : data.bands) {
        out.int32(band.band);
        out.string(band.label);
        out.float32(band.r);
        out.float32(band.g);
        out.float32(band.b);
        out.float32(band.a);
        out.float64(band.height);
        out.float64(band.vpos);
        out.float64(band.gain);
        out.string(band.source);
    }

    // Segment bands and expanded flags stand in lists of their own, not in the records above, and
    // are matched by position when read. The order of both vectors must therefore be the same as
    // in the loops above.
    out.int32(segmentCount);
    for (const WaveformSegment& segment : data.segments) out.int32(segment.band);
    out.int32(bandCount);
    for (const BandSettings& band : data.bands) out.boolean(band.expanded);

    out.boolean(data.hasView);
    if (data.hasView) {
        out.float32(data.viewX);
        out.float32(data.viewY);
        out.float32(data.viewW);
        out.float32(data.viewH);
        out.boolean(data.viewPinned);
    }

    out.boolean(data.hasLiteSettings);
    if (data.hasLiteSettings) {
        const LiteSettings& s = data.liteSettings;
        // The order of these two lists has to match the one in readLiteSettings(), since nothing
        // in the chunk names a value.
        for (const float value : {s.r, s.g, s.b, s.a, s.pr, s.pg, s.pb, s.pa}) out.float32(value);
        for (const double value : {s.bgop, s.outline, s.gain, s.look, s.phratio}) {
            out.float64(value);
        }
    }

    out.boolean(data.hasTimecodeBox);
    if (data.hasTimecodeBox) {
        out.boolean(data.tcOn);
        out.float64(data.tcX);
        out.float64(data.tcY);
        out.float64(data.tcSize);
        out.float64(data.tcBg);
    }

    // Only a named instance writes the name's section, so an unnamed one writes what plug-ins
    // before it wrote.
    if (!data.instanceName.empty()) {
        out.boolean(true);
        out.string(data.instanceName);
    }
    return out.take();
}

// Looks at the first eight bytes only. A chunk of exactly eight bytes can be readable, and
// readBody() then returns defaults.
Header checkHeader(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < 1) return Header::empty;
    if (size < 8) return Header::tooShort;
    ByteReader in(bytes, size);
    // The magic is tested before the version, because in a foreign chunk the next four bytes would
    // not be a version number.
    if (in.int32() != kMagic) return Header::wrongMagic;
    const int32_t version = in.int32();
    if (version > kVersion) return Header::newerVersion;
    if (version < kVersion) return Header::otherVersion;
    return Header::readable;
}

// Does not check the header itself, so the caller must first have got Header::readable from
// checkHeader(). A chunk cut short gives defaults for what is missing.
BodyRead readBody(const uint8_t* bytes, size_t size) {
    BodyRead result;
    if (size <= 8) return result;
    SessionData& out = result.data;
    Reading reading(result);
    ByteReader in(bytes + 8, size - 8);
    readSegments(in, reading);
    readReels(in, reading);
    readBands(in, reading);
    readSegmentBands(in, reading);
    readExpandedFlags(in, out);
    // Has to come after the expanded flags, which count these entries too.
    dropNonFiniteBands(reading);
    readView(in, out);
    readLiteSettings(in, out);
    readTimecodeBox(in, out);
    readInstanceName(in, out);
    writeNotes(reading);
    return result;
}

}  // namespace quorvelle::statechunk
