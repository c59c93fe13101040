#pragma once

// One picture of the learning overlay's scanning waveform: bars 7.5 pt apart whose heights flow
// from right to left through a fixed pattern (4 bars a second), white left of the playhead in the
// middle and accent at and right of it, then the red playhead and its marker. The picture is a
// function of the time and the size alone, so two waveforms of one size agree and tests pass the
// time they want.
// Coordinates in points, origin at the top left, y downwards. No Qt.
// Thread: any (pure functions).

#include <array>
#include <chrono>
#include <vector>

namespace qv::ui {

struct ScanningWaveformFrame {
    enum class Tint { white, accent };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };
    struct Point {
        double x = 0;
        double y = 0;
    };
    struct Bar {
        Rect rect;  // rounded with radius 2 (continuous corners)
        Tint tint = Tint::white;
    };

    static constexpr double kBarPitch = 7.5;
    static constexpr double kBarWidth = 4;
    static constexpr double kBarRadius = 2;
    static constexpr double kMinBarHeight = 4;
    static constexpr double kBarsPerSecond = 4;
    static constexpr double kPlayheadWidth = 2;
    static constexpr double kPlayheadRadius = 1;
    // Bar heights as fractions of the drawing's height, in the order they pass.
    static const std::array<double, 28> kPattern;

    std::vector<Bar> bars;          // left to right
    Rect playhead;                  // rounded with radius 1, playhead red
    std::array<Point, 3> marker{};  // downward triangle at the top edge, playhead red

    // The picture at `t` seconds since 2001-01-01 00:00:00 UTC for a drawing of `width` ×
    // `height` points.
    static ScanningWaveformFrame at(double t, double width, double height);

    // `time` as seconds since 2001-01-01 00:00:00 UTC (Unix time − 978,307,200 s).
    static double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);
};

}  // namespace qv::ui
