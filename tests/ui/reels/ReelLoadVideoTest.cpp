// The load buttons' open panel on virtual time, answered by the test: the chosen files reach
// the import entry in the panel's order (three: the batch, one: the single-file import), and a
// cancelled panel changes nothing.

#include <gtest/gtest.h>

#include "tests/ui/ReelFlowsFixture.h"

namespace qv::ui {
namespace {

class ReelLoadVideoTest : public ReelFlowsFixture {
protected:
    void choose(std::vector<QString> paths) {
        flows->loadVideo();
        clock.runDue();
        ASSERT_TRUE(panels.moviesPending());
        panels.answerMovies(std::move(paths));
        clock.runDue();
    }
};

TEST_F(ReelLoadVideoTest, ThreeFilesGoToTheBatchInThePanelsOrder) {
    const QString c = file("c.mov"), a = file("a.mov"), b = file("b.mov");
    choose({c, a, b});
    EXPECT_EQ(panels.moviesAsked, 1);
    EXPECT_EQ(opened,
              (std::vector<std::string>{c.toStdString(), a.toStdString(), b.toStdString()}));
    EXPECT_TRUE(console->showBatchImport());
    EXPECT_FALSE(question());
}

TEST_F(ReelLoadVideoTest, OneFileGoesToTheSingleImport) {
    choose({file("one.mov")});
    EXPECT_EQ(question(), QStringLiteral("00:00:00:00")) << "the single-file import's question";
    EXPECT_FALSE(console->showBatchImport());
    answer(std::nullopt);
}

TEST_F(ReelLoadVideoTest, ACancelledPanelChangesNothing) {
    choose({});
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(question());
    EXPECT_FALSE(console->showBatchImport());
    EXPECT_FALSE(alert());
}

}  // namespace
}  // namespace qv::ui
