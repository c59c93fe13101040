// A movie damaged while it plays as a reel, with the real pieces on virtual time: a session's
// reels of 10 s end to end, restored by the reel flows into the real reel router from generated
// movies, the DAW rolling from 0 s, and each reel's file damaged 3 s into it, one kind of damage
// per reel. What the console's view, the pop-out and the card show is read off each frame's index
// strip; the reel goes offline with its reason while the next one plays on, and Relink brings
// them back once clean files are there again.

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/console/ConsoleSharedState.h"
#include "app/ui/console/SourceCardController.h"
#include "app/ui/reels/ReelFlows.h"
#include "engine/SharedGl.h"
#include "tests/fakes/RecordingAppActivation.h"
#include "tests/fakes/ScriptedReelPanels.h"
#include "tests/model/FollowFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"
#include "tests/support/MovieDamage.h"
#include "tests/support/TempHome.h"

namespace qv::ui {
namespace {

using test::MovieDamage;
using Reason = WaveformViewModel::UnresolvedReel::Reason;

constexpr int64_t kStepNs = 40'000'000;  // one frame at 25 fps; the DAW reports as often
constexpr int kCardWidth = 512;
constexpr int kCardHeight = 288;
// The last good frame may stand in for a missing one this long (the pipeline's rule), and an
// output may lag its target by up to three frames.
constexpr int kStandInFrames = 7;

// What an output shows: the index of the reel frame drawn (a gap frame's strip is black: 0), an
// unreadable strip, or no picture at all (the output keeps the one it showed last).
struct Shown {
    enum class Kind { frame, unreadable, nothing } kind = Kind::nothing;
    uint32_t index = 0;
};

Shown read(const uint8_t* bgra, int width, int height, size_t rowBytes) {
    const std::optional<uint32_t> index = test::readIndexStrip(bgra, width, height, rowBytes);
    return index ? Shown{Shown::Kind::frame, *index} : Shown{Shown::Kind::unreadable, 0};
}

std::string describe(const Shown& shown) {
    switch (shown.kind) {
        case Shown::Kind::frame:
            return shown.index == 0 ? "a gap frame" : "frame " + std::to_string(shown.index);
        case Shown::Kind::unreadable:
            return "an unreadable picture";
        case Shown::Kind::nothing:
            break;
    }
    return "no picture (the last one stays)";
}

class ReelDamageTest : public test::FollowFixture {
protected:
    test::TempHome folder;
    std::unique_ptr<ConsoleSharedState> console;
    test::RecordingAppActivation activation;
    test::ScriptedReelPanels panels;
    std::unique_ptr<ReelFlows> flows;
    double sessionSeconds = 0;

    void SetUp() override {
        FollowFixture::SetUp();
        ASSERT_TRUE(SharedGl::available()) << "no EGL display with OpenGL ES 3.0";
        for (const char* name : {"host_25_a.mp4", "host_25_b.mp4"}) {
            ASSERT_TRUE(std::filesystem::exists(test::fixturePath(name)))
                << test::fixturePath(name) << " (made by the ctest fixture movies)";
        }
        // Small pictures compose quickly on the software renderer: no supersampling for the card,
        // views of half the movie's width. The diagnostic log stays off: the line of a lost reel
        // is written all the same.
        auto settings = std::make_shared<InMemorySettings>();
        settings->set("cardSupersample", 1.0);
        EngineSettings::install(settings);
        for (const char* view : {"console", "popout"}) model->setPreviewTargetSize(view, 256, 144);
        captureLines();
        // The burnt-in timecode in the middle of the picture, clear of the index strip.
        model->applyTimecodeSettings(true, 0.5, 0.5, 0.1, 1.0);
        console = std::make_unique<ConsoleSharedState>(model->mainExecutor());
        ReelFlows::Services services;
        services.scheduler = &scheduler;
        services.panels = &panels;
        flows = std::make_unique<ReelFlows>(*model, *console, activation, std::move(services));
    }
    void TearDown() override {
        flows.reset();
        console.reset();
        if (card->pendingDone) std::exchange(card->pendingDone, nullptr)(std::nullopt);
        if (panels.folderPending()) panels.answerFolder(std::nullopt);
        clock.runDue();
        model->releaseVideoChain();
        clock.runDue();
        FollowFixture::TearDown();
    }

