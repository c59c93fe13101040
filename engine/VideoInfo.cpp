/*
 * Turns a movie's raw codec code, declared colour strings and duration into the names and text
 * that describe it. Names come from small constant tables searched from the top by exact match,
 * and a value found in no table is handed back as it came. The summaries are built from the
 * object's fields at each call, with a placeholder for what is empty or cannot be converted.
 * Nothing is remembered between calls.
 */
#include "engine/VideoInfo.h"

#include "engine/base/Checked.h"

#include <array>
#include <cstdio>
#include <utility>

namespace qv {

namespace {

// The result is a view into the caller's characters and must not outlive them. The early return
// matters: substr with npos as its start would throw.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

std::string orQuestionMark(const std::string& text) { return text.empty() ? "?" : text; }

struct CodecRow {
    std::string_view fourCC;
    std::string_view name;
    bool isIntraFrame;
};

// The match is case-sensitive. The flag is true only for the codecs whose frames each decode
// alone.
constexpr std::array kCodecs{
    CodecRow{"apco", "ProRes 422 Proxy", true},
    CodecRow{"apcs", "ProRes 422 LT", true},
    CodecRow{"apcn", "ProRes 422", true},
    CodecRow{"apch", "ProRes 422 HQ", true},
    CodecRow{"ap4h", "ProRes 4444", true},
    CodecRow{"ap4x", "ProRes 4444 XQ", true},
    CodecRow{"AVdn", "DNxHD", true},
    CodecRow{"AVdh", "DNxHR", true},
    CodecRow{"avc1", "H.264", false},
    CodecRow{"avc3", "H.264", false},
    CodecRow{"hvc1", "HEVC", false},
    CodecRow{"hev1", "HEVC", false},
    CodecRow{"mp4v", "MPEG-4", false},
};

using NameRow = std::pair<std::string_view, std::string_view>;

constexpr std::array kTransfers{
    NameRow{TransferFunction::kItuR709_2, "bt709"},
    NameRow{TransferFunction::kSmpteSt2084Pq, "pq"},
    NameRow{TransferFunction::kItuR2100Hlg, "hlg"},
    NameRow{TransferFunction::kSmpteSt428_1, "smpte428"},
    NameRow{TransferFunction::kLinear, "linear"},
    NameRow{TransferFunction::kSrgb, "srgb"},
    NameRow{TransferFunction::kItuR2020, "bt2020"},
};

constexpr std::array kPrimaries{
    NameRow{ColorPrimaries::kItuR709_2, "bt709"}, NameRow{ColorPrimaries::kItuR2020, "bt2020"},
    NameRow{ColorPrimaries::kP3D65, "p3-d65"},    NameRow{ColorPrimaries::kDciP3, "dci-p3"},
    NameRow{ColorPrimaries::kEbu3213, "ebu3213"}, NameRow{ColorPrimaries::kSmpteC, "smpte-c"},
};

// For example "SMPTE_ST_2084_PQ" gives "pq", while an undeclared, empty value stays empty.
template <size_t N>
std::string lookUp(const std::array<NameRow, N>& table, std::string_view declared) {
    for (const auto& [value, name] : table) {
        if (value == declared) return std::string(name);
    }
    return std::string(declared);
}

}  // namespace

// The colour fields are not parameters: they stay empty until the caller fills them.
VideoInfo::VideoInfo(std::string codecName, std::string codecFourCC, int64_t width, int64_t height,
                     float frameRate, double durationSeconds, bool isIntraFrame,
                     std::optional<std::string> startTimecode, bool isHDR)
    : codecName(std::move(codecName)),
      codecFourCC(std::move(codecFourCC)),
      width(width),
      height(height),
      frameRate(frameRate),
      durationSeconds(durationSeconds),
      isIntraFrame(isIntraFrame),
      startTimecode(std::move(startTimecode)),
      isHDR(isHDR) {}

std::string VideoInfo::colorSummary() const {
    // Reads colorTransferDeclared, since colorTransfer is filled only for some movies.
    return "primaries=" + orQuestionMark(colorPrimaries) +
           " transfert=" + orQuestionMark(colorTransferDeclared) +
           " plage=" + orQuestionMark(colorRange);
}

std::string VideoInfo::durationTimecode() const {
    // Rounding comes before the split, so 59.6 s gives 00:01:00 and not 60 seconds; 3725.4 s gives
    // 01:02:05.
    const auto total = checkedRounded<long long>(durationSeconds);
    if (!total) return "--:--:--";
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", *total / 3600, (*total / 60) % 60,
                  *total % 60);
    return text;
}

std::string VideoInfo::fourCCString(uint32_t code) {
    std::string text;
    // Highest byte first: 0x61766331 gives "avc1".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        // A numeric code (control characters) is no text either.
        if (byte < 0x20 || byte > 0x7E) return "----";
        text.push_back(static_cast<char>(byte));
    }
    // Only spaces can be left to trim here, as the other white space lies below 0x20. The copy is
    // needed because the view points into the local text.
    return std::string(trimmed(text));
}

VideoInfo::CodecDescription VideoInfo::codecDescription(std::string_view fourCC) {
    for (const auto& row : kCodecs) {
        if (row.fourCC == fourCC) return {std::string(row.name), row.isIntraFrame};
    }
    // An unknown code counts as not intra-frame.
    return {std::string(fourCC), false};
}

std::string VideoInfo::friendlyTransfer(std::string_view declared) {
    return lookUp(kTransfers, declared);
}

std::string VideoInfo::friendlyPrimaries(std::string_view declared) {
    return lookUp(kPrimaries, declared);
}

}  // namespace qv
