#pragma once

#include <cstdint>

// The card output modes, named by the application and the card layer alike. Values are fixed;
// a value above the last one stands for 1080p25.
enum DLDisplayMode : uint32_t {
    DLMode1080p2398 = 0,
    DLMode1080p24 = 1,
    DLMode1080p25 = 2,
    DLMode1080p2997 = 3,
    DLMode1080p30 = 4,
    DLMode1080p50 = 5,
    DLMode1080p5994 = 6,
    DLMode1080p60 = 7,
    DLMode720p50 = 8,
    DLMode720p60 = 9,
    DLMode2160p2398 = 10,
    DLMode2160p24 = 11,
    DLMode2160p25 = 12,
    DLMode2160p2997 = 13,
    DLMode2160p30 = 14,
    DLMode2160p50 = 15,
    DLMode2160p5994 = 16,
    DLMode2160p60 = 17,
};

inline constexpr uint32_t kDLDisplayModeCount = 18;
