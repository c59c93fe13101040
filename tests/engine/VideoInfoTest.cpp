/*
 * Checks the text that describes a movie: codec names from four-character codes, names for
 * declared colours, the colour summary and the duration as hours, minutes and seconds. The cases
 * call static functions of VideoInfo or fill its fields by hand, so no movie is opened. The tests
 * share no state and can run in any order.
 */
#include "engine/VideoInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// The first character lands in the top byte, so 'avc1' gives 0x61766331. Going through uint8_t
// first keeps a char above 127 from sign-extending over the other bytes where char is signed.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

TEST(VideoInfoTest, FourCCTextAndCodecNames) {
    struct Case {
        uint32_t code;
        std::string text;
        std::string name;
        bool intra;
    };
    // Code 32 is the bytes 0, 0, 0, 32: its last byte is the same space that is trimmed from 'raw
    // ', but the zero bytes before it give the "----" placeholder.
    const Case cases[] = {
        {fourCC('a', 'p', '4', 'h'), "ap4h", "ProRes 4444", true},
        {fourCC('a', 'p', 'c', 'h'), "apch", "ProRes 422 HQ", true},
        {fourCC('A', 'V', 'd', 'h'), "AVdh", "DNxHR", true},
        {fourCC('a', 'v', 'c', '1'), "avc1", "H.264", false},
        {fourCC('h', 'e', 'v', '1'), "hev1", "HEVC", false},
        {fourCC('x', 'y', 'z', '1'), "xyz1", "xyz1", false},
        {fourCC('r', 'a', 'w', ' '), "raw", "raw", false},           // trailing space trimmed
        {fourCC('a', 'p', 'c', char(0xC8)), "----", "----", false},  // byte above 127
        {32, "----", "----", false},                                    // a numeric code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The decoded text, not the expected one, feeds the description lookup, so each row checks
        // both steps chained. Unknown text comes back as its own name and counts as not
        // intra-frame.
        const std::string text = VideoInfo::fourCCString(c.code);
        EXPECT_EQ(text, c.text);
        const auto description = VideoInfo::codecDescription(text);
        EXPECT_EQ(description.name, c.name);
        EXPECT_EQ(description.isIntraFrame, c.intra);
    }
    // The comparison is exact and case-sensitive.
    EXPECT_EQ(VideoInfo::codecDescription("APCH").name, "APCH");
}

TEST(VideoInfoTest, DeclaredColourNames) {
    EXPECT_EQ(VideoInfo::friendlyTransfer(TransferFunction::kSmpteSt2084Pq), "pq");
    EXPECT_EQ(VideoInfo::friendlyTransfer(TransferFunction::kSmpteSt428_1), "smpte428");
    EXPECT_EQ(VideoInfo::friendlyTransfer(TransferFunction::kSrgb), "srgb");
    EXPECT_EQ(VideoInfo::friendlyTransfer("SomethingElse"), "SomethingElse");
    EXPECT_EQ(VideoInfo::friendlyPrimaries(ColorPrimaries::kP3D65), "p3-d65");
    EXPECT_EQ(VideoInfo::friendlyPrimaries(ColorPrimaries::kSmpteC), "smpte-c");
    EXPECT_EQ(VideoInfo::friendlyPrimaries("Unheard_Of"), "Unheard_Of");
}

TEST(VideoInfoTest, ColourSummaryMarksEmptyFields) {
    VideoInfo info;
    EXPECT_EQ(info.colorSummary(), "primaries=? transfert=? plage=?");
    info.colorPrimaries = "bt709";
    info.colorRange = "limited";
    EXPECT_EQ(info.colorSummary(), "primaries=bt709 transfert=? plage=limited");
}

TEST(VideoInfoTest, DurationTimecode) {
    // Seconds round to the nearest whole: 3725.5 is 1 h 2 min 5.5 s and shows 06, while 59.4 stays
    // at 59. Hours do not wrap at 24.
    const std::pair<double, std::string> cases[] = {
        {3725.5, "01:02:06"}, {90000, "25:00:00"}, {0, "00:00:00"}, {59.4, "00:00:59"}};
    for (const auto& [seconds, text] : cases) {
        VideoInfo info;
        info.durationSeconds = seconds;
        EXPECT_EQ(info.durationTimecode(), text) << seconds;
    }
}

TEST(VideoInfoTest, ConstructorKeepsFieldsAndStartsWithEmptyColours) {
    const VideoInfo info("ProRes 422 HQ", "apch", 1920, 1080, 24.0f, 12.5, true, "01:00:00:00",
                         false);
    EXPECT_EQ(info.codecName, "ProRes 422 HQ");
    EXPECT_EQ(info.codecFourCC, "apch");
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_FLOAT_EQ(info.frameRate, 24.0f);
    EXPECT_DOUBLE_EQ(info.durationSeconds, 12.5);
    EXPECT_TRUE(info.isIntraFrame);
    EXPECT_EQ(info.startTimecode, "01:00:00:00");
    EXPECT_FALSE(info.isHDR);
    // The constructor takes no colour arguments, so each colour field stays empty until it is
    // assigned.
    EXPECT_EQ(info.colorSummary(), "primaries=? transfert=? plage=?");
    EXPECT_EQ(info.colorTransfer, "");
    EXPECT_EQ(VideoInfo::displayColorSpaceName(), "sRGB");
}

}  // namespace
}  // namespace qv
