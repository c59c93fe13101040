/*
 * Turns a source's frame rate and size into a card output mode, and a mode into its size and a
 * display text. The text takes its size from the mode but its rate from the source.
 */
#include "app/decklink/CardModeChoice.h"

#include <cmath>

#include "engine/base/Checked.h"

namespace qv {

DLDisplayMode cardModeForFrameRate(float fps, int64_t width, int64_t height) {
    struct Window {
        float from, to;
        DLDisplayMode hd, uhd;
    };
    static constexpr Window kWindows[] = {
        {23.5f, 24.0f, DLMode1080p2398, DLMode2160p2398},
        {24.0f, 24.5f, DLMode1080p24, DLMode2160p24},
        {24.5f, 26.0f, DLMode1080p25, DLMode2160p25},
        {29.0f, 30.0f, DLMode1080p2997, DLMode2160p2997},
        {30.0f, 31.0f, DLMode1080p30, DLMode2160p30},
        {49.0f, 50.5f, DLMode1080p50, DLMode2160p50},
        {59.0f, 60.0f, DLMode1080p5994, DLMode2160p5994},
        {60.0f, 61.0f, DLMode1080p60, DLMode2160p60},
    };
    const bool uhd = width >= 3840 || height >= 2160;
    for (const Window& window : kWindows) {
        // 23.976 falls in the first window, while exactly 24 fails its upper bound and takes the
        // second. 27 or 55 lies in a gap between windows and reaches the 25p fallback.
        if (fps >= window.from && fps < window.to) return uhd ? window.uhd : window.hd;
    }
    return uhd ? DLMode2160p25 : DLMode1080p25;
}

CardModeSize cardModeSize(DLDisplayMode mode) {
    // Both range tests rely on the numeric order of DLDisplayMode, where each family is
    // contiguous.
    if (mode >= DLMode720p50 && mode <= DLMode720p60) return {1280, 720};
    if (mode >= DLMode2160p2398 && mode <= DLMode2160p60) return {3840, 2160};
    return {1920, 1080};
}

int64_t roundedFrameRate(float fps) { return checkedRounded<int64_t>(double(fps)).value_or(0); }

std::string cardModeDescription(DLDisplayMode mode, float fps) {
    CardModeSize size = cardModeSize(mode);
    return std::to_string(size.width) + "×" + std::to_string(size.height) + " · " +
           std::to_string(roundedFrameRate(fps)) + "p";
}

}  // namespace qv
