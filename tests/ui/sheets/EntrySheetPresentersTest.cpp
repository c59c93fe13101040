// The two entry sheets without a scene: the start-timecode sheet's validation and answers, and the
// video output offset sheet's number reading (also under a comma-decimal locale), clamping,
// initial texts and answers.

#include <gtest/gtest.h>

#include <QString>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/sheets/TimecodeEntryPresenter.h"
#include "app/ui/sheets/VideoOutputOffsetEntryPresenter.h"

namespace qv::ui {
namespace {

// Plays the user's part on each sheet: set a text, press a button, then look at what the
// completion callback received and whether the error line shows. The callbacks append to a vector,
// so its size tells how often a sheet answered, and an empty optional in it means the sheet was
// left without a value. A refused submit adds nothing and keeps the sheet open for another try.
// The offset table is a shared helper, so that the same cases run under two locales.
struct TimecodeAnswers {
    std::vector<std::optional<QString>> answers;
    TimecodeEntryPresenter::Completion completion() {
        // Captures this object by pointer, so the log must outlive the sheet. The tests declare
        // the log first for that reason.
        return [this](std::optional<QString> text) { answers.push_back(std::move(text)); };
    }
};

TEST(TimecodeEntryPresenter, AcceptsWhatTheParserAcceptsAtTheSheetsQuanta) {
    struct Case {
        const char* text;
        int64_t quanta;
        bool accepted;
    };
    // The frame field must be below the quanta: at 25, frame 24 passes and frame 25 does not. A
    // single frame digit is enough, but the field may not be left out. The last case shows that a
    // semicolon is accepted even though the sheet's default text has none.
    const Case cases[] = {
        {"01:00:00:24", 25, true},   {"01:00:00:25", 25, false}, {"12:34:56:7", 25, true},
        {"12:34:56", 25, false},     {"12:34", 25, false},       {"", 25, false},
        {"00:59:59:29", 30, true},   {"00:60:00:00", 30, false}, {"00:00:60:00", 30, false},
        {"01:00:00;29", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.quanta));
        TimecodeAnswers log;
        // A new sheet for each case, because the error flag outlasts later edits and would carry
        // over from a refused text.
        TimecodeEntryPresenter sheet(QStringLiteral("00:00:00:00"), c.quanta, log.completion());
        sheet.setText(QString::fromUtf8(c.text));
        sheet.primary();
        if (c.accepted) {
            // Fatal, since the next line reads the first element.
            ASSERT_EQ(log.answers.size(), 1u);
            EXPECT_EQ(log.answers[0], QString::fromUtf8(c.text));  // the text, not the seconds
            EXPECT_FALSE(sheet.showInvalid());
        } else {
            EXPECT_TRUE(log.answers.empty());
            EXPECT_TRUE(sheet.showInvalid());
            EXPECT_FALSE(sheet.exited());
        }
    }
}

TEST(TimecodeEntryPresenter, DropFrameExactlyWhenTheDefaultHoldsASemicolon) {
    TimecodeAnswers log;
    EXPECT_TRUE(TimecodeEntryPresenter(QStringLiteral("01:00:00;00"), 30, log.completion()).dropFrame());
    EXPECT_FALSE(TimecodeEntryPresenter(QStringLiteral("01:00:00:00"), 30, log.completion()).dropFrame());
    // A new sheet starts with the default as its text and without an error, as nothing is checked
    // before a submit.
    TimecodeEntryPresenter sheet(QStringLiteral("01:00:00:00"), 25, log.completion());
    EXPECT_EQ(sheet.text(), QStringLiteral("01:00:00:00"));
    EXPECT_FALSE(sheet.showInvalid());
}

TEST(TimecodeEntryPresenter, TheMessageStaysAfterAnEditUntilAValidSubmit) {
    TimecodeAnswers log;
    TimecodeEntryPresenter sheet(QStringLiteral("01:00:00:00"), 25, log.completion());
    // Frame 99 is out of range at 25 quanta, while 09 below is fine. Replacing the text does not
    // check it again; only primary() does.
    sheet.setText(QStringLiteral("01:00:00:99"));
    sheet.primary();
    ASSERT_TRUE(sheet.showInvalid());
    sheet.setText(QStringLiteral("01:00:00:09"));
    EXPECT_TRUE(sheet.showInvalid());
    sheet.primary();
    ASSERT_EQ(log.answers.size(), 1u);
    EXPECT_EQ(log.answers[0], QStringLiteral("01:00:00:09"));
}

TEST(TimecodeEntryPresenter, EveryExitAnswersExactlyOnce) {
    enum class Way { ok, okAfterRefusal, cancel, closeIcon, cancelWhileInvalid };
    for (Way way : {Way::ok, Way::okAfterRefusal, Way::cancel, Way::closeIcon,
                    Way::cancelWhileInvalid}) {
        SCOPED_TRACE(static_cast<int>(way));
        TimecodeAnswers log;
        TimecodeEntryPresenter sheet(QStringLiteral("01:00:00:00"), 25, log.completion());
        // Stays empty for the three ways that cancel, which are expected to answer once with no
        // value. A cancelled sheet thus differs from one that has not answered at all.
        std::optional<QString> expected;
        switch (way) {
        case Way::ok:
            sheet.primary();
            expected = QStringLiteral("01:00:00:00");
            break;
        // The refusal is not an exit: "1" brings no answer, so the log must hold just the later
        // timecode.
        case Way::okAfterRefusal:
            sheet.setText(QStringLiteral("1"));
            sheet.primary();
            sheet.setText(QStringLiteral("10:00:00:00"));
            sheet.primary();
            expected = QStringLiteral("10:00:00:00");
            break;
        case Way::cancel:
            sheet.secondary();
            break;
        case Way::closeIcon:
            sheet.cancel();
            break;
        case Way::cancelWhileInvalid:
            sheet.setText(QStringLiteral("ab"));
            sheet.primary();
            sheet.cancel();
            break;
        }
        // Later exits (a second click, Escape while the sheet closes) answer nothing more.
        sheet.primary();
        sheet.cancel();
        sheet.secondary();
        ASSERT_EQ(log.answers.size(), 1u);
        EXPECT_EQ(log.answers[0], expected);
    }
}

// The number reading of the offset fields: nothing for a refused text, else the clamped value.
void expectOffsetTable() {
    struct Case {
        const char16_t* text;
        std::optional<double> value;
    };
    // Spaces, tabs, the no-break space and the ideographic space are trimmed at the ends, but a
    // line break there refuses the text. Numbers out of range are clamped, not refused: -80 gives
    // -50, and 1e999 overflows to infinity and gives 500. NaN ends at the lower bound. Hexadecimal
    // is read, so 0x1A is 26, while a digit from another script, as in the last case, is refused.
    const Case cases[] = {
        {u" 40 ", 40},           {u"\t40\t", 40},         {u"\u00A040\u3000", 40},
        {u"", std::nullopt},     {u"   ", std::nullopt},  {u"12,5", std::nullopt},
        {u"12ms", std::nullopt}, {u"abc", std::nullopt}, {u"-80", -50},
        {u"900", 500},           {u"+20", 20},           {u"20.", 20},
        {u".5", 0.5},            {u"1e2", 100},          {u"12.5", 12.5},
        {u"nan", -50},           {u"NAN(123)", -50},     {u"inf", 500},
        {u"Infinity", 500},      {u"-inf", -50},         {u"0x1A", 26},
        {u"1e999", 500},         {u"-1e999", -50},       {u"1e-999", 0},
        {u"\n12", std::nullopt}, {u"12\n", std::nullopt}, {u"\r12", std::nullopt},
        {u"12 5", std::nullopt}, {u"-0", 0},             {u"1\u0660", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const std::optional<double> got = VideoOutputOffsetEntryPresenter::entryValue(text);
        // Checked first so that neither optional is read while empty. A fatal failure returns from
        // this helper only, so a caller still reaches the code after its call.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            // Treats -0 and 0 as equal, so the case "-0" says nothing about the sign of the
            // result.
            EXPECT_DOUBLE_EQ(*got, *c.value);
        }
    }
}

TEST(VideoOutputOffsetEntryPresenter, ReadsNumbersAsTheCLocaleDoesAndClamps) {
    expectOffsetTable();
}

TEST(VideoOutputOffsetEntryPresenter, ReadsNumbersTheSameUnderACommaDecimalLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the returned pointer belongs to the C library, and the next setlocale call
    // may overwrite its text.
    const std::string saved = previous ? previous : "C";
    // French writes the decimal comma, so a reader that followed the locale would accept "12,5"
    // and stop at the point in "12.5". The table expects the opposite of both.
    ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr)
        << "the fr_FR.UTF-8 locale is missing: scripts/setup --tests generates it";
    expectOffsetTable();
    // The locale belongs to the whole process; left in place, it would affect the tests that run
    // later.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(VideoOutputOffsetEntryPresenter, InitialTextsAreTruncatedTowardZero) {
    const std::pair<double, const char*> cases[] = {
        {12.7, "12"}, {-3.9, "-3"}, {0, "0"}, {-0.5, "0"}, {-0.0, "0"}, {500, "500"}, {-50, "-50"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VideoOutputOffsetEntryPresenter::initialText(value), QString::fromUtf8(text))
            << value;
    // The constructor shortens both values in the same way. The completion may be left empty here
    // because the sheet is not submitted or cancelled.
    VideoOutputOffsetEntryPresenter sheet(12.7, -3.9, QStringLiteral("Card"), {});
    EXPECT_EQ(sheet.previewText(), QStringLiteral("12"));
    EXPECT_EQ(sheet.cardText(), QStringLiteral("-3"));
}

TEST(VideoOutputOffsetEntryPresenter, TextsOfTheBounds) {
    VideoOutputOffsetEntryPresenter sheet(0, 0, QStringLiteral("DeckLink Mini Monitor 4K"), {});
    EXPECT_EQ(sheet.explanation(),
              QStringLiteral("Compensates the latency of Quorvelle Pro's video output if needed, "
                             "from -50 to 500 ms. Something you set once for your setup."));
    // The bounds in both texts are the ones the clamping uses. As numbers outside them are
    // clamped, this message answers texts that are not numbers.
    EXPECT_EQ(sheet.invalidMessage(), QStringLiteral("Enter numbers between -50 and 500."));
    EXPECT_EQ(sheet.cardCaption(), QStringLiteral("DeckLink Mini Monitor 4K"));
    EXPECT_EQ(sheet.previewCaption(), QStringLiteral("Quorvelle Pro's Preview"));
}

TEST(VideoOutputOffsetEntryPresenter, SubmitReportsBothValuesOrShowsTheErrorLine) {
    struct Case {
        const char* preview;
        const char* card;
        std::optional<VideoOutputOffsets> reported;
    };
    // A fraction survives the submit, unlike in the initial texts: "12.5" reports 12.5, while
    // "900" is reported as 500. One unreadable field is enough to hold back both values.
    const Case cases[] = {
        {"12", "-3", VideoOutputOffsets{12, -3}},
        {"12.5", "900", VideoOutputOffsets{12.5, 500}},
        {"x", "12", std::nullopt},
        {"12", "x", std::nullopt},
        {"x", "y", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preview) + " / " + c.card);
        std::vector<std::optional<VideoOutputOffsets>> log;
        VideoOutputOffsetEntryPresenter sheet(
            0, 0, QStringLiteral("Card"),
            [&](std::optional<VideoOutputOffsets> offsets) { log.push_back(offsets); });
        sheet.setPreviewText(QString::fromUtf8(c.preview));
        sheet.setCardText(QString::fromUtf8(c.card));
        sheet.primary();
        if (c.reported) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], c.reported);
            EXPECT_FALSE(sheet.showInvalid());
        } else {
            EXPECT_TRUE(log.empty());
            EXPECT_TRUE(sheet.showInvalid());
            // Corrected, the error line stays; the next submit reports.
            sheet.setPreviewText(QStringLiteral("1"));
            sheet.setCardText(QStringLiteral("2"));
            sheet.primary();
            // Unlike the answer, the flag is not renewed by a good submit: it still tells of the
            // earlier refusal.
            EXPECT_TRUE(sheet.showInvalid());
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0], (VideoOutputOffsets{1, 2}));
        }
    }
}

TEST(VideoOutputOffsetEntryPresenter, CancelAnswersNothingEvenWhileATextIsInvalid) {
    // The secondary button and the close icon must give the same answer, so both run through the
    // same steps.
    for (bool closeIcon : {false, true}) {
        std::vector<std::optional<VideoOutputOffsets>> log;
        VideoOutputOffsetEntryPresenter sheet(
            10, 20, QStringLiteral("Card"),
            [&](std::optional<VideoOutputOffsets> offsets) { log.push_back(offsets); });
        sheet.setCardText(QStringLiteral("12ms"));
        // Refused because of "12ms", so it adds no entry; the single one counted below comes from
        // the cancel.
        sheet.primary();
        closeIcon ? sheet.cancel() : sheet.secondary();
        sheet.primary();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], std::nullopt);
    }
}

}  // namespace
}  // namespace qv::ui
