// The reel import alerts' texts: every alert with its button, the typographic quotation marks
// around file names kept as they are, the rates with two decimals (three in the card's log
// line), the card's name or "your card", and the session labels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/reels/ReelAlertTexts.h"

namespace qv::ui {
namespace {

namespace T = ReelAlertTexts;

// The path carries a folder, accented capitals and straight quotes inside the file name. The
// expected texts therefore show that the folder is dropped and that the inner quotes stay straight
// while curly ones go around the whole name.
const QString kPath = QStringLiteral("/Volumes/Edit/R1 \u00C9T\u00C9 \"final\".mov");
const QString kQuoted = QStringLiteral("\u201CR1 \u00C9T\u00C9 \"final\".mov\u201D");

// Rate comes first and the size has defaults, so a case names just what its text depends on. The
// codec name and the default 1920x1080 reappear in the card's log line.
VideoInfo info(float rate, int64_t width = 1920, int64_t height = 1080) {
    return VideoInfo("ProRes 422 HQ", "apch", width, height, rate, 60.0, true, std::nullopt, false);
}

TEST(ReelAlertTextsTest, EveryAlertHasItsTitleMessageAndButton) {
    const std::vector<std::pair<ReelAlertText, ReelAlertText>> cases = {
        {T::unsupportedFile(kPath),
         {"Can't import " + kQuoted, "This file isn't a video Quorvelle Pro can read.", "OK"}},
        {T::unsupportedFile(kPath, "It has no picture."),
         {"Can't import " + kQuoted,
          "This file isn't a video Quorvelle Pro can read. It has no picture.", "OK"}},
        {T::overlapFailure(kPath),
         {kQuoted + " overlaps another reel",
          "Reels can't overlap on the timeline. Pick a different start timecode.", "OK"}},
        {T::formatMismatchWarning(kPath, info(25, 1280, 720)),
         {kQuoted + " has a different resolution",
          "This reel is 1280\u00D7720, different from the first reel loaded. The card output "
          "stays locked to the first reel's resolution for the whole session, so this one will "
          "be stretched to fit rather than shown at its native aspect ratio.",
          "OK"}},
        {T::reelVersionOverLearned("R1 v1.mov"),
         {"New version imported",
          "This reel replaces \u201CR1 v1.mov\u201D. If its cut is different from the one you "
          "learned, the waveform may no longer match the picture. Re-learn only if you see it "
          "drift.",
          "Got it"}},
        {T::compositorUnavailable(),
         {"OpenGL is unavailable",
          "Quorvelle Pro couldn't create its GPU compositor on this computer.", "OK"}},
    };
    for (const auto& [built, expected] : cases) {
        // The checks below are shared by the cases, so the trace adds the expected title to a
        // failure to show which alert it came from.
        SCOPED_TRACE(expected.title.toStdString());
        EXPECT_EQ(built.title, expected.title);
        EXPECT_EQ(built.message, expected.message);
        EXPECT_EQ(built.okLabel, expected.okLabel);
    }
    EXPECT_EQ(T::hdrWarning(kPath).title, kQuoted + " is HDR");
    // Just the opening of the HDR message is pinned, so the rest can be reworded without touching
    // this test.
    EXPECT_TRUE(T::hdrWarning(kPath).message.startsWith("Quorvelle Pro works in SDR: "));
    EXPECT_EQ(T::hdrWarning(kPath).okLabel, "OK");
}

TEST(ReelAlertTextsTest, TheSessionAlertUsesBothLabelsAndTheReelsTwice) {
    // The first convention is the session's and the second the reel's: 30 with both flags set
    // reads "29.97 fps DF", and 25 with neither reads "25 fps".
    const ReelAlertText text = T::sessionFrameRateBlocked(kPath, TimecodeConvention{30, true, true},
                                                          TimecodeConvention{25, false, false});
    EXPECT_EQ(text.title, "Framerate mismatch");
    // The reel's label comes back as the rate to set in the DAW, so swapping the two arguments
    // would fail here in three places.
    EXPECT_EQ(text.message, "The session in your DAW runs at 29.97 fps DF, but " + kQuoted +
                                " is 25 fps. Set the session in your DAW to 25 fps and import the "
                                "video again.");
    EXPECT_EQ(text.okLabel, "OK");
}

TEST(ReelAlertTextsTest, TheRateMismatchShowsTwoDecimals) {
    // The reel's info comes before the reference's. 23.976 is rounded to 23.98, and 25 keeps its
    // zeros as 25.00.
    const ReelAlertText text = T::frameRateMismatchBlocked(kPath, info(23.976f), info(25));
    EXPECT_EQ(text.title, kQuoted + " can't be added: framerate mismatch");
    EXPECT_TRUE(text.message.startsWith(
        "This reel is 23.98 fps, but the session is locked to 25.00 fps (set by the first reel "
        "loaded)."));
    EXPECT_TRUE(text.message.endsWith("Conform it to 25.00 fps before importing it."));
}

TEST(ReelAlertTextsTest, TheCardWarningNamesTheCardOrYourCard) {
    const ReelAlertText named = T::cardFrameRateWarning(kPath, info(25), "DeckLink Duo 2");
    EXPECT_EQ(named.title, kQuoted + " won't play out to DeckLink Duo 2");
    // The card texts write "25.00fps" without a space, unlike the rate mismatch alert with its
    // "25.00 fps".
    EXPECT_TRUE(named.message.startsWith(
        "This reel runs at 25.00fps, a rate DeckLink Duo 2 can't accept from Quorvelle's video "
        "output."));
    EXPECT_TRUE(named.message.contains("Only the card output stays dark.\n\nTo get picture"));

    // Without a device name, "your card" stands in for it in both the title and the message.
    const ReelAlertText unnamed = T::cardFrameRateWarning(kPath, info(23.976f), std::nullopt);
    EXPECT_EQ(unnamed.title, kQuoted + " won't play out to your card");
    EXPECT_TRUE(unnamed.message.startsWith("This reel runs at 23.98fps, a rate your card can't"));
}

TEST(ReelAlertTextsTest, TheCardLogLineHasThreeDecimalsAPlainXAndADash) {
    // The third decimal keeps 23.976 exact where the alerts round it to 23.98. The same "your
    // card" fallback goes into the French line unchanged.
    EXPECT_EQ(T::cardFrameRateLogLine(info(23.976f), std::nullopt),
              "CARTE refus (cadence) : ProRes 422 HQ 23.976fps 1920x1080 \u2014 canOutput=false "
              "pour your card, la sortie carte restera noire pour cette bobine");
    // A whole rate is padded as well: 48 becomes 48.000.
    EXPECT_EQ(T::cardFrameRateLogLine(info(48, 3840, 2160), std::string("DeckLink 8K Pro")),
              "CARTE refus (cadence) : ProRes 422 HQ 48.000fps 3840x2160 \u2014 canOutput=false "
              "pour DeckLink 8K Pro, la sortie carte restera noire pour cette bobine");
}

}  // namespace
}  // namespace qv::ui
