// The real executable plays reels for a scripted plug-in that rolls, and a reel's movie is
// overwritten in place with other bytes of the same size, its modification time put back: only
// decoding can tell. The console's preview is read off the screen (the fixtures' frame-index
// strip, XGetImage): the reel goes offline within about a second, its pictures give way to gap
// frames, and none of them comes back once the loss is declared. ctest runs it on a display of
// its own (DamagedReelOnScreen), where no other window covers the preview. The figures of each
// run are printed.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/model/QtTestApp.h"
#include "tests/support/AppProcess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/MovieDamage.h"
#include "tests/support/ScreenWatch.h"
#include "tests/support/TestPeer.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ScreenWatch;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The DAW's transport as the plug-in reports it, 25 times a second from a thread of its own: a
// roll from `from` that goes back there every `loopSeconds` (none: straight on). It also takes
// what the application writes and notes when each "reels_changed" line came.
class Roll {
public:
    explicit Roll(test::TestPeer& peer) : peer_(peer), thread_([this] { run(); }) {}
    ~Roll() {
        stop_ = true;
        thread_.join();
    }
    Roll(const Roll&) = delete;
    Roll& operator=(const Roll&) = delete;

    void rollFrom(double from, std::optional<double> loopSeconds) {
        std::lock_guard lock(mutex_);
        from_ = from;
        loopSeconds_ = loopSeconds;
        since_ = Clock::now();
    }
    // Goes on from where it is, without looping.
    void rollStraightOn() {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        from_ = positionLocked(now);
        loopSeconds_.reset();
        since_ = now;
    }
    double position() const {
        std::lock_guard lock(mutex_);
        return positionLocked(Clock::now());
    }
    std::vector<Clock::time_point> reelsChanged() const {
        std::lock_guard lock(mutex_);
        return reelsChanged_;
    }
    bool linkEnded() const { return linkEnded_; }

private:
    double positionLocked(Clock::time_point at) const {
        const double elapsed = secondsBetween(since_, at);
        return from_ + (loopSeconds_ ? std::fmod(elapsed, *loopSeconds_) : elapsed);
    }
    void run() {
        while (!stop_) {
            char line[160];
            std::snprintf(line, sizeof line,
                          R"({"type":"pos","time":%.4f,"playing":true,"editOrigin":0.0,)"
                          R"("rate":1.0,"wind":-1,"looping":false})",
                          position());
            if (!peer_.sendLine(line)) linkEnded_ = true;
            // What arrives is looked at every 2 ms: when the reel left is compared with what
            // the screen showed then, to a few milliseconds.
            const auto next = Clock::now() + 40ms;
            while (!stop_ && Clock::now() < next) {
                for (const std::string& text : peer_.arrivedLines()) {
                    if (!text.starts_with(R"({"type":"reels_changed")")) continue;
                    std::lock_guard lock(mutex_);
                    reelsChanged_.push_back(Clock::now());
                }
                std::this_thread::sleep_for(2ms);
            }
        }
    }

    test::TestPeer& peer_;
    mutable std::mutex mutex_;
    // guarded by mutex_
    double from_ = 0;
    std::optional<double> loopSeconds_;
    Clock::time_point since_ = Clock::now();
    std::vector<Clock::time_point> reelsChanged_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> linkEnded_{false};
    std::thread thread_;
};

// One movie placed as a reel: its fixture, where it starts in the session, and the frames of it
// that the strip names (first index and count).
struct PlacedMovie {
    const char* fixture;
    double startSeconds;
    double durationSeconds;
    uint32_t firstIndex;
    uint32_t frames;

    bool names(uint32_t index) const {
        return index != 0 && index >= firstIndex && index < firstIndex + frames;
    }
};

// What one damage showed, in seconds from the damage: the reel's leaving as the plug-in heard
// of it, the first gap frame on screen, and the pictures of the movie on screen after it left.
// The application takes the reel off once the previews show a gap frame, so its last picture
// should be gone from the screen by then.
struct Figures {
    std::optional<double> offline;
    std::optional<double> firstBlack;
    int newAfterLoss = 0;           // pictures of the movie that came on screen after it left
    double heldAfterLoss = 0;       // how long its last picture stayed on screen after it left
    int framesAfterFirstBlack = 0;  // pictures of the movie seen after the first gap frame
};

