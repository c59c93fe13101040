// Session data of any shape, written as the plug-in's saved state and read back: what lies within
// the plug-in's limits must come back exactly, what does not must be left out alone (the sections
// around it intact), a chunk that left something out must be kept to be saved as it came, and
// what was loaded must write a chunk that loads to the same data again.
//
// The fuzz input is turned into session data field by field; texts hold no zero byte, as the
// messages that fill the session never give one.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "plugin/core/JsonText.h"
#include "plugin/core/SegmentLimits.h"
#include "plugin/core/SessionState.h"
#include "plugin/core/StateChunk.h"

namespace {

using quorvelle::BandSettings;
using quorvelle::SavedReel;
using quorvelle::SessionData;
using quorvelle::WaveformSegment;
namespace limits = quorvelle::limits;

// A sound value in [low, high] most of the time, else one that is not a number, an infinity or
// any bit pattern.
template <typename T, typename Bits>
T anyNumber(FuzzedDataProvider& in, T low, T high) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 4:
            return std::numeric_limits<T>::quiet_NaN();
        case 5:
            return std::numeric_limits<T>::infinity();
        case 6:
            return -std::numeric_limits<T>::infinity();
        case 7:
            return std::bit_cast<T>(in.ConsumeIntegral<Bits>());
        default:
            return in.ConsumeFloatingPointInRange(low, high);
    }
}

double anyDouble(FuzzedDataProvider& in, double low, double high) {
    return anyNumber<double, uint64_t>(in, low, high);
}

float anyFloat(FuzzedDataProvider& in, float low, float high) {
    return anyNumber<float, uint32_t>(in, low, high);
}

std::string anyText(FuzzedDataProvider& in) {
    std::string text = in.ConsumeRandomLengthString(40);
    for (char& c : text) {
        if (c == '\0') c = '0';
    }
    return text;
}

int32_t anyBand(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 2)
                            : in.ConsumeIntegral<int32_t>();
}

SessionData sessionFrom(FuzzedDataProvider& in) {
    SessionData d;
    const size_t segments = in.ConsumeIntegralInRange<size_t>(0, limits::kMaxSegments + 8);
    // Now and then one segment past the length limit, stepped over without being held.
    // (An input that runs out reads 0s, so 0 must not choose it.)
    const size_t tooLong = in.ConsumeIntegral<uint8_t>() == 255
                               ? in.ConsumeIntegralInRange<size_t>(0, segments)
                               : segments;
    for (size_t i = 0; i < segments && in.remaining_bytes() > 0; ++i) {
        WaveformSegment segment;
        segment.start = anyDouble(in, -100000.0, 100000.0);
        segment.band = anyBand(in);
        const size_t count = i == tooLong ? limits::kMaxSegmentSamples + 1
                                          : in.ConsumeIntegralInRange<size_t>(0, 24);
        segment.samples.resize(count);
        for (float& value : segment.samples) {
            value = in.remaining_bytes() > 0 ? anyFloat(in, -1.0f, 1.0f) : 0.5f;
        }
        d.segments.push_back(std::move(segment));
    }
    const size_t reels = in.ConsumeIntegralInRange<size_t>(0, 12);
    for (size_t i = 0; i < reels; ++i) {
        d.savedReels.push_back(
            {anyText(in), anyDouble(in, -1.0e6, 1.0e6), anyDouble(in, 0.0, 1.0e6)});
    }
    const size_t bands = in.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < bands; ++i) {
        BandSettings band;
        band.band = anyBand(in);
        band.label = anyText(in);
        band.r = anyFloat(in, 0.0f, 1.0f);
        band.g = anyFloat(in, 0.0f, 1.0f);
        band.b = anyFloat(in, 0.0f, 1.0f);
        band.a = anyFloat(in, 0.0f, 1.0f);
        band.height = anyDouble(in, 0.0, 1.0);
        band.vpos = anyDouble(in, 0.0, 1.0);
        band.gain = anyDouble(in, 0.0, 10.0);
        band.source = anyText(in);
        band.expanded = in.ConsumeBool();
        d.bands.push_back(std::move(band));
    }
    d.hasView = in.ConsumeBool();
    d.viewX = anyFloat(in, -70000.0f, 70000.0f);
    d.viewY = anyFloat(in, -70000.0f, 70000.0f);
    d.viewW = anyFloat(in, 100.0f, 21000.0f);
    d.viewH = anyFloat(in, 100.0f, 21000.0f);
    d.viewPinned = in.ConsumeBool();
    d.hasLiteSettings = in.ConsumeBool();
    auto& s = d.liteSettings;
    for (float* colour : {&s.r, &s.g, &s.b, &s.a, &s.pr, &s.pg, &s.pb, &s.pa}) {
        *colour = anyFloat(in, -0.1f, 1.1f);
    }
    s.bgop = anyDouble(in, -0.1, 1.1);
    s.outline = anyDouble(in, -0.1, 1.1);
    s.gain = anyDouble(in, 0.0, 11.0);
    s.look = anyDouble(in, 0.0, 61.0);
    s.phratio = anyDouble(in, -0.1, 1.1);
    d.hasTimecodeBox = in.ConsumeBool();
    d.tcOn = in.ConsumeBool();
    d.tcX = anyDouble(in, -0.1, 1.1);
    d.tcY = anyDouble(in, -0.1, 1.1);
    d.tcSize = anyDouble(in, 0.0, 0.6);
    d.tcBg = anyDouble(in, -0.1, 1.1);
    return d;
}

