// The source card's presenter tables without a scene graph: the empty state, one loaded reel,
// the switch at two reels and back, the offline card, folds kept by reel id, the learn hint and
// the learn buttons' disabled state, the characteristic rows' texts and the buttons' calls.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QSignalSpy>

#include "app/ui/console/ReelDetailRows.h"
#include "app/ui/console/SourceCardController.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/FFmpegDecoder.h"
#include "tests/fakes/RecordingReelFlows.h"
#include "tests/support/Fixtures.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using Model = WaveformViewModel;
using Reason = Model::UnresolvedReel::Reason;

// Builds a SourceCardController over a console model, the shared console state and a fake that
// records flow calls, then reads back what a view would show. Data goes one way: a test changes
// the model or the shared state, and the controller's properties and row tables follow. Button
// calls go the other way and end as strings in flows.calls, or as a change in the model or the
// shared state. Reels are made up from names and numbers here; one test opens fixture movies, to
// see what the decoder reports.
VideoInfo movie(float rate = 25, double duration = 10, bool intra = false, int64_t width = 1920,
                int64_t height = 1080) {
    return VideoInfo(intra ? "ProRes 422" : "H.264", "avc1", width, height, rate, duration, intra,
                     std::nullopt, false);
}

// A new random id is drawn on each call, even for the same name. A test that checks folds or
// recorded calls has to keep the Reel it made and place that same one again.
Reel reel(const std::string& name, double start, VideoInfo info = movie()) {
    return Reel{Uuid::random(), "/media/" + name, name, start, std::move(info)};
}

// The controller's toggleFold, removeReel, editStart and learnReel take the reel's id as text, and
// the rows hand it out in the same form.
QString idText(const Reel& r) { return QString::fromStdString(r.id.text()); }

class SourceCardControllerTest : public test::ConsoleFixture {
protected:
    // Declared before source, which was given it by reference, so it outlives the controller.
    test::RecordingReelFlows flows;
    std::unique_ptr<SourceCardController> source;

    // The controller is built from *model and *shared, so the console has to be built first.
    void SetUp() override {
        buildConsole();
        source = std::make_unique<SourceCardController>(*model, *shared, flows);
    }
    // Source goes first, while the model and shared state it was built on are still there.
    void TearDown() override {
        source.reset();
        controller.reset();
    }
    // The reels placed, the last one described as loaded, as the import leaves them.
    void place(const std::vector<Reel>& reels) {
        model->setReels(reels);
        // back() on an empty vector is undefined, so an empty list stops here, and the loaded
        // name, info and start timecode keep their earlier values.
        if (reels.empty()) return;
        model->setLoadedVideoName(reels.back().name);
        model->setLoadedVideoInfo(reels.back().videoInfo);
        model->setMediaStartTC(std::string("00:00:00:00"));
    }
    // Reads a cell as a QML delegate does, by row and role, so the tests see what the model
    // publishes and not the controller's internals.
    QVariant cardData(int row, ReelCardsModel::Role role) const {
        return source->reelCards()->data(source->reelCards()->index(row), role);
    }
    QVariant offlineData(int row, OfflineReelsModel::Role role) const {
        return source->offlineReels()->data(source->offlineReels()->index(row), role);
    }
};

// Nothing is placed, so this is the state the controller has straight after construction.
TEST_F(SourceCardControllerTest, EmptyState) {
    EXPECT_FALSE(source->multiReel());
    EXPECT_EQ(source->loadLabel(), QString::fromUtf8("Load video(s)\u2026"));
    EXPECT_FALSE(source->showDivider());
    EXPECT_EQ(source->loadedName(), QStringLiteral("No source"));
    EXPECT_FALSE(source->showRemoveFirst());
    EXPECT_FALSE(source->showDetails());
    EXPECT_FALSE(source->showOffline());
    EXPECT_EQ(source->reelCards()->rowCount(), 0);
}