Figures figuresOf(const std::vector<ScreenWatch::Seen>& seen, const PlacedMovie& movie,
                  Clock::time_point damagedAt, std::optional<Clock::time_point> offlineAt) {
    Figures figures;
    if (offlineAt) figures.offline = secondsBetween(damagedAt, *offlineAt);
    std::optional<Clock::time_point> firstBlack;
    for (size_t i = 0; i < seen.size(); ++i) {
        const ScreenWatch::Seen& entry = seen[i];
        if (entry.at < damagedAt || !entry.index) continue;
        if (*entry.index == 0 && !firstBlack) firstBlack = entry.at;
        if (!movie.names(*entry.index)) continue;
        if (firstBlack) ++figures.framesAfterFirstBlack;
        if (!offlineAt) continue;
        // Timed by when readings began, not by when the reading thread got to note a change,
        // which on a loaded machine is late: a picture is on screen after the loss if a reading
        // begun after it still read it, and came after it if one begun after it read another.
        if (entry.lastReadAt <= *offlineAt) continue;
        const Clock::time_point cameBy = i > 0 ? seen[i - 1].lastReadAt : entry.at;
        if (cameBy > *offlineAt) ++figures.newAfterLoss;
        figures.heldAfterLoss =
            std::max(figures.heldAfterLoss, secondsBetween(*offlineAt, entry.lastReadAt));
    }
    if (firstBlack) figures.firstBlack = secondsBetween(damagedAt, *firstBlack);
    return figures;
}

// The last readings, for a failure's message.
std::string readings(const std::vector<ScreenWatch::Seen>& seen) {
    std::string text;
    for (size_t i = seen.size() > 40 ? seen.size() - 40 : 0; i < seen.size(); ++i) {
        text += seen[i].index ? std::to_string(*seen[i].index) + " " : "- ";
    }
    return text.empty() ? "nothing" : text;
}

class DamagedReelOnScreenTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QV_DAMAGED_REEL_DISPLAY") == nullptr)
            GTEST_SKIP() << "reads the preview off the screen: ctest runs it on a display of its "
                            "own (DamagedReelOnScreen)";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (scripts/with-display)";
        test::ensureQtApplication();
        base_ = fs::temp_directory_path() / ("qv-damaged-reel-" + std::to_string(getpid()));
        fs::remove_all(base_);
        env_ = test::appHomeEnvironment(base_.string());
        test::writeFirstLaunchDone(base_.string(), /*diagnosticLogs=*/false);
        env_["XDG_RUNTIME_DIR"] = (base_ / "run").string();
        fs::create_directories(base_ / "run");
        chmod((base_ / "run").c_str(), 0700);
        fs::create_directories(base_ / "movies");
    }
    void TearDown() override {
        if (app_) app_->stop();
        // A failed run's home stays, with the application's output, for a person to look at.
        if (!base_.empty() && !HasFailure()) fs::remove_all(base_);
    }

    std::string copyOf(const PlacedMovie& movie) {
        const fs::path from = test::fixturePath(movie.fixture);
        const fs::path to = base_ / "movies" / movie.fixture;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    std::string socketPath() const { return env_.at("XDG_DATA_HOME") + "/Quorvelle/pro_ipc.sock"; }

    fs::path base_;
    std::map<std::string, std::string> env_;
    std::optional<test::ChildProcess> app_;
};