bool within(double value, double low, double high) { return value >= low && value <= high; }

bool finiteLook(const BandSettings& b) {
    for (const double value :
         {double(b.r), double(b.g), double(b.b), double(b.a), b.height, b.vpos, b.gain}) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// What the reader is to keep of written session data, worked out on its own from the limits.
struct Expected {
    SessionData data;
    bool leftOut = false;  // segments or reels were not loaded
};

Expected expectedFrom(const SessionData& written) {
    Expected e;
    SessionData& d = e.data;
    size_t pieces = 0;
    bool emptyDropped = false;
    for (const WaveformSegment& segment : written.segments) {
        if (segment.samples.empty()) {
            emptyDropped = true;
            continue;
        }
        if (!std::isfinite(segment.start) || segment.samples.size() > limits::kMaxSegmentSamples) {
            e.leftOut = true;
            continue;
        }
        WaveformSegment kept = segment;
        for (float& value : kept.samples) {
            if (!std::isfinite(value)) value = 0.0f;
        }
        const size_t count = limits::pieceOffsets(kept.samples).size();
        if (pieces + count > limits::kMaxSegments) {
            e.leftOut = true;
            continue;
        }
        pieces += count;
        if (kept.band != 1 && kept.band != 2) kept.band = 1;
        d.segments.push_back(std::move(kept));
    }
    // The stored bands reach the kept segments unless empty segments were dropped.
    if (emptyDropped) {
        for (WaveformSegment& segment : d.segments) segment.band = 1;
    }

    for (const SavedReel& reel : written.savedReels) {
        if (reel.path.empty()) continue;
        if (!std::isfinite(reel.startSeconds) || !std::isfinite(reel.durationSeconds)) continue;
        if (d.savedReels.size() >= limits::kMaxReels) {
            e.leftOut = true;
            continue;
        }
        d.savedReels.push_back(
            {quorvelle::toValidUtf8(reel.path), reel.startSeconds, reel.durationSeconds});
    }

    size_t numbered = 0;
    for (const BandSettings& band : written.bands) numbered += band.band == 1 || band.band == 2;
    for (const BandSettings& band : written.bands) {
        if (band.band != 1 && band.band != 2) continue;
        if (!finiteLook(band)) continue;
        BandSettings kept = band;
        kept.label = quorvelle::toValidUtf8(band.label);
        kept.source = quorvelle::toValidUtf8(band.source);
        // The flags are taken only when every stored entry was kept.
        if (numbered != written.bands.size()) kept.expanded = true;
        d.bands.push_back(std::move(kept));
    }

    if (written.hasView && std::isfinite(written.viewX) && std::isfinite(written.viewY) &&
        std::fabs(written.viewX) <= 60000.0f && std::fabs(written.viewY) <= 60000.0f &&
        within(written.viewW, 160.0, 20000.0) && within(written.viewH, 120.0, 20000.0)) {
        d.hasView = true;
        d.viewX = written.viewX;
        d.viewY = written.viewY;
        d.viewW = written.viewW;
        d.viewH = written.viewH;
        d.viewPinned = written.viewPinned;
    }

    const auto& s = written.liteSettings;
    bool liteSound = written.hasLiteSettings;
    for (const float colour : {s.r, s.g, s.b, s.a, s.pr, s.pg, s.pb, s.pa}) {
        liteSound = liteSound && within(colour, 0.0, 1.0);
    }
    liteSound = liteSound && within(s.bgop, 0.0, 1.0) && within(s.outline, 0.0, 1.0) &&
                within(s.gain, 0.25, 10.0) && within(s.look, 1.0, 60.0) &&
                within(s.phratio, 0.0, 1.0);
    if (liteSound) {
        d.hasLiteSettings = true;
        d.liteSettings = s;
    }

    if (written.hasTimecodeBox && within(written.tcX, 0.0, 1.0) && within(written.tcY, 0.0, 1.0) &&
        within(written.tcBg, 0.0, 1.0) && within(written.tcSize, 0.01, 0.5)) {
        d.hasTimecodeBox = true;
        d.tcOn = written.tcOn;
        d.tcX = written.tcX;
        d.tcY = written.tcY;
        d.tcSize = written.tcSize;
        d.tcBg = written.tcBg;
    }
    return e;
}

SessionData held(const quorvelle::SessionState& state) {
    return state.withData([](const SessionData& d) { return d; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const SessionData written = sessionFrom(in);
    const Expected expected = expectedFrom(written);

    const std::vector<uint8_t> chunk = quorvelle::statechunk::write(written);
    quorvelle::SessionState state;
    state.load(chunk.data(), chunk.size());
    if (held(state) != expected.data) __builtin_trap();
    // A chunk that left something out is saved as it came until the session data changes.
    if (state.holdsRawState() != expected.leftOut) __builtin_trap();
    if (expected.leftOut && state.save() != chunk) __builtin_trap();

    // What was loaded writes a chunk that loads to the same data, with nothing left out.
    state.noteChanged();
    const std::vector<uint8_t> rewritten = state.save();
    quorvelle::SessionState again;
    again.load(rewritten.data(), rewritten.size());
    if (held(again) != expected.data || again.holdsRawState()) __builtin_trap();
    if (again.save() != rewritten) __builtin_trap();
    return 0;
}