    // A clean copy of a generated movie in the session's folder, written as an export is: to
    // a temporary name, then renamed over the file.
    std::string exportMovie(const char* fixture, const std::string& name) {
        const std::string path = folder.path() + "/" + name;
        const std::string temporary = path + ".part";
        std::filesystem::copy_file(test::fixturePath(fixture), temporary,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(temporary, path);
        return path;
    }

    // Runs what is due, answering the card's start, and moves time on until `done` holds.
    bool settleUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 2000; ++step) {
            clock.runDue();
            if (card->pendingDone) std::exchange(card->pendingDone, nullptr)(std::string("card"));
            if (done()) return true;
            clock.advance(5'000'000);
        }
        return done();
    }
    // The restore of `count` entries has ended.
    bool restored(size_t count) const {
        return model->reels().size() + model->offlineReels().size() == count &&
               !model->restoringReelsGeneration();
    }
    bool isOffline(const std::string& path) const {
        const std::vector<WaveformViewModel::UnresolvedReel> offline = model->offlineReels();
        return std::any_of(offline.begin(), offline.end(),
                           [&](const auto& reel) { return reel.path == path; });
    }
    static std::string nameOf(size_t reel) { return "reel-" + std::to_string(reel) + ".mp4"; }

    // One step of the DAW's roll: time moves on a frame and a position report comes.
    void roll() {
        clock.advance(kStepNs);
        sessionSeconds += double(kStepNs) / 1e9;
        model->updateFromPlugin(sessionSeconds, true, 0.0, 1.0, 0, false, clock.nowNs());
        clock.runDue();
    }
    // A locate, then a second of roll.
    void locateAndRoll(double seconds) {
        sessionSeconds = seconds;
        model->updateFromPlugin(sessionSeconds, false, 0.0, 1.0, 0, false, clock.nowNs());
        clock.runDue();
        for (int i = 0; i < 25; ++i) roll();
    }

