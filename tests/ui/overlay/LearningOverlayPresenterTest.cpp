// The learning overlay's texts, progress bar and tint from the learn state, the model followed,
// and the fact card driven by the rotation on virtual time.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "app/ui/kit/ProTheme.h"
#include "app/ui/overlay/FilmFactRotator.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"
#include "app/ui/overlay/OverlayTheme.h"
#include "tests/model/FollowFixture.h"
#include "tests/support/Units.h"

namespace qv::ui {
namespace {

using Presenter = LearningOverlayPresenter;
using Summary = WaveformViewModel::LearnSummary;
using Batch = WaveformViewModel::BatchLearn;
using qv::test::kMs;

// Drives the presenter without a model: states go in through setLearnState(), and the fact card
// moves by setLearningBodyShown() and the clock. No real time passes, so the end of a 350 ms fade
// is reached by advancing the clock by just that much.
class LearningOverlayPresenterTest : public ::testing::Test {
protected:
    // Declared before the objects built on them: the executor takes the clock, the presenter takes
    // the executor and the rotator. Members are destroyed in reverse order, so the presenter goes
    // while the others are still there.
    VirtualClock clock{0};
    ManualExecutor main{clock};
    // With a single fact in the list the rotation has nothing to choose between, so the caption
    // that comes up is known: "Reels".
    FilmFactRotator rotator{
        {{"A fact about reels and their leaders, long enough to hold.", "Reels", std::nullopt}},
        std::mt19937_64(0)};
    Presenter presenter{main, rotator};
};

// A summary wins over a batch, and a batch over the plug-in scan, which is the state with nothing
// set. So 12 of 12 laid over reel 2 of 4 reads "12 reels learned", and the reel name "R2" is not
// shown.
TEST_F(LearningOverlayPresenterTest, TitleAndSubtitle) {
    const Uuid reelId = Uuid::random();
    struct Case {
        const char* name;
        Presenter::LearnState state;
        const char* title;
        const char* subtitle;
    };
    // The counts choose a summary's title. Done equal to total is a finished learn, and the number
    // appears only above one: 1 of 1 and 0 of 0 both read "Waveform learned", 3 of 3 reads "3
    // reels learned". Done below total is a stopped learn, whose stock subtitle gives way to a
    // reason when there is one. A batch of one drops the counter but keeps the reel's name.
    const Case cases[] = {
        {"summary 1 of 1",
         {Summary{1, 1, "Bounced in 12 s"}, {}, {}, {}},
         "Waveform learned",
         "Bounced in 12 s"},
        {"summary 0 of 0", {Summary{0, 0, ""}, {}, {}, {}}, "Waveform learned", ""},
        {"summary 3 of 3 without reason", {Summary{3, 3, ""}, {}, {}, {}}, "3 reels learned", ""},
        {"summary 2 of 5 without reason",
         {Summary{2, 5, ""}, {}, {}, {}},
         "Stopped after 2 of 5 reels",
         "The remaining reels were not scanned"},
        {"summary 2 of 5 with reason",
         {Summary{2, 5, "Pro Tools quit"}, {}, {}, {}},
         "Stopped after 2 of 5 reels",
         "Pro Tools quit"},
        {"summary over a batch",
         {Summary{12, 12, ""}, Batch{reelId, 2, 4}, 0.5, "R2"},
         "12 reels learned",
         ""},
        {"reel 2 of 4",
         {{}, Batch{reelId, 2, 4}, 0.5, "R2 main titles"},
         "Learning reel 2/4",
         "R2 main titles"},
        {"reel 10 of 1000",
         {{}, Batch{reelId, 10, 1000}, {}, "R10"},
         "Learning reel 10/1000",
         "R10"},
        {"batch of one",
         {{}, Batch{reelId, 1, 1}, 0.2, "Only reel"},
         "Learning waveform",
         "Only reel"},
        {"batch reel not loaded", {{}, Batch{reelId, 1, 3}, {}, ""}, "Learning reel 1/3", ""},
        {"plug-in scan", {}, "Learning waveform", ""},
    };
    for (const Case& c : cases) {
        // One presenter goes through all the cases, so each state has to replace the one before it
        // completely; the empty state at the end must not keep the batch's reel name or counter.
        presenter.setLearnState(c.state);
        EXPECT_EQ(presenter.title().toStdString(), c.title) << c.name;
        EXPECT_EQ(presenter.subtitle().toStdString(), c.subtitle) << c.name;
        EXPECT_EQ(presenter.summaryShown(), c.state.summary.has_value()) << c.name;
    }
}

// The batch fill is (reel - 1 + fraction) / count of the 620 wide bar: reel 2 of 4 at 0.5 gives
// 1.5 / 4 * 620 = 232.5. A missing fraction counts as 0 and gives 155. The span reaches to the end
// of the current reel, 2 / 4 * 620 = 310; a batch of one has no span, and its width is then 0.
TEST_F(LearningOverlayPresenterTest, ProgressBarFormsWidthsAndTints) {
    const Uuid reelId = Uuid::random();
    const QColor accent = OverlayTheme::accent();
    struct Case {
        const char* name;
        Presenter::LearnState state;
        Presenter::BarForm form;
        qreal barWidth;
        qreal fill;
        bool span;
        qreal spanWidth;
        QColor fillColor;
        QColor tint;
    };
    // A summary has a 300 wide bar filled by done / total: 2 of 5 gives 120. For 0 of 0, where the
    // division has no answer, the fill is 0 and the tint still the green of a finished learn.
    // Orange goes with done below total, so 1 of 2 laid over a batch gives 150 in orange.
    const Case cases[] = {
        {"reel 2 of 4 half done",
         {{}, Batch{reelId, 2, 4}, 0.5, ""},
         Presenter::BarForm::batch,
         620,
         232.5,
         true,
         310,
         accent,
         accent},
        {"reel 2 of 4 without fraction",
         {{}, Batch{reelId, 2, 4}, {}, ""},
         Presenter::BarForm::batch,
         620,
         155,
         true,
         310,
         accent,
         accent},
        {"reel 4 of 4 done",
         {{}, Batch{reelId, 4, 4}, 1.0, ""},
         Presenter::BarForm::batch,
         620,
         620,
         true,
         620,
         accent,
         accent},
        {"batch of one starting",
         {{}, Batch{reelId, 1, 1}, 0.0, ""},
         Presenter::BarForm::batch,
         620,
         0,
         false,
         0,
         accent,
         accent},
        {"batch of one done",
         {{}, Batch{reelId, 1, 1}, 1.0, ""},
         Presenter::BarForm::batch,
         620,
         620,
         false,
         0,
         accent,
         accent},
        {"plug-in scan", {}, Presenter::BarForm::indeterminate, 620, 0, false, 0, accent, accent},
        {"summary 2 of 5",
         {Summary{2, 5, ""}, {}, {}, {}},
         Presenter::BarForm::summary,
         300,
         120,
         false,
         0,
         OverlayTheme::orange(),
         OverlayTheme::orange()},
        {"summary 3 of 3",
         {Summary{3, 3, ""}, {}, {}, {}},
         Presenter::BarForm::summary,
         300,
         300,
         false,
         0,
         OverlayTheme::green(),
         OverlayTheme::green()},
        {"summary 0 of 0",
         {Summary{0, 0, ""}, {}, {}, {}},
         Presenter::BarForm::summary,
         300,
         0,
         false,
         0,
         OverlayTheme::green(),
         OverlayTheme::green()},
        {"summary over a batch",
         {Summary{1, 2, ""}, Batch{reelId, 2, 2}, 0.3, ""},
         Presenter::BarForm::summary,
         300,
         150,
         false,
         0,
         OverlayTheme::orange(),
         OverlayTheme::orange()},
    };
    for (const Case& c : cases) {
        presenter.setLearnState(c.state);
        EXPECT_EQ(presenter.barForm(), c.form) << c.name;
        // Both flags follow from the form alone: the sweep belongs to the plug-in scan, the
        // animated fill to a batch, and a summary has neither.
        EXPECT_EQ(presenter.indeterminate(), c.form == Presenter::BarForm::indeterminate) << c.name;
        EXPECT_EQ(presenter.fillAnimated(), c.form == Presenter::BarForm::batch) << c.name;
        EXPECT_DOUBLE_EQ(presenter.barWidth(), c.barWidth) << c.name;
        EXPECT_DOUBLE_EQ(presenter.barHeight(), 5) << c.name;
        EXPECT_DOUBLE_EQ(presenter.fillWidth(), c.fill) << c.name;
        EXPECT_EQ(presenter.spanVisible(), c.span) << c.name;
        EXPECT_DOUBLE_EQ(presenter.spanWidth(), c.spanWidth) << c.name;
        EXPECT_EQ(presenter.fillColor(), c.fillColor) << c.name;
        EXPECT_EQ(presenter.summaryTint(), c.tint) << c.name;
    }
}

// These seven overlay colours must equal the application's; a shade changed in just one of the two
// themes fails here.
TEST_F(LearningOverlayPresenterTest, OverlayColoursRepeatTheApplicationPalette) {
    EXPECT_EQ(OverlayTheme::bg(), ProTheme::bg());
    EXPECT_EQ(OverlayTheme::textPrimary(), ProTheme::textPrimary());
    EXPECT_EQ(OverlayTheme::textSecondary(), ProTheme::textSecondary());
    EXPECT_EQ(OverlayTheme::accent(), ProTheme::accent());
    EXPECT_EQ(OverlayTheme::green(), ProTheme::green());
    EXPECT_EQ(OverlayTheme::orange(), ProTheme::orange());
    EXPECT_EQ(OverlayTheme::playheadRed(), ProTheme::playheadRed());
}

// The year follows in brackets as plain digits, so 12345 gets no group separator; without a year
// there are no brackets either.
TEST_F(LearningOverlayPresenterTest, CaptionIsTheSubjectWithTheYearWhenThereIsOne) {
    struct Case {
        FilmFact fact;
        const char* caption;
    };
    const Case cases[] = {
        {{"A text of words.", "Drop-frame timecode", std::nullopt}, "Drop-frame timecode"},
        {{"A text of words.", "Academy ratio", 1932}, "Academy ratio (1932)"},
        {{"A text of words.", "Far future", 12345}, "Far future (12345)"},
    };
    for (const Case& c : cases) {
        // A rotator holding just this case's fact settles which one comes up. The clock is shared
        // with the other cases and never goes back, so the 350 ms count from where the last case
        // left it.
        FilmFactRotator one({c.fact}, std::mt19937_64(0));
        Presenter shown(main, one);
        shown.setLearningBodyShown(true);
        clock.advance(350 * kMs);
        ASSERT_TRUE(shown.hasFact());
        EXPECT_EQ(shown.factText().toStdString(), c.fact.text);
        EXPECT_EQ(shown.factCaption().toStdString(), c.caption);
        // Ends this rotation before its presenter and rotator go out of scope, since the next case
        // advances the same clock.
        shown.setLearningBodyShown(false);
    }
}

// One turn of the card: showing the body starts a 350 ms fade-out, at its end the fact is put in,
// and a 450 ms fade-in begins. A view that animates whenever the opacity changes would run a fade
// with the previous length if the duration came second.
TEST_F(LearningOverlayPresenterTest, FactCardFadesOutSwapsAndFadesInWithDurationsFirst) {
    QSignalSpy fades(&presenter, &Presenter::factFadeChanged);
    QSignalSpy opacities(&presenter, &Presenter::factOpacityChanged);
    // The duration and the curve are in place whenever the opacity changes.
    std::vector<std::pair<int, qreal>> seen;
    // Both values are read inside the signal: a duration set after the opacity would be recorded
    // here with its old value.
    QObject::connect(&presenter, &Presenter::factOpacityChanged,
                     [&] { seen.emplace_back(presenter.factFadeMs(), presenter.factOpacity()); });
    EXPECT_FALSE(presenter.hasFact());
    EXPECT_EQ(presenter.factOpacity(), 0);

    presenter.setLearningBodyShown(true);
    // Runs what is due without moving time on, so the rotation is under way but the fact still
    // waits for the fade-out to end.
    clock.runDue();
    EXPECT_TRUE(presenter.rotationRunning());
    EXPECT_FALSE(presenter.hasFact());
    EXPECT_EQ(presenter.factFadeCurve(), ProTheme::easeOut());
    clock.advance(350 * kMs);
    EXPECT_TRUE(presenter.hasFact());
    EXPECT_EQ(presenter.factCaption(), "Reels");
    EXPECT_EQ(presenter.factFadeCurve(), ProTheme::easeIn());
    // The first entry is the fade-out of an empty card: the opacity was 0 already, and the signal
    // comes all the same.
    EXPECT_EQ(seen, (std::vector<std::pair<int, qreal>>{{350, 0.0}, {450, 1.0}}));
    EXPECT_EQ(fades.count(), 2);

    // Leaving the screen ends the rotation; the fact and its opacity stay.
    presenter.setLearningBodyShown(false);
    EXPECT_FALSE(presenter.rotationRunning());
    // A minute without rotation must bring no further fade, so the opacity signal still counts the
    // two from the start.
    clock.advance(60'000 * kMs);
    EXPECT_TRUE(presenter.hasFact());
    EXPECT_EQ(presenter.factOpacity(), 1.0);
    EXPECT_EQ(opacities.count(), 2);
}

class LearningOverlayPresenterModelTest : public test::ModelFixture {
protected:
    // Without facts; these tests look at the learn state only, and the rotator is there for the
    // presenter's constructor.
    FilmFactRotator rotator{{}, std::mt19937_64(0)};
    std::unique_ptr<Presenter> presenter;

    void SetUp() override {
        build();
        // Made after build(). As a member of the derived class the presenter is destroyed before
        // the members of the base fixture.
        presenter = std::make_unique<Presenter>(main, rotator);
    }
    Reel reel(const char* name) {
        Reel r;
        r.id = Uuid::random();
        r.name = name;
        return r;
    }
};

TEST_F(LearningOverlayPresenterModelTest, FollowsTheModelsLearnState) {
    const Reel r1 = reel("R1"), r2 = reel("R2 dupe"), r2b = reel("R2 second");
    Reel sameId = r2b;
    sameId.id = r2.id;  // a later reel with the batch's id: the first in the list is named
    model->setReels({r1, r2, sameId});
    WaveformViewModelTestAccess::setBatchLearn(*model, Batch{r2.id, 2, 4});
    // The state the model already holds is taken over at once: the title and the fill are right
    // before any further change.
    presenter->follow(*model);
    EXPECT_EQ(presenter->title(), "Learning reel 2/4");
    EXPECT_EQ(presenter->subtitle(), "R2 dupe");
    EXPECT_DOUBLE_EQ(presenter->fillWidth(), 155);

    // Made after follow(), so it counts only the five changes below: fraction, reel list, summary
    // set, summary cleared, batch cleared. Each gives one signal, with no run of the executor in
    // between.
    QSignalSpy changes(presenter.get(), &Presenter::learnStateChanged);
    WaveformViewModelTestAccess::setLearnReelFraction(*model, 0.5);
    EXPECT_DOUBLE_EQ(presenter->fillWidth(), 232.5);
    // The batch stays, but no reel in the list has its id any more, so there is no name to show.
    model->setReels({r1});
    EXPECT_EQ(presenter->subtitle(), "");
    WaveformViewModelTestAccess::setLearnSummary(*model, Summary{2, 5, ""});
    EXPECT_EQ(presenter->title(), "Stopped after 2 of 5 reels");
    EXPECT_TRUE(presenter->summaryShown());
    // The batch is still set beneath the summary, so both have to be cleared to come back to the
    // plug-in scan's title.
    WaveformViewModelTestAccess::setLearnSummary(*model, std::nullopt);
    WaveformViewModelTestAccess::setBatchLearn(*model, std::nullopt);
    EXPECT_EQ(presenter->title(), "Learning waveform");
    EXPECT_TRUE(presenter->indeterminate());
    EXPECT_EQ(changes.count(), 5);
}

}  // namespace
}  // namespace qv::ui
