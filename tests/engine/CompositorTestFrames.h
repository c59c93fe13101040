#pragma once

// Pictures for the compositor's tests: solid and patterned BGRA frames, pixel probes, and the
// engine log they check.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "engine/PixelBuffer.h"
#include "engine/ScrubDiagLog.h"

namespace qv::test {

struct Bgra {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 255;
    bool operator==(const Bgra&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Bgra& c) {
    return out << "(r " << int(c.r) << ", g " << int(c.g) << ", b " << int(c.b) << ", a "
               << int(c.a) << ")";
}

inline Bgra rgb(int r, int g, int b) { return Bgra{uint8_t(b), uint8_t(g), uint8_t(r), 255}; }

// A frame whose pixel (x, y) is colour(x, y).
inline PixelBuffer patternFrame(int width, int height,
                                const std::function<Bgra(int x, int y)>& colour) {
    PixelBuffer frame = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.row(y);
        for (int x = 0; x < width; ++x) {
            const Bgra c = colour(x, y);
            row[x * 4 + 0] = c.b;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.r;
            row[x * 4 + 3] = c.a;
        }
    }
    return frame;
}

inline PixelBuffer solidFrame(int width, int height, Bgra colour) {
    return patternFrame(width, height, [colour](int, int) { return colour; });
}

inline Bgra pixelAt(const PixelBuffer& frame, int x, int y) {
    const uint8_t* p = frame.row(y) + x * 4;
    return Bgra{p[0], p[1], p[2], p[3]};
}

// Every channel within `tolerance` of the expected one.
inline testing::AssertionResult near(const Bgra& actual, const Bgra& expected, int tolerance) {
    const bool ok = std::abs(actual.b - expected.b) <= tolerance &&
                    std::abs(actual.g - expected.g) <= tolerance &&
                    std::abs(actual.r - expected.r) <= tolerance &&
                    std::abs(actual.a - expected.a) <= tolerance;
    if (ok) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

// Which of the four sample positions of pixel (x, y) (the standard pattern the compositor weighs
// shapes by) lie inside the rectangle with window-pixel edges x0 < x1, y0 < y1, its edges put on
// the 1/256-pixel grid first, as the rasterizer's fixed point puts them.
inline std::array<bool, 4> samplesInside(int x, int y, float x0, float y0, float x1, float y1) {
    const float sampleX[4] = {0.375f, 0.875f, 0.125f, 0.625f};
    const float sampleY[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    const auto snap = [](float v) { return std::floor(v * 256.0f + 0.5f) / 256.0f; };
    x0 = snap(x0);
    x1 = snap(x1);
    y0 = snap(y0);
    y1 = snap(y1);
    std::array<bool, 4> in{};
    for (size_t s = 0; s < 4; ++s) {
        const float sx = float(x) + sampleX[s];
        const float sy = float(y) + sampleY[s];
        in[s] = x0 <= sx && sx < x1 && y0 <= sy && sy < y1;
    }
    return in;
}

// What the engine log holds now.
inline std::string logText() {
    std::ifstream in(ScrubDiagLog::path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qv::test