    // What the console's view shows now, and unless `consoleOnly`, the pop-out and the card.
    std::vector<Shown> shown(bool consoleOnly = false) {
        std::vector<Shown> result;
        const std::shared_ptr<ReelRouterPort> router = model->reelRouter();
        if (!router) {
            ADD_FAILURE() << "no reel router: nothing to look at";
            return result;
        }
        const uint64_t now = uint64_t(clock.nowNs());
        for (const OutputID output : {OutputID::ConsolePreview, OutputID::Popout}) {
            const PixelBuffer frame = router->previewFrame(now, output);
            result.push_back(
                frame ? read(frame.data(), frame.width(), frame.height(), frame.bytesPerRow())
                      : Shown{});
            if (consoleOnly) return result;
        }
        std::vector<uint8_t> cardBytes(size_t(kCardWidth) * kCardHeight * 4);
        const bool written =
            router->render(cardBytes.data(), kCardWidth, kCardHeight, kCardWidth * 4, now, 0, 0.0);
        result.push_back(written ? read(cardBytes.data(), kCardWidth, kCardHeight, kCardWidth * 4)
                                 : Shown{});
        return result;
    }
    // Every output shows the frame of the reel from `start` due at the session position, or the
    // one that may stand in for it.
    void expectCurrentFrames(double start, const char* when, bool consoleOnly = false) {
        const auto expected = uint32_t(std::floor((sessionSeconds - start) * 25.0 + 1e-6));
        for (const Shown& output : shown(consoleOnly)) {
            EXPECT_TRUE(output.kind == Shown::Kind::frame && output.index <= expected + 1 &&
                        output.index + kStandInFrames >= expected)
                << when << " at " << sessionSeconds << " s: " << describe(output) << ", frame "
                << expected << " due";
        }
    }
};

// A movie changed while the DAW stands on it is found at the stopped picture's next check, and
// its offline row does not say that it played.
TEST_F(ReelDamageTest, AMovieChangedWhileStoppedSaysSo) {
    const std::vector<SavedReelEntry> session{{exportMovie("host_25_a.mp4", nameOf(0)), 0.0, 10.0}};
    flows->restoreReelsFromSession(session);
    ASSERT_TRUE(settleUntil([&] { return restored(1); }));
    locateAndRoll(2.0);
    // The DAW stops, and reports its stopped position as a plug-in does.
    const auto stoppedReport = [&] {
        model->updateFromPlugin(sessionSeconds, false, 0.0, 1.0, 0, false, clock.nowNs());
        clock.runDue();
    };
    stoppedReport();
    for (int i = 0; i < 25; ++i) {
        clock.advance(kStepNs);
        stoppedReport();
    }
    ASSERT_TRUE(test::damageMovie(session[0].path, MovieDamage::overwritten));
    ASSERT_TRUE(settleUntil([&] {
        stoppedReport();
        return isOffline(session[0].path);
    })) << "a movie changed while stopped never went offline";
    const std::vector<WaveformViewModel::UnresolvedReel> offline = model->offlineReels();
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(SourceCardController::reasonText(int(offline[0].reason), offline[0].detail)
                  .toStdString(),
              "media unreadable. The file changed after it was loaded.");
}

TEST_F(ReelDamageTest, AMovieDamagedWhilePlayingGoesOfflineNeverShownStaleAndComesBackByRelink) {
    struct Case {
        MovieDamage damage;
        Reason reason;
        const char* row;  // what the offline row says under the file name
    } const cases[] = {
        {MovieDamage::overwritten, Reason::unreadable,
         "media unreadable. The file changed while it played."},
        {MovieDamage::overwrittenKeepingTime, Reason::unreadable,
         "media unreadable. Its pictures stopped decoding while it played."},
        {MovieDamage::truncated, Reason::unreadable,
         "media unreadable. The file changed while it played."},
        {MovieDamage::replacedByGarbage, Reason::unreadable,
         "media unreadable. The file changed while it played."},
        {MovieDamage::removed, Reason::missing, "media offline"},
    };
    const size_t damaged = std::size(cases);
    // The session: one 10 s reel per kind of damage, end to end from 0 s, then an untouched one.
    std::vector<SavedReelEntry> session;
    for (size_t i = 0; i < damaged; ++i) {
        session.push_back({exportMovie("host_25_a.mp4", nameOf(i)), 10.0 * double(i), 10.0});
    }
    session.push_back({exportMovie("host_25_b.mp4", "last.mp4"), 10.0 * double(damaged), 10.0});
    flows->restoreReelsFromSession(session);
    ASSERT_TRUE(settleUntil([&] { return restored(session.size()); }));
    ASSERT_EQ(model->reels().size(), session.size());

    for (size_t i = 0; i < damaged; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(test::describe(c.damage));
        const double start = session[i].startSeconds;
        const std::string& path = session[i].path;

        // The DAW rolls from 2 s into the reel; a second later its file is damaged.
        locateAndRoll(start + 2.0);
        expectCurrentFrames(start, "before the damage");
        sentLines.clear();
        ASSERT_TRUE(test::damageMovie(path, c.damage));
        const double damagedAt = sessionSeconds;

        // Each output shows the frame due (or its stand-in) until the reel goes offline, and
        // gap frames after: never a picture that stays behind.
        std::optional<double> offlineAt;
        while (sessionSeconds < damagedAt + 1.0 &&
               (!offlineAt || sessionSeconds < *offlineAt + 0.2)) {
            roll();
            if (!offlineAt && isOffline(path)) offlineAt = sessionSeconds;
            if (!offlineAt) {
                expectCurrentFrames(start, "before the reel went offline");
                continue;
            }
            for (const Shown& output : shown()) {
                EXPECT_TRUE(output.kind == Shown::Kind::frame && output.index == 0)
                    << "offline at " << sessionSeconds << " s: " << describe(output);
            }
        }
        ASSERT_TRUE(offlineAt) << "the reel never went offline";

        // Offline as a reel that fails to reopen: its row and reason, its place kept in the
        // session's list, and the log saying why.
        const std::vector<WaveformViewModel::UnresolvedReel> offline = model->offlineReels();
        const auto listed = std::find_if(offline.begin(), offline.end(),
                                         [&](const auto& reel) { return reel.path == path; });
        ASSERT_NE(listed, offline.end());
        EXPECT_EQ(listed->startSeconds, start);
        EXPECT_NEAR(listed->durationSeconds, 10.0, 0.05);
        EXPECT_EQ(listed->reason, c.reason);
        EXPECT_EQ(SourceCardController::reasonText(int(listed->reason), listed->detail), c.row);
        EXPECT_EQ(model->reels().size(), session.size() - i - 1);
        const auto sent = std::find_if(sentLines.rbegin(), sentLines.rend(), [](const auto& line) {
            return line.find("\"reels_changed\"") != std::string::npos;
        });
        ASSERT_NE(sent, sentLines.rend());
        EXPECT_NE(sent->find(nameOf(i)), std::string::npos) << *sent;
        const std::vector<std::string> lines = scrubLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("bobine HORS LIGNE | ") &&
                                           line.find(" | " + path + " | ") != std::string::npos;
                                }),
                  1);
    }

    // Finished re-exports put clean files back; Relink, pointed at their folder, brings the
    // reels back without a restart.
    for (size_t i = 0; i < damaged; ++i) exportMovie("host_25_a.mp4", nameOf(i));
    flows->relinkOfflineReels();
    clock.runDue();
    ASSERT_TRUE(panels.folderPending());
    panels.answerFolder(QString::fromStdString(folder.path()));
    ASSERT_TRUE(settleUntil([&] { return restored(session.size()); }));
    EXPECT_EQ(model->reels().size(), session.size());
    EXPECT_TRUE(model->offlineReels().empty());
    EXPECT_EQ(console->reelAlertRequest(), nullptr) << "every reel was found";
    for (size_t i = 0; i < damaged; ++i) {
        SCOPED_TRACE(test::describe(cases[i].damage));
        locateAndRoll(session[i].startSeconds + 5.0);
        // The console's view is enough here: it is made anew by the rebuilt timeline's router,
        // and its first picture costs a second on the software renderer.
        expectCurrentFrames(session[i].startSeconds, "after Relink", /*consoleOnly=*/true);
    }
}

}  // namespace
}  // namespace qv::ui