TEST_F(DamagedReelOnScreenTest, AMovieThatStopsDecodingGoesOfflineAndItsPicturesNeverComeBack) {
    // The movie of the report (60 s, 512x288, about 5 MB) and a 10 s one, each damaged about
    // 2.5 s into a roll of it.
    const PlacedMovie movies[] = {
        {"host_25_60s.mp4", 0.0, 60.0, 10000, 1500},
        {"host_25_a.mp4", 100.0, 10.0, 0, 250},
    };
    std::vector<std::string> paths;
    std::string entries;
    for (const PlacedMovie& movie : movies) {
        ASSERT_TRUE(fs::exists(test::fixturePath(movie.fixture)))
            << test::fixturePath(movie.fixture) << " (made by the ctest fixture movies)";
        paths.push_back(copyOf(movie));
        if (!entries.empty()) entries += ",";
        char entry[64];
        std::snprintf(entry, sizeof entry, R"(","startSeconds":%.1f,"durationSeconds":%.1f})",
                      movie.startSeconds, movie.durationSeconds);
        entries += R"({"path":")" + paths.back() + entry;
    }

    app_ = test::spawnChild({QV_APP_EXECUTABLE}, {env_, false, (base_ / "app.log").string()});
    ASSERT_TRUE(app_.has_value());
    auto peer = test::TestPeer::connectTo(socketPath(), 60s);
    ASSERT_TRUE(peer) << "no socket; see " << (base_ / "app.log");
    ASSERT_TRUE(peer->lineWhere(
        [](const std::string& text) { return text.starts_with(R"({"type":"welcome")"); }));
    ASSERT_TRUE(peer->sendLine(R"({"type":"hello","track":"Dialogue"})"));
    ASSERT_TRUE(peer->sendLine(R"({"type":"session_rate","base":25,"drop":0,"pull":0})"));
    // Neither the timecode box nor the "learn needed" notice over the strip along the picture's
    // top edge: the box at the bottom, and both bands with a waveform.
    ASSERT_TRUE(peer->sendLine(
        R"({"type":"tc_settings","on":true,"x":0.5,"y":0.88,"size":0.06,"bg":0.6})"));
    std::string samples;
    for (int i = 0; i < 1200; ++i) {
        char sample[16];
        std::snprintf(sample, sizeof sample, "%s%.4f", i ? "," : "",
                      0.5 + 0.45 * std::sin(i * 0.7));
        samples += sample;
    }
    for (const char* band : {"1", "2"}) {
        ASSERT_TRUE(peer->sendLine(R"({"type":"cache","rate":10.0000,"start":0.0000,"band":)" +
                                   std::string(band) + R"(,"samples":[)" + samples + "]}"));
    }
    ASSERT_TRUE(peer->sendLine(R"({"type":"restore_reels","reels":[)" + entries + "]}"));

    Roll roll(*peer);
    for (size_t i = 0; i < std::size(movies); ++i) {
        const PlacedMovie& movie = movies[i];
        SCOPED_TRACE(movie.fixture);
        // A roll through seconds 1 to 6 of the reel, again and again, until the preview plays it
        // on screen: a second of its pictures, in order.
        const double loopFrom = movie.startSeconds + 1.0;
        roll.rollFrom(loopFrom, 5.0);
        // The search adds up what it sees from its start: a console still laying itself out
        // (the first pictures take seconds on the software renderer of a loaded machine) can
        // leave it lost, or settled a cell or two off the strip's start (it then reads the
        // index halved or quartered, never the reel's pictures), and a new search starts afresh.
        const auto playing = [&](const ScreenWatch& screen) {
            int inOrder = 0;
            std::optional<uint32_t> previous;
            for (const ScreenWatch::Seen& entry : screen.seen()) {
                if (!entry.index || !movie.names(*entry.index)) continue;
                inOrder = previous && *entry.index > *previous ? inOrder + 1 : 0;
                previous = entry.index;
            }
            return inOrder >= 15;
        };
        std::unique_ptr<ScreenWatch> watch;
        const auto searchEnd = Clock::now() + 120s;
        while (!(watch && watch->found() && playing(*watch)) && Clock::now() < searchEnd) {
            watch.reset();
            watch = std::make_unique<ScreenWatch>(15.0, (base_ / "screen.ppm").string());
            ASSERT_TRUE(test::spinUntil([&] { return watch->searched(); }, 60000));
            if (watch->found()) test::spinUntil([&] { return playing(*watch); }, 10000);
        }
        ScreenWatch& screen = *watch;
        ASSERT_TRUE(screen.found())
            << "no playing strip on the screen; see " << base_ << " (app.log, screen.ppm)";
        ASSERT_TRUE(playing(screen))
            << "the strip does not play the reel; it read " << readings(screen.seen()) << "; see "
            << (base_ / "app.log");

        // The damage, 1.5 to 2.5 s into the loop; the roll then goes straight on.
        ASSERT_TRUE(test::spinUntil(
            [&] {
                const double into = roll.position() - loopFrom;
                return into >= 1.5 && into < 2.5;
            },
            10000));
        roll.rollStraightOn();
        const size_t changesBefore = roll.reelsChanged().size();
        // The application is stopped while the bytes are written and the time put back, so that
        // it never sees the file's time changed (as behind a volume that caches attributes):
        // only decoding can tell.
        ASSERT_EQ(::kill(app_->pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(app_->pid, &status, WUNTRACED), app_->pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        const bool damaged = test::damageMovie(paths[i], test::MovieDamage::overwrittenKeepingTime);
        ASSERT_EQ(::kill(app_->pid, SIGCONT), 0);
        const auto damagedAt = Clock::now();
        ASSERT_TRUE(damaged);

        // The reel leaves (the plug-in hears of it); the screen is watched a second longer.
        const bool left =
            test::spinUntil([&] { return roll.reelsChanged().size() > changesBefore; }, 10000);
        std::optional<Clock::time_point> offlineAt;
        if (left) offlineAt = roll.reelsChanged()[changesBefore];
        std::this_thread::sleep_for(1s);
        const Figures figures = figuresOf(screen.seen(), movie, damagedAt, offlineAt);
        std::printf(
            "%s: offline %.3f s after the damage, first gap frame on screen %.3f s after it; "
            "after the loss %d new picture(s) of the movie, its last one on screen %.3f s longer; "
            "%d after the first gap frame\n",
            movie.fixture, figures.offline.value_or(-1), figures.firstBlack.value_or(-1),
            figures.newAfterLoss, figures.heldAfterLoss, figures.framesAfterFirstBlack);
        std::fflush(stdout);

        ASSERT_TRUE(left) << "the reel never went offline (10 s after the damage)";
        // Gone for its pictures, as the engine's log says whatever its setting.
        const std::string log =
            test::readFile(env_.at("XDG_STATE_HOME") + "/Quorvelle Pro/logs/scrub_diag_pro.log");
        const size_t line = log.find("bobine HORS LIGNE | ");
        const size_t named = log.find(" | " + paths[i] + " | décodage impossible");
        EXPECT_TRUE(line != std::string::npos && named != std::string::npos) << log;
        EXPECT_FALSE(roll.linkEnded());
        // The first failed decode comes once the decoder has used up what it read before the
        // damage (half a second here), the loss a tenth of a second after it; the plug-in hears
        // of it when the main thread has taken the reel off (later on a loaded machine).
        EXPECT_LE(*figures.offline, 2.5);
        ASSERT_TRUE(figures.firstBlack) << "no gap frame on screen after the damage";
        EXPECT_LE(*figures.firstBlack, *figures.offline + 1.5);
        // The reel is taken off (the reel list, the console's layout: a tenth of a second and
        // more on two busy cores) only once the gap frame has reached the screen; what is left
        // is a reading's own length (the display copies the screen some time after it is asked).
        EXPECT_LE(figures.heldAfterLoss, 0.05)
            << "the lost movie's last picture stayed on screen after the loss";
        EXPECT_EQ(figures.newAfterLoss, 0) << "a picture of the lost movie came after the loss";
        EXPECT_EQ(figures.framesAfterFirstBlack, 0) << "a picture of the lost movie came back";
    }
    EXPECT_TRUE(app_->alive());
    // What the decoder wrote to standard error meanwhile: a line and a count per second at most.
    const std::string output = test::readFile(base_ / "app.log");
    int decoderLines = 0;
    for (size_t at = output.find(" @ 0x"); at != std::string::npos;
         at = output.find(" @ 0x", at + 1)) {
        ++decoderLines;
    }
    std::printf("decoder lines on standard error over the run: %d\n", decoderLines);
}

}  // namespace
}  // namespace qv
