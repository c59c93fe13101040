#pragma once

#include <optional>
#include <string>

namespace qv {

// Straight-alpha colour, each channel 0 ... 1.
struct ColorRgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const ColorRgba&) const = default;
};

// A frame's drawing instructions for the compositor (GlCompositor::Params). Every position and
// size is a fraction of the output frame: x from 0 (left) to 1 (right), y from 0 (top) to 1
// (bottom); heights are fractions of the frame height. The band spans x = xInsetFraction ...
// 1 - xInsetFraction and the playhead stands at playheadRatio of that span.
struct GlCompositorParams {
    // A second waveform band; everything not named here comes from the enclosing parameters.
    struct SecondBand {
        ColorRgba color;
        float bandCenterY = 0.0f;
        float maxHeightFraction = 0.0f;

        bool operator==(const SecondBand&) const = default;
    };

    // The burnt-in timecode box; an empty text draws no box.
    struct TimecodeSpec {
        std::string text;
        float centerX = 0.0f;
        float centerY = 0.0f;
        float heightFraction = 0.0f;  // box height; its width follows the rendered text's aspect
        float background = 0.0f;      // opacity of the box's background

        bool operator==(const TimecodeSpec&) const = default;
    };

    GlCompositorParams() = default;
    // The eleven fields the model sets; playheadThickness 1.0, primaryBandVisible true and no
    // timecode box, which callers change afterwards when they differ.
    GlCompositorParams(float playheadRatio, float maxHeightFraction, ColorRgba waveformColor,
                       ColorRgba playheadColor, float barWidthFraction, float bandCenterY,
                       float xInsetFraction, float outlineIntensity, float backgroundOpacity,
                       bool waveformVisible, std::optional<SecondBand> secondBand)
        : playheadRatio(playheadRatio),
          maxHeightFraction(maxHeightFraction),
          waveformColor(waveformColor),
          playheadColor(playheadColor),
          barWidthFraction(barWidthFraction),
          bandCenterY(bandCenterY),
          xInsetFraction(xInsetFraction),
          outlineIntensity(outlineIntensity),
          backgroundOpacity(backgroundOpacity),
          waveformVisible(waveformVisible),
          secondBand(std::move(secondBand)) {}

    float playheadRatio = 0.0f;      // fraction of the band's extent; used unclamped
    float playheadThickness = 1.0f;  // line and marker multiplier; below 0.1 counts as 0.1
    float maxHeightFraction = 0.0f;  // half-height of the primary band
    ColorRgba waveformColor;
    ColorRgba playheadColor;
    float barWidthFraction = 0.0f;  // 0 or less: as wide as the window's step
    float bandCenterY = 0.0f;
    float xInsetFraction = 0.0f;     // side margin of the band, both sides
    float outlineIntensity = 0.0f;   // opacity of the outline of the sound still to come
    float backgroundOpacity = 0.0f;  // black rectangle behind the band(s), above 0.005
    bool waveformVisible = false;    // master switch of background, bars and playhead
    std::optional<SecondBand> secondBand;
    bool primaryBandVisible = true;
    std::optional<TimecodeSpec> timecode;

    bool operator==(const GlCompositorParams&) const = default;
};

}  // namespace qv