TEST_F(SourceCardControllerTest, OneLoadedReelThenTheSwitchAtTwoAndBack) {
    // 90 seconds at 25 fps, which the duration text below shows as 00:01:30:00.
    const Reel a = reel("a.mov", 0, movie(25, 90));
    place({a});
    EXPECT_FALSE(source->multiReel());
    EXPECT_TRUE(source->showDivider());
    EXPECT_EQ(source->loadedName(), QStringLiteral("a.mov"));
    EXPECT_TRUE(source->showRemoveFirst());
    EXPECT_TRUE(source->showDetails());
    EXPECT_EQ(source->singleDetails().value("startText"), QStringLiteral("00:00:00:00"));
    EXPECT_EQ(source->singleDetails().value("duration"), QStringLiteral("00:01:30:00"));
    // Without a media start timecode the row keeps its place and shows dashes, not a zero that
    // could be taken for a real start.
    model->setMediaStartTC(std::nullopt);
    EXPECT_EQ(source->singleDetails().value("startText"), QStringLiteral("--:--:--:--"));

    const Reel b = reel("b.mov", 100);
    place({a, b});
    EXPECT_TRUE(source->multiReel());
    ASSERT_EQ(source->reelCards()->rowCount(), 2);
    EXPECT_EQ(cardData(0, ReelCardsModel::NameRole), QStringLiteral("a.mov"));
    EXPECT_EQ(cardData(1, ReelCardsModel::NameRole), QStringLiteral("b.mov"));
    EXPECT_EQ(cardData(0, ReelCardsModel::ChevronRole), QStringLiteral("chevron.down"));
    EXPECT_EQ(cardData(0, ReelCardsModel::FoldHintRole),
              QStringLiteral("Show all characteristics"));
    // Each row's buttons are named by their reel for screen readers, apart from the other row's.
    for (auto role : {ReelCardsModel::FoldNameRole, ReelCardsModel::LearnNameRole,
                      ReelCardsModel::RemoveNameRole}) {
        const QString first = cardData(0, role).toString(), second = cardData(1, role).toString();
        EXPECT_TRUE(first.startsWith(QStringLiteral("a.mov: "))) << first.toStdString();
        EXPECT_TRUE(second.startsWith(QStringLiteral("b.mov: "))) << second.toStdString();
        // The prefix "a.mov: " is 7 characters long, so a longer text proves that a label follows
        // the reel's name.
        EXPECT_GT(first.size(), 7);
    }
    EXPECT_EQ(cardData(1, ReelCardsModel::RemoveNameRole),
              QStringLiteral("b.mov: Remove this video"));
    EXPECT_EQ(source->addReelLabel(), QString::fromUtf8("Add reel\u2026"));

    // Just the reels change: the loaded name and info still describe b.mov. The switch back
    // therefore depends on the number of reels, not on what was loaded last.
    model->setReels({a});
    EXPECT_FALSE(source->multiReel()) << "back to the single card";
}

TEST_F(SourceCardControllerTest, TheSingleCardsButtonsReachTheFlows) {
    const Reel a = reel("a.mov", 0);
    place({a});
    source->removeFirstReel();
    source->editFocusedStart();  // no focused reel: nothing
    shared->setFocusedReelId(a.id);
    source->editFocusedStart();
    source->loadVideo();
    // The whole list is compared, so a call recorded by the unfocused editFocusedStart would show
    // up as an extra entry.
    EXPECT_EQ(flows.calls,
              (std::vector<std::string>{"removeReelFlow " + a.id.text(),
                                        "repositionReelFlow " + a.id.text(), "loadVideo"}));
}

