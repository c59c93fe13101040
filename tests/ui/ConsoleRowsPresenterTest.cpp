// The presenters of the console's rows over the model on virtual time: the follow pill's
// table.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/ui/ProTheme.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "tests/ui/ConsoleFixture.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;

class ConsoleRowsPresenterTest : public test::ConsoleFixture {
protected:
    void SetUp() override { buildConsole(); }
};

TEST_F(ConsoleRowsPresenterTest, FollowPillTable) {
    struct Case {
        bool follow;
        bool lostBanner;
        FollowPillPresenter::Pill pill;
    };
    const Case cases[] = {
        {false, false, {"link.badge.plus", "Manual", ProTheme::orange()}},
        {false, true, {"link.badge.plus", "Manual", ProTheme::orange()}},
        {true, true, {"link", "Waiting for Pro Tools…", ProTheme::textSecondary()}},
        {true, false, {"link", "Following Pro Tools", ProTheme::green()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FollowPillPresenter::pillFor(c.follow, c.lostBanner), c.pill)
            << c.follow << c.lostBanner;

    // The console's pill reads the model and re-renders when following changes.
    FollowPillPresenter* pill = controller->followPill();
    QSignalSpy changed(pill, &FollowPillPresenter::changed);
    EXPECT_EQ(pill->text(), QStringLiteral("Following Pro Tools"));
    model->setFollowProTools(false);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(pill->text(), QStringLiteral("Manual"));
    EXPECT_EQ(pill->symbol(), QStringLiteral("link.badge.plus"));
    QColor background = ProTheme::orange();
    background.setAlphaF(0.18f);
    EXPECT_EQ(pill->background(), background);
}

}  // namespace
}  // namespace qv::ui
