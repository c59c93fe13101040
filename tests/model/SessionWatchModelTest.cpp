// The model with its own session watch over the simulated accessibility layer: the last socket's
// loss starts the watch while Pro Tools runs, and the watch's endings reset the model.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/accessibility/SimulatedAccessibility.h"
#include "tests/model/LinkLifecycleFixture.h"

namespace qv::test {
namespace {

constexpr pid_t kProToolsPid = 4242;

class SessionWatchModel : public LinkLifecycleFixture {
protected:
    ax::SimulatedAccessibility ax;
    // Completions of scripting-client queries, kept uncalled: a query stays in flight until a test
    // takes its completion out and calls it.
    std::vector<std::function<void(ProToolsSighting)>> queries;

    void SetUp() override {
        // Both fixture members are filled before the base SetUp runs, so that it finds the
        // simulated layer and the query in place.
        accessibility = &ax;
        sessionQuery = [this](std::function<void(ProToolsSighting)> done) {
            queries.push_back(std::move(done));
        };
        LinkLifecycleFixture::SetUp();
    }
    void launchProTools(const std::vector<std::optional<std::string>>& titles) {
        ax.launch(std::string(ax::kProToolsBundleIdentifier), kProToolsPid);
        ax.setWindows(kProToolsPid, titles);
    }
    // A connection episode of a few seconds with a reel loaded, then the last socket closes.
    void loseTheSocket() {
        // The reel is what makes reset() meaningful later: without it the list would be empty
        // before any session end.
        loadReels({reel("/m/a.mov", 0.0)});
        learn(1, 0.0, 100);
        accept();
        contact();
        after(20.0);
        model->handlePluginSocketDisconnected();
        // Runs what is already due without moving the clock, so the delays in the tests count from
        // the moment of the loss.
        clock.runDue();
    }
    bool reset() const {
        return model->reels().empty() &&
               model->dataSource() == WaveformViewModel::DataSource::simulation;
    }
};

TEST_F(SessionWatchModel, WithoutProToolsTheLossEndsTheSessionAtOnce) {
    loseTheSocket();
    EXPECT_TRUE(reset());
    EXPECT_EQ(scrubWith("FIN DE SESSION"),
              (std::vector<std::string>{"FIN DE SESSION (Pro Tools déjà absent)"}));
}

TEST_F(SessionWatchModel, TheSessionStaysWhileItsWindowShowsAndEndsWhenProToolsQuits) {
    launchProTools({"Edit: Film"});
    loseTheSocket();
    EXPECT_EQ(scrubWith("VEILLE"),
              (std::vector<std::string>{
                  "VEILLE : « Film » toujours ouverte — état conservé tant qu'elle l'est"}));
    after(2.9);
    EXPECT_FALSE(model->pluginLostWarningPending());
    after(0.1);
    EXPECT_TRUE(model->pluginLostWarningPending()) << "the fast loss alert at 3.0 s";
    // 63 s after the loss, well past the 45 s net, the reel is still there because the windows
    // keep answering with the session.
    after(60.0);
    EXPECT_EQ(model->reels().size(), 1u);

    // Emptied just before the quit, so the check for reels_changed sees only what the session end
    // sends.
    sentLines.clear();
    ax.terminate(kProToolsPid);
    EXPECT_TRUE(reset());
    EXPECT_EQ(scrubWith("FIN DE SESSION"),
              (std::vector<std::string>{"FIN DE SESSION (Pro Tools s'est terminé)"}));
    EXPECT_TRUE(linesOf("reels_changed").empty()) << "a session end sends no reel list";
}

TEST_F(SessionWatchModel, TheSessionClosingInItsWindowEndsItAfterTwoVerdicts) {
    launchProTools({"Edit: Film"});
    loseTheSocket();
    // A title such as Dashboard names no session, so the tick at 0.5 s gives the first verdict
    // against it and the tick at 1.0 s the second.
    ax.setWindows(kProToolsPid, {"Dashboard"});
    after(0.5);
    EXPECT_EQ(model->reels().size(), 1u);
    after(0.5);
    EXPECT_TRUE(reset());
    EXPECT_EQ(scrubWith("FIN DE SESSION"),
              (std::vector<std::string>{"FIN DE SESSION (session fermée)"}));
    after(60.0);
    EXPECT_EQ(scrubWith("FIN DE SESSION").size(), 1u) << "the watch has ended";
}

TEST_F(SessionWatchModel, WithoutAnyVerdictTheNetEndsTheSessionAndRaisesTheLossAlert) {
    launchProTools({"Edit: Film"});
    // Access is withdrawn before the loss, so the very first look at the windows goes unanswered
    // and the net counts its 45 s from the loss: 44.9 + 0.1.
    ax.setTrusted(false);
    loseTheSocket();
    model->acknowledgePluginLostWarning();
    after(44.9);
    EXPECT_EQ(model->reels().size(), 1u);
    ASSERT_EQ(queries.size(), 1u) << "one scripting-client query at a time";
    after(0.1);
    EXPECT_TRUE(reset());
    EXPECT_TRUE(model->pluginLostWarningPending());
    EXPECT_EQ(scrubWith("FIN DE SESSION"),
              (std::vector<std::string>{
                  "FIN DE SESSION (aucune reconnexion pendant le filet)"}));

    // The query's late answer finds the watch ended.
    auto done = std::move(queries.front());
    done(ProToolsSighting::session(""));
    EXPECT_EQ(scrubWith("PTSL : réponse arrivée après la fin de la veille, ignorée").size(), 1u);
}

TEST_F(SessionWatchModel, APluginComingBackIntoTheSameSessionEndsTheWatch) {
    launchProTools({"Edit: Film"});
    loseTheSocket();
    after(1.0);
    accept();
    EXPECT_EQ(scrubWith("RECONNEXION dans"),
              (std::vector<std::string>{"RECONNEXION dans « Film » : état conservé et re-semé"}));
    // Quitting would reset a model whose watch still ran; the reel left in place shows that the
    // reconnection ended it.
    ax.terminate(kProToolsPid);
    EXPECT_EQ(model->reels().size(), 1u) << "no watch runs any more";
}

}  // namespace
}  // namespace qv::test
