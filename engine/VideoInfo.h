#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Declared transfer functions and colour primaries as a platform decoder reports them; the
// naming tables of VideoInfo turn them into short names. A declared value outside these lists is
// kept as it is.
namespace TransferFunction {
inline constexpr std::string_view kItuR709_2 = "ITU_R_709_2";
inline constexpr std::string_view kSmpteSt2084Pq = "SMPTE_ST_2084_PQ";
inline constexpr std::string_view kItuR2100Hlg = "ITU_R_2100_HLG";
inline constexpr std::string_view kSmpteSt428_1 = "SMPTE_ST_428_1";
inline constexpr std::string_view kLinear = "Linear";
inline constexpr std::string_view kSrgb = "IEC_sRGB";
inline constexpr std::string_view kItuR2020 = "ITU_R_2020";
}  // namespace TransferFunction

namespace ColorPrimaries {
inline constexpr std::string_view kItuR709_2 = "ITU_R_709_2";
inline constexpr std::string_view kItuR2020 = "ITU_R_2020";
inline constexpr std::string_view kP3D65 = "P3_D65";
inline constexpr std::string_view kDciP3 = "DCI_P3";
inline constexpr std::string_view kEbu3213 = "EBU_3213";
inline constexpr std::string_view kSmpteC = "SMPTE_C";
}  // namespace ColorPrimaries

// The description of a movie that a decoder builds when it opens the file.
// Thread: any (a value).
struct VideoInfo {
    std::string codecName;
    std::string codecFourCC = "----";
    int64_t width = 0;
    int64_t height = 0;
    float frameRate = 0;
    double durationSeconds = 0;
    // "smpte428" for a cinema P3 master (converted to Rec. 709 for the card), else empty.
    std::string colorTransfer;
    std::string colorPrimaries;
    // "full", "limited" or empty when not declared.
    std::string colorRange;
    std::string colorTransferDeclared;
    bool isIntraFrame = false;
    // "HH:MM:SS:FF", ";" before the frames for drop-frame.
    std::optional<std::string> startTimecode;
    bool isHDR = false;

    VideoInfo() = default;
    VideoInfo(std::string codecName, std::string codecFourCC, int64_t width, int64_t height,
              float frameRate, double durationSeconds, bool isIntraFrame,
              std::optional<std::string> startTimecode, bool isHDR);

    // "primaries=… transfert=… plage=…", each empty field written as "?".
    std::string colorSummary() const;
    // Duration rounded to whole seconds as HH:MM:SS; hours are not wrapped at 24.
    std::string durationTimecode() const;
    // The colour space of the drawn picture, whatever the movie declares.
    static std::string_view displayColorSpaceName() { return "sRGB"; }

    struct CodecDescription {
        std::string name;
        bool isIntraFrame = false;
    };

    // Four bytes, most significant first, as ASCII trimmed of white space; "----" when a byte is
    // not printable ASCII.
    static std::string fourCCString(uint32_t code);
    // Readable name and intra-frame flag of a four-character code; an unknown code names itself.
    static CodecDescription codecDescription(std::string_view fourCC);
    static std::string friendlyTransfer(std::string_view declared);
    static std::string friendlyPrimaries(std::string_view declared);
};

}  // namespace qv