TEST_F(SourceCardControllerTest, FoldsAreKeptByReelIdThroughAddsAndRemovals) {
    // Stays attached for the whole test and aborts it if the model's signals and its rows
    // disagree, for example when a row count changes without an insert or remove signal.
    QAbstractItemModelTester tester(source->reelCards(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Reel a = reel("a.mov", 0), b = reel("b.mov", 20), c = reel("c.mov", 40);
    place({a, c});
    source->toggleFold(idText(c));
    // The fold state lives in the shared state as a set of ids, not in the rows. That is what lets
    // it survive rows being added, removed and moved.
    EXPECT_EQ(shared->expandedReelIds(), std::set<Uuid>{c.id});
    EXPECT_EQ(cardData(1, ReelCardsModel::ExpandedRole), true);
    EXPECT_EQ(cardData(1, ReelCardsModel::ChevronRole), QStringLiteral("chevron.up"));
    EXPECT_EQ(cardData(1, ReelCardsModel::FoldHintRole),
              QStringLiteral("Hide all characteristics"));

    // A reel added before it: the card moves down one row and stays unfolded; the rows are
    // inserted, not remade.
    QSignalSpy inserted(source->reelCards(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(source->reelCards(), &QAbstractItemModel::modelReset);
    place({a, b, c});
    // place() calls four setters, yet one insertion is expected: the updates that bring no new
    // reel must not insert rows again. A model reset would make a view rebuild its delegates.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(cardData(2, ReelCardsModel::ReelIdRole), idText(c));
    EXPECT_EQ(cardData(2, ReelCardsModel::ExpandedRole), true);
    EXPECT_EQ(cardData(1, ReelCardsModel::ExpandedRole), false);

    // The first one removed, then c moved before b.
    place({b, c});
    EXPECT_EQ(cardData(1, ReelCardsModel::ExpandedRole), true);
    // Moved before b: the card follows its id.
    Reel movedC = c;
    movedC.startSeconds = 5;
    place({movedC, b});
    EXPECT_EQ(cardData(0, ReelCardsModel::ReelIdRole), idText(c));
    EXPECT_EQ(cardData(0, ReelCardsModel::ExpandedRole), true);

    source->toggleFold(idText(c));
    EXPECT_TRUE(shared->expandedReelIds().empty()) << "a second click folds it";
}

TEST_F(SourceCardControllerTest, AReelCardsButtonsReachTheFlowsAndTheLearn) {
    const Reel a = reel("a.mov", 0), b = reel("b.mov", 20);
    place({a, b});
    source->removeReel(idText(b));
    source->editStart(idText(a));
    // Text that does not parse as an id is ignored; the two-entry list below would otherwise have
    // a third.
    source->removeReel(QStringLiteral("not an id"));
    EXPECT_EQ(flows.calls, (std::vector<std::string>{"removeReelFlow " + b.id.text(),
                                                     "repositionReelFlow " + a.id.text()}));
}

// The hint changes to "Re-learn" once at least half of the reel's duration has samples. At 100
// samples a second, 500 samples are 5 of 10 seconds and count as half, while 499 give 4.99 and do
// not. A duration of 0 has no meaningful half and keeps the first-time wording.
TEST_F(SourceCardControllerTest, LearnHintAtHalfAndJustUnder) {
    struct Case {
        const char* name;
        double learnedSeconds;  // from the reel's start (100 samples a second)
        double duration;
        const char* hint;
    };
    const Case cases[] = {
        {"exactly half", 5.0, 10, "Re-learn this reel's waveform"},
        {"just under half", 4.99, 10, "Learn this reel's waveform"},
        {"zero-length reel", 5.0, 0, "Learn this reel's waveform"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the samples of the previous case, so that its longer coverage cannot decide this
        // one.
        model->handleWaveformCleared();
        // Rounding guards the count: a product such as 4.99 * 100 may fall just under 499 in
        // binary, and a plain cast would then lose a sample.
        model->loadPluginCache(
            std::vector<float>(size_t(std::lround(c.learnedSeconds * 100)), 0.5f), 100.0, 20, 1);
        // The second reel starts at 20 seconds, the same 20 that is given with the samples, so
        // they cover it from its beginning.
        place({reel("a.mov", 0), reel("b.mov", 20, movie(25, c.duration))});
        EXPECT_EQ(cardData(1, ReelCardsModel::LearnHintRole), QString::fromLatin1(c.hint));
    }
}

// Two separate states disable the buttons, a learn being prepared and a learn running. They are
// set one after the other, with the first cleared in between, so that neither hides a missing
// check for the other.
TEST_F(SourceCardControllerTest, LearnButtonsAreDisabledWhileALearnStartsOrRuns) {
    const Reel a = reel("a.mov", 0), b = reel("b.mov", 20);
    place({a, b});
    // Made after the reels are placed, so it counts the notifications of the learn state and not
    // those of the placement.
    QSignalSpy changed(source.get(), &SourceCardController::changed);
    EXPECT_TRUE(source->learnEnabled());

    WaveformViewModelTestAccess::setLearnStarting(*model, true);
    EXPECT_FALSE(source->learnEnabled()) << "a second click while it prepares would bounce twice";
    EXPECT_GE(changed.count(), 1);
    WaveformViewModelTestAccess::setLearnStarting(*model, false);
    // The running learn belongs to reel a, yet the buttons are disabled for the whole card, b's
    // included.
    WaveformViewModelTestAccess::setBatchLearn(*model, Model::BatchLearn{a.id, 1, 1});
    EXPECT_FALSE(source->learnEnabled());
    // A click that reaches a disabled button does not start a learn.
    source->learnReel(idText(b));
    // The flag was cleared above, so a learn that began here would show as true.
    EXPECT_FALSE(model->learnStarting());
    WaveformViewModelTestAccess::setBatchLearn(*model, std::nullopt);
    EXPECT_TRUE(source->learnEnabled());
}

TEST_F(SourceCardControllerTest, DetailRowTexts) {
    struct Case {
        float rate;
        const char* text;
    };
    // The rate has at most two decimals and loses its trailing zeros: 23.976 becomes 23.98, and
    // 24.0004 rounds to 24.00 and reads 24.
    const Case rates[] = {
        {25, "25 fps"}, {23.976f, "23.98 fps"}, {29.97f, "29.97 fps"}, {24.0004f, "24 fps"}};
    for (const Case& c : rates) {
        // The third argument stays 25 for all four rates, so the text has to come from the movie's
        // own rate and not from the timecode convention.
        EXPECT_EQ(reelDetailRows(movie(c.rate), {}, 25, false, false).value("frameRate"),
                  QString::fromLatin1(c.text));
    }
    // The start text is handed in ready made and passed through as it is, which "x" shows.
    const QVariantMap uhd = reelDetailRows(movie(25, 90, false, 3840, 2160), "x", 25, false, false);
    EXPECT_EQ(uhd.value("resolution"), QString::fromUtf8("3840 \u00D7 2160"));
    EXPECT_EQ(uhd.value("duration"), QStringLiteral("00:01:30:00"));
    EXPECT_EQ(uhd.value("startText"), QStringLiteral("x"));
    EXPECT_EQ(uhd.value("codec"), QStringLiteral("H.264"));

    const CodecBadge intra = codecBadge(true);
    EXPECT_EQ(intra.text, QStringLiteral("Optimal"));
    EXPECT_EQ(intra.textColor, ProTheme::green());
    // Compared exactly, so the expected colour is built from the same kind of float components as
    // the badge's.
    EXPECT_EQ(intra.background, QColor::fromRgbF(0.05f, 0.12f, 0.09f));
    EXPECT_TRUE(intra.tooltip.startsWith("Intra-frame codec"));
    const CodecBadge longGop = codecBadge(false);
    EXPECT_EQ(longGop.text, QStringLiteral("Not optimal"));
    EXPECT_EQ(longGop.textColor, ProTheme::orange());
    EXPECT_EQ(longGop.background, QColor::fromRgbF(0.16f, 0.09f, 0.0f));
    EXPECT_TRUE(longGop.tooltip.startsWith("Long-GOP codec"));
}

// The other tests choose the intra flag themselves. Here it comes from the decoder's info for a
// real file, so the test covers the path from stream to badge.
TEST_F(SourceCardControllerTest, TheBadgeFollowsWhatTheDecoderSaysOfTheCodec) {
    struct Case {
        const char* fixture;
        const char* badge;
    };
    const Case cases[] = {{"prores_25_tc.mov", "Optimal"}, {"h264_25.mp4", "Not optimal"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto decoder = FFmpegDecoder::open(test::fixturePath(c.fixture));
        // An assertion, because the value is used on the next line and must not be read from a
        // failed result.
        ASSERT_TRUE(decoder.ok()) << "made by the ctest fixture movies";
        const QVariantMap rows = reelDetailRows(decoder.value()->info(), {}, 25, false, false);
        EXPECT_EQ(rows.value("badgeText"), QString::fromLatin1(c.badge));
    }
}

TEST_F(SourceCardControllerTest, StartTextsCarryTheEditOriginAndTheConvention) {
    // The origin is added to each reel's start: 3600 + 0 seconds is 01:00:00:00, and the second
    // reel at 20 seconds is 01:00:20.
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    place({reel("a.mov", 0), reel("b.mov", 20)});
    EXPECT_EQ(cardData(0, ReelCardsModel::StartTextRole), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(cardData(0, ReelCardsModel::DetailsRole).toMap().value("startText"),
              QStringLiteral("01:00:00:00"));
    // No reel is placed again after this, so the rows have to follow the shared state by
    // themselves. The semicolon before the frames marks drop-frame timecode.
    shared->setTcQuanta(30);
    shared->setTcDropFrame(true);
    EXPECT_EQ(cardData(1, ReelCardsModel::StartTextRole), QStringLiteral("01:00:20;00"))
        << "redrawn with the console's convention";
}

TEST_F(SourceCardControllerTest, OfflineCard) {
    WaveformViewModelTestAccess::setEditOriginSeconds(*model, 3600);
    const Reel placed = reel("here.mov", 0);
    place({placed});
    // An entry gives the path, start, duration, reason and an optional detail. Five go in and four
    // come out, because the second has the path of a reel already placed. A detail is added after
    // the reason's own text, as in "media unreadable. Why it is."
    model->setUnresolvedReels({{"/gone/a.mov", 0, 5, Reason::missing, {}},
                               {placed.path, 5, 5, Reason::missing, {}},
                               {"/gone/b.mov", 50, 5, Reason::unreadable, {}},
                               {"/gone/c.mov", 60, 5, Reason::formatMismatch, {}},
                               {"/gone/d.mov", 70, 5, Reason::unreadable, "Why it is."}});
    EXPECT_TRUE(source->showOffline());
    EXPECT_EQ(source->offlineTitle(), QStringLiteral("4 reels offline"))
        << "a placed reel's path is not offline";
    ASSERT_EQ(source->offlineReels()->rowCount(), 4);
    EXPECT_EQ(offlineData(0, OfflineReelsModel::FileNameRole), QStringLiteral("a.mov"));
    EXPECT_EQ(offlineData(0, OfflineReelsModel::StartTextRole), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(offlineData(0, OfflineReelsModel::ReasonTextRole), QStringLiteral("media offline"));
    EXPECT_EQ(offlineData(1, OfflineReelsModel::ReasonTextRole),
              QStringLiteral("media unreadable"));
    EXPECT_EQ(offlineData(2, OfflineReelsModel::ReasonTextRole),
              QStringLiteral("framerate differs from the session"));
    EXPECT_EQ(offlineData(3, OfflineReelsModel::ReasonTextRole),
              QStringLiteral("media unreadable. Why it is."));

    // Three removals leave a.mov, which also brings the title to its singular form.
    source->removeOffline(QStringLiteral("/gone/b.mov"));
    source->removeOffline(QStringLiteral("/gone/c.mov"));
    source->removeOffline(QStringLiteral("/gone/d.mov"));
    EXPECT_EQ(source->offlineTitle(), QStringLiteral("1 reel offline"));
    source->relink();
    EXPECT_EQ(flows.calls, std::vector<std::string>{"relinkOfflineReels"});
    source->removeOffline(QStringLiteral("/gone/a.mov"));
    // The entry with the placed reel's path was not removed by this test, and it must not keep an
    // empty card on screen.
    EXPECT_FALSE(source->showOffline()) << "the card goes with its last row";
}

}  // namespace
}  // namespace qv::ui
