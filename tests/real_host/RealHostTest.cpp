#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "plugin/core/IPCClient.h"
#include "tests/support/AppProcess.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScreenWatch.h"
#include "tests/support/SilentClipboardOwner.h"

// Ardour from Debian's package hosts the built VST3 on a track, headless (its Lua session tool with
// the Dummy backend, no sound card), and the application follows it on the test display: the
// session rolls, locates while playing, stops, is saved, reopened and rolled again. The
// application's traced build writes the session time of every picture it composes with the instant
// it composed it for (CLOCK_MONOTONIC); the Lua script writes the DAW's transport position on the
// same clock every 5 ms. Compared: the composed frame against the DAW's frame at that instant, at
// most one frame apart while rolling, the same frame once stopped, and frames from both reels,
// before and after the reopen. Where the DAW itself stood still (its Dummy backend now and then
// loses tens of milliseconds on a busy machine), the application, which runs the DAW's time on
// between its positions, is ahead until the next one: the pictures composed then are counted apart
// and printed, not bounded. The same figures are printed for the pictures on screen, the index
// strip of the preview's picture read off the display, without a bound: there the picture also
// waits for the console window's next redraw, which the software rasterizer now and then delays by
// two or three frames, and the strip is now and then read a block off. Each rate runs on a quiet
// machine, beside a CPU load of the test's own (twice as many busy threads as cores), and beside a
// program that keeps taking the clipboard and never answers for it. The DAW runs with the realtime
// policy of an audio engine where the system allows it; the application asks for what it asks for
// on a user's machine (a nice value above ordinary work, granted here). Skipped where Ardour is not
// installed; each set of runs has a display of its own (the ctest entries), so no other test's
// windows or clipboard meet the application.

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// How long the preview's strip is looked for on the screen once the picture plays.
constexpr double kStripSearchSeconds = 20;

constexpr const char* kArdourLua = "ardour7-lua";
constexpr const char* kArdourLibraries = "/usr/lib/ardour7";
constexpr int kSampleRate = 48000;
// The second reel starts at 10 s, where the first (a frame shorter than 10 s) has ended.
constexpr double kReelSeconds = 10.0;
// The transport settles after a roll or a locate (the decoder seeks, the view catches up) before
// the frames count as rolling ones.
constexpr double kSettleSeconds = 1.0;
// Where the script locates to while rolling: inside the second reel.
constexpr double kLocateSeconds = 13.0;
// The DAW stood still when it fell this far behind real time between two positions: more than a
// block (512 samples, 10.7 ms) and the polling's own jitter allow.
constexpr double kDawStallSeconds = 0.02;
// After such a stall the application takes the DAW's next position on the link and composes
// with it: pictures composed for instants this long after the stall's end still show the time
// the DAW should have kept.
constexpr double kAfterDawStallSeconds = 0.05;
// The longest warm-up roll, and what ends it: this many pictures composed within a second.
constexpr double kWarmUpLimitSeconds = 60.0;
constexpr double kWarmUpLoopSeconds = 8.0;
constexpr size_t kWarmUpFramesPerSecond = 5;

struct SessionRate {
    const char* name;
    const char* ardourFormat;  // Ardour's Timecode.TimecodeFormat
    int rateNumerator;
    int rateDenominator;
    const char* reelA;
    const char* reelB;
    int reelFrames;  // each reel's

    double fps() const { return double(rateNumerator) / double(rateDenominator); }
    double reelSeconds() const { return reelFrames / fps(); }
};

void PrintTo(const SessionRate& rate, std::ostream* out) { *out << rate.name << " fps"; }

// What else the machine does while the DAW plays.
enum class Surroundings { Quiet, Loaded, SilentClipboard };

const char* nameOf(Surroundings around) {
    switch (around) {
        case Surroundings::Quiet:
            return "Quiet";
        case Surroundings::Loaded:
            return "Loaded";
        case Surroundings::SilentClipboard:
            return "SilentClipboard";
    }
    return "";
}

void PrintTo(Surroundings around, std::ostream* out) { *out << nameOf(around); }

// Threads that run `work` beside the test until destroyed; `work` returns once `stop` is set.
class Beside {
public:
    Beside(unsigned threads, const std::function<void(const std::atomic<bool>& stop)>& work) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, work] { work(stop_); });
    }
    ~Beside() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Now on CLOCK_MONOTONIC, the clock of the traces and of the DAW's timeline, in microseconds.
int64_t monotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Twice as many threads as cores, each always busy: the DAW's plug-ins and disk on a busy
// machine.
std::unique_ptr<Beside> cpuLoad() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::make_unique<Beside>(2 * cores, [](const std::atomic<bool>& stop) {
        volatile uint64_t sum = 0;
        while (!stop.load(std::memory_order_relaxed))
            for (int i = 0; i < 100000; ++i) sum = sum + uint64_t(i);
    });
}

// A program that takes the display's clipboard every 2 s and never answers a request for it;
// `took` is set once it has held it.
std::unique_ptr<Beside> silentClipboard(std::atomic<bool>& took) {
    return std::make_unique<Beside>(1, [&took](const std::atomic<bool>& stop) {
        SilentClipboardOwner owner;
        while (!stop) {
            if (owner.take()) took = true;
            for (int i = 0; i < 40 && !stop; ++i) std::this_thread::sleep_for(50ms);
        }
    });
}

// ---- The DAW's side -----------------------------------------------------------------------

// A DAW's audio engine runs with a realtime policy (its sound card's backend asks for one); the
// Dummy backend of the headless tool does not, so beside the CPU load the DAW itself fell behind
// real time and moved in bursts (7 to 20 % slow over a roll), and the test measured its stutter
// instead of the application. The DAW gets the policy its engine would have; the application
// raises its own threads' priority no further than a nice value, as it does for a user.
bool realtimeAllowed() {
    static const bool allowed = std::system("chrt -f 10 true >/dev/null 2>&1") == 0;
    return allowed;
}

std::vector<std::string> dawCommand(const std::string& script) {
    if (realtimeAllowed()) return {"chrt", "-f", "10", kArdourLua, script};
    return {kArdourLua, script};
}

// The script of one phase: the session created (and the plug-in inserted) or loaded, a wait for
// the link and the reels, a warm-up roll until the file `ready` exists, a roll from the start, a
// locate while rolling, a stop, then the session saved and closed. Every 5 ms one line "pos
// <monotonic us> <transport sample> <rolling>", and one line per request: "roll|locate|stop
// <monotonic us>".
std::string phaseScript(const std::string& sessionDir, const std::string& timeline,
                        const std::string& ready, const SessionRate& rate, bool create) {
    std::ostringstream lua;
    lua << "local out = io.open('" << timeline << "', 'w')\n"
        << "local function now() return ARDOUR.LuaAPI.monotonic_time() end\n"
        << "local function note(text) out:write(text .. '\\n'); out:flush() end\n"
        << "AudioEngine:set_backend('None (Dummy)', '', '')\n"
        << "AudioEngine:set_sample_rate(" << kSampleRate << ")\n"
        << "AudioEngine:set_buffer_size(512)\n"
        << "if AudioEngine:start(false) ~= 0 then note('failed engine'); os.exit(3) end\n";
    if (create) {
        lua << "if not create_session('" << sessionDir << "', 'host', " << kSampleRate
            << ") then note('failed session'); os.exit(3) end\n"
            << "Session:cfg():set_timecode_format(Timecode.TimecodeFormat." << rate.ardourFormat
            << ")\n"
            << "local tracks = Session:new_audio_track(1, 2, nil, 1, 'Audio', "
               "ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)\n"
            << "local plugin = ARDOUR.LuaAPI.new_plugin(Session, 'Quorvelle', "
               "ARDOUR.PluginType.VST3, '')\n"
            << "if plugin:isnil() then note('failed plugin'); os.exit(3) end\n"
            << "tracks:front():add_processor_by_index(plugin, 0, nil, true)\n";
    } else {
        lua << "if not load_session('" << sessionDir
            << "', 'host') then note('failed session'); "
               "os.exit(3) end\n";
    }
    lua << "local function watch(seconds)\n"
        << "  local stop = now() + seconds * 1e6\n"
        << "  while now() < stop do\n"
        << "    note(string.format('pos %d %d %d', now(), Session:transport_sample(), "
           "Session:transport_rolling() and 1 or 0))\n"
        << "    ARDOUR.LuaAPI.usleep(5000)\n"
        << "  end\n"
        << "end\n"
        << "local TRS = ARDOUR.TransportRequestSource.TRS_UI\n"
        // The plug-in connects, the application decides on the reels and opens them. A first
        // roll then runs until the test says the preview draws (software GL compiles its shaders
        // at a launch, for seconds on a loaded machine), and the transport goes back to the start.
        << "watch(5)\n"
        << "note('warmup ' .. now()); Session:request_roll(TRS)\n"
        << "local limit = now() + " << int64_t(kWarmUpLimitSeconds) << " * 1e6\n"
        << "while now() < limit and not ARDOUR.LuaAPI.file_test('" << ready
        << "', ARDOUR.LuaAPI.FileTest.Exists) do\n"
        // It stays within the first reel.
        << "  if Session:transport_sample() > " << int64_t(kWarmUpLoopSeconds * kSampleRate)
        << " then Session:request_locate(0, false, "
           "ARDOUR.LocateTransportDisposition.MustRoll, TRS) end\n"
        << "  watch(0.05)\n"
        << "end\n"
        << "Session:request_stop(false, false, TRS); watch(0.5)\n"
        << "Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, TRS)\n"
        << "watch(1.5)\n"
        << "note('roll ' .. now()); Session:request_roll(TRS); watch(5)\n"
        << "note('locate ' .. now())\n"
        << "Session:request_locate(" << int64_t(kLocateSeconds * kSampleRate)
        << ", false, ARDOUR.LocateTransportDisposition.MustRoll, TRS)\n"
        << "watch(3.5)\n"
        << "note('stop ' .. now()); Session:request_stop(false, false, TRS); watch(2.5)\n"
        << "Session:save_state('', false, false, false, false, false)\n"
        << "note('saved ' .. now())\n"
        << "close_session()\n";
    return lua.str();
}

struct Poll {
    int64_t us = 0;
    int64_t sample = 0;
    bool rolling = false;
};

struct Timeline {
    std::vector<Poll> polls;
    std::map<std::string, int64_t> events;  // request name -> monotonic us
    std::string failure;

    // The DAW's position in seconds at a monotonic instant: the last polled position, moved on
    // at the sample rate from the first poll that saw it while rolling (the transport advances a
    // block at a time), never past the next polled one. Empty outside the polls.
    std::optional<double> positionAt(int64_t us) const {
        auto after = std::upper_bound(polls.begin(), polls.end(), us,
                                      [](int64_t t, const Poll& p) { return t < p.us; });
        if (after == polls.begin() || after == polls.end()) return std::nullopt;
        auto last = std::prev(after);
        if (!last->rolling) return double(last->sample) / kSampleRate;
        auto first = last;
        while (first != polls.begin() && std::prev(first)->sample == last->sample) --first;
        double sample = double(last->sample) + double(us - first->us) * kSampleRate / 1e6;
        for (auto next = after; next != polls.end(); ++next) {
            if (next->sample != last->sample) {
                if (next->sample > last->sample) sample = std::min(sample, double(next->sample));
                break;
            }
        }
        return sample / kSampleRate;
    }

    // Where the DAW's own transport fell behind real time while rolling: between the first
    // polls that saw two successive positions, more real time went by than the transport moved,
    // by at least kDawStallSeconds. The Dummy backend sleeps a block's length after each block,
    // so a block held up on a busy machine is time it never makes up.
    struct Stall {
        int64_t fromUs = 0;  // the first poll that saw the position the transport stood at
        int64_t toUs = 0;    // the first poll that saw it move on
        double lostSeconds = 0;
    };
    std::vector<Stall> stalls() const {
        std::vector<Stall> found;
        const Poll* standing = nullptr;  // the first poll that saw the current position
        for (const Poll& poll : polls) {
            if (!poll.rolling) {
                standing = nullptr;
                continue;
            }
            if (!standing || poll.sample < standing->sample) {
                standing = &poll;
                continue;
            }
            if (poll.sample == standing->sample) continue;
            const double elapsed = double(poll.us - standing->us) / 1e6;
            const double moved = double(poll.sample - standing->sample) / kSampleRate;
            if (elapsed - moved >= kDawStallSeconds)
                found.push_back(Stall{standing->us, poll.us, elapsed - moved});
            standing = &poll;
        }
        return found;
    }

    bool rollingAt(int64_t us) const {
        auto after = std::upper_bound(polls.begin(), polls.end(), us,
                                      [](int64_t t, const Poll& p) { return t < p.us; });
        return after != polls.begin() && std::prev(after)->rolling;
    }
};

Timeline readTimeline(const std::string& path) {
    Timeline timeline;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "pos") {
            Poll poll;
            int rolling = 0;
            if (words >> poll.us >> poll.sample >> rolling) {
                poll.rolling = rolling != 0;
                timeline.polls.push_back(poll);
            }
        } else if (kind == "failed") {
            timeline.failure = line;
        } else {
            int64_t us = 0;
            if (words >> us) timeline.events[kind] = us;
        }
    }
    return timeline;
}

// ---- The application's side ---------------------------------------------------------------

struct Composed {
    int64_t us = 0;
    double sessionSeconds = 0;
};

std::vector<Composed> readFrameTrace(const std::string& path) {
    std::vector<Composed> frames;
    std::ifstream in(path);
    int64_t ns = 0;
    double seconds = 0;
    while (in >> ns >> seconds) frames.push_back(Composed{ns / 1000, seconds});
    return frames;
}

// ---- Figures ------------------------------------------------------------------------------

struct Errors {
    std::vector<int> rolling;  // composed frame - the DAW's frame, per composed picture
    int rollingInReelA = 0;
    int rollingInReelB = 0;
    // Pictures composed for instants when the DAW itself stood still (see Timeline::stalls), not
    // in `rolling`: the application extrapolates the DAW's time between its positions, as it
    // must, and so runs past a DAW that stops keeping time until its next position arrives.
    int duringDawStalls = 0;
    int dawStalls = 0;
    double longestDawStallSeconds = 0;
    std::optional<int> stopError;  // the picture held at the end against the DAW's stop frame
    int64_t stopFrame = -1;
    int64_t heldFrame = -1;
    // The DAW's transport seconds per real second over the roll before the locate: a DAW that
    // cannot keep time shows here first.
    double dawPace = 0;
};

Errors measure(const Timeline& daw, const std::vector<Composed>& frames, double fps) {
    Errors errors;
    const int64_t roll = daw.events.count("roll") ? daw.events.at("roll") : -1;
    const int64_t locate = daw.events.count("locate") ? daw.events.at("locate") : -1;
    const int64_t stop = daw.events.count("stop") ? daw.events.at("stop") : -1;
    if (roll < 0 || locate < 0 || stop < 0) return errors;
    const auto settle = int64_t(kSettleSeconds * 1e6);
    // Frames are counted in the grid of the reel that holds the time: the second reel starts at
    // kReelSeconds, which is not a whole frame at 23.976 or 29.97, and its frames follow the
    // first reel's numbers. A time within half a millisecond of a frame's start is that frame's,
    // as the picture takes it.
    const double toleranceFrames = 0.0005 * fps;
    const auto firstFrameOfB = int64_t(std::floor(kReelSeconds * fps + 1e-6));
    auto frameOf = [=](double seconds) {
        if (seconds < kReelSeconds) return int64_t(std::floor(seconds * fps + toleranceFrames));
        return firstFrameOfB +
               int64_t(std::floor((seconds - kReelSeconds) * fps + toleranceFrames));
    };
    {
        const Poll* first = nullptr;
        const Poll* last = nullptr;
        for (const Poll& poll : daw.polls) {
            if (!poll.rolling || poll.us < roll + settle || poll.us >= locate) continue;
            if (!first) first = &poll;
            last = &poll;
        }
        if (first && last->us > first->us) {
            errors.dawPace = double(last->sample - first->sample) / kSampleRate /
                             (double(last->us - first->us) / 1e6);
        }
    }
    const std::vector<Timeline::Stall> stalls = daw.stalls();
    const auto afterStall = int64_t(kAfterDawStallSeconds * 1e6);
    auto inStall = [&stalls, afterStall](int64_t us) {
        return std::any_of(stalls.begin(), stalls.end(), [us, afterStall](const auto& stall) {
            return us >= stall.fromUs && us < stall.toUs + afterStall;
        });
    };
    for (const Timeline::Stall& stall : stalls) {
        const bool settled = (stall.toUs >= roll + settle && stall.fromUs < locate) ||
                             (stall.toUs >= locate + settle && stall.fromUs < stop);
        if (!settled) continue;
        errors.dawStalls++;
        errors.longestDawStallSeconds = std::max(errors.longestDawStallSeconds, stall.lostSeconds);
    }
    for (const Composed& frame : frames) {
        const bool settled = (frame.us >= roll + settle && frame.us < locate) ||
                             (frame.us >= locate + settle && frame.us < stop);
        if (!settled || !daw.rollingAt(frame.us)) continue;
        const auto position = daw.positionAt(frame.us);
        if (!position) continue;
        if (inStall(frame.us)) {
            errors.duringDawStalls++;
            continue;
        }
        const int64_t composed = frameOf(frame.sessionSeconds);
        errors.rolling.push_back(int(composed - frameOf(*position)));
        (*position < kReelSeconds ? errors.rollingInReelA : errors.rollingInReelB)++;
    }
    // The picture that stays: the last one composed before the script's end.
    const Poll& end = daw.polls.back();
    if (!end.rolling) {
        errors.stopFrame = frameOf(double(end.sample) / kSampleRate);
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->us <= end.us) {
                errors.heldFrame = frameOf(it->sessionSeconds);
                errors.stopError = int(errors.heldFrame - errors.stopFrame);
                break;
            }
        }
    }
    return errors;
}

// The figures of one phase: of the pictures composed (at the instants they were composed for) and
// of those the screen showed.
struct PhaseErrors {
    Errors composed;
    Errors shown;
};

// The session time of each picture seen on screen: tools/make-fixtures numbers the second reel's
// frames from kSecondReelFirstIndex, which tells the reels apart.
constexpr uint32_t kSecondReelFirstIndex = 5000;

// CLOCK_MONOTONIC in microseconds, as the traces have it.
int64_t monotonicUsOf(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

// Each new picture seen: reads that found no index (two pictures met in one read) are left out.
std::vector<Composed> onScreen(const std::vector<ScreenWatch::Seen>& seen, double fps) {
    std::vector<Composed> pictures;
    std::optional<uint32_t> last;
    for (const ScreenWatch::Seen& picture : seen) {
        if (!picture.index || picture.index == last) continue;
        last = picture.index;
        const uint32_t index = *picture.index;
        const bool second = index >= kSecondReelFirstIndex;
        const uint32_t frame = second ? index - kSecondReelFirstIndex : index;
        pictures.push_back(Composed{monotonicUsOf(picture.at),
                                    (second ? kReelSeconds : 0.0) + double(frame) / fps});
    }
    return pictures;
}

int medianOf(std::vector<int> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

int worstOf(const std::vector<int>& values) {
    int worst = 0;
    for (int v : values) {
        if (std::abs(v) > std::abs(worst)) worst = v;
    }
    return worst;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// ---- The test -----------------------------------------------------------------------------

class RealHostTest : public ::testing::TestWithParam<std::tuple<SessionRate, Surroundings>> {
protected:
    const SessionRate& rate() const { return std::get<0>(GetParam()); }
    Surroundings surroundings() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        // The application's clipboard and windows meet no other test's.
        if (!std::getenv("QV_DISPLAY_OF_ITS_OWN"))
            GTEST_SKIP() << "runs on a display of its own (the ctest entries RealHost*)";
        if (!onPath(kArdourLua)) {
            GTEST_SKIP() << "Ardour is not installed (" << kArdourLua
                         << " is not on PATH; Debian package ardour)";
        }
        if (!fs::exists(fs::path(kArdourLibraries) / "ardour-vst3-scanner")) {
            GTEST_SKIP() << "Ardour's VST3 scanner is missing (" << kArdourLibraries
                         << "/ardour-vst3-scanner)";
        }
        char dir[] = "/tmp/qv-real-host.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        base_ = dir;
    }

    void TearDown() override {
        for (ChildProcess* child : {&app_, &ardour_}) child->stop();
        beside_.reset();
        // QV_REAL_HOST_KEEP keeps a passing run's files too, to study its figures.
        if (!base_.empty() && !HasFailure() && !std::getenv("QV_REAL_HOST_KEEP")) {
            std::error_code ignored;
            fs::remove_all(base_, ignored);
        } else if (!base_.empty()) {
            std::printf("the run's homes, logs and session are kept in %s\n", base_.c_str());
        }
    }

    // A home for one phase, shared by the application and Ardour (the plug-in finds the
    // application's socket from it): the application as after a first launch, Ardour with its
    // Dummy backend shown and the built VST3 scanned into its cache.
    std::map<std::string, std::string> prepareHome(const std::string& home) {
        // The shaders that Mesa's software renderer compiles on first use are kept between runs,
        // as a user's are: compiling them stalls the first pictures for seconds.
        auto env = appHomeEnvironment(home, QV_REAL_HOST_CACHE_DIR);
        writeFirstLaunchDone(home, /*diagnosticLogs=*/true);
        fs::create_directories(home + "/config/ardour7");
        std::ofstream(home + "/config/ardour7/config")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
            << "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n  </Config>\n</Ardour>\n";
        env["VST3_PATH"] = fs::path(QV_VST3_BUNDLE).parent_path().string();
        env["LD_LIBRARY_PATH"] = kArdourLibraries;
        auto scanner = spawnChild(
            {std::string(kArdourLibraries) + "/ardour-vst3-scanner", "-q", "-f", QV_VST3_BUNDLE},
            {env, false, home + "/vst3-scan.log"});
        EXPECT_TRUE(scanner.has_value());
        if (scanner) waitFor(*scanner, 60s);
        env.erase("LD_LIBRARY_PATH");
        return env;
    }

    // Whether the preview composes steadily: enough pictures within the last second.
    static bool previewDraws(const std::string& trace) {
        const std::vector<Composed> frames = readFrameTrace(trace);
        if (frames.size() < kWarmUpFramesPerSecond) return false;
        const Composed& last = frames.back();
        const Composed& earlier = frames[frames.size() - kWarmUpFramesPerSecond];
        return monotonicUs() - last.us < 500000 && last.us - earlier.us < 1000000;
    }

    static bool waitFor(ChildProcess& child, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (!child.alive()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void startApp(std::map<std::string, std::string> env, const std::string& trace) {
        env["QV_FRAME_TRACE_FILE"] = trace;
        auto app = spawnChild({QV_TRACED_EXECUTABLE}, {env, false, base_ + "/app.log"});
        ASSERT_TRUE(app.has_value());
        app_ = *app;
        const fs::path socket = env.at("XDG_DATA_HOME") + "/Quorvelle/pro_ipc.sock";
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline && app_.alive() && !fs::exists(socket))
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(fs::exists(socket)) << "the application did not open its socket";
    }

    // Before the DAW's instance connects, a second plug-in instance: on the first run it offers
    // the reels; on both it puts the timecode box at the bottom of the picture and gives both
    // bands a waveform, so that neither the box nor the "learn needed" notice covers the index
    // strip along the picture's top edge, which the test reads off the screen. The console is
    // shown as the plug-in's button shows it.
    void prepareApp(const std::map<std::string, std::string>& env, bool placeReels) {
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        quorvelle::IPCClient client(quorvelle::IPCClient::socketPaths());
        client.setTrackName("Reels");
        client.connect();
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline && !client.isConnectedToPro())
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(client.isConnectedToPro()) << "the link to the application did not connect";
        const SessionRate& rate = this->rate();
        auto reel = [&rate](const std::string& path, double start) {
            return R"({"path":")" + path + R"(","startSeconds":)" + std::to_string(start) +
                   R"(,"durationSeconds":)" + std::to_string(rate.reelSeconds()) + "}";
        };
        client.sendRaw(R"({"type":"tc_settings","on":true,"x":0.5,"y":0.88,"size":0.06,"bg":0.6})");
        std::vector<float> samples(size_t(2 * kReelSeconds * 100));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 + 0.45 * std::sin(double(i) * 0.21));
        client.sendWaveformCache(samples, 100.0, 0.0, 1);
        client.sendWaveformCache(samples, 100.0, 0.0, 2);
        if (placeReels) {
            client.sendRaw(R"({"type":"restore_reels","reels":[)" +
                           reel(fixturePath(rate.reelA), 0) + "," +
                           reel(fixturePath(rate.reelB), kReelSeconds) + "]}");
        }
        client.sendRaw(R"({"type":"show_ui"})");
        std::this_thread::sleep_for(3s);
        client.disconnect();
    }

    // Runs one phase of the DAW's script to its end.
    Timeline runDaw(const std::map<std::string, std::string>& env, const std::string& trace,
                    bool create, int phase, std::vector<ScreenWatch::Seen>* seen,
                    bool* stripFound) {
        const std::string name = base_ + "/phase-" + std::to_string(phase);
        const std::string script = name + ".lua";
        const std::string timeline = name + "-timeline.txt";
        const std::string ready = name + "-ready";
        std::ofstream(script) << phaseScript(base_ + "/session", timeline, ready, rate(), create);
        auto ardour = spawnChild(dawCommand(script),
                                 {env, false, base_ + "/ardour-" + std::to_string(phase) + ".log"});
        if (!ardour) {
            Timeline failed;
            failed.failure = "could not start " + std::string(kArdourLua);
            return failed;
        }
        ardour_ = *ardour;
        const auto deadline = Clock::now() + 150s;
        bool flagged = false;
        std::unique_ptr<ScreenWatch> screen;
        while (ardour_.alive() && Clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            if (!screen && previewDraws(trace))
                screen = std::make_unique<ScreenWatch>(kStripSearchSeconds);
            // The warm-up roll goes on while the strip is looked for on the playing picture.
            if (!flagged && screen && screen->searched()) {
                std::ofstream(ready) << "ready\n";
                flagged = true;
            }
        }
        if (screen) {
            *stripFound = screen->found();
            *seen = screen->seen();
        }
        if (ardour_.alive()) {
            Timeline failed;
            failed.failure = "Ardour's script did not end within 150 s";
            return failed;
        }
        return readTimeline(timeline);
    }

    // One phase: the application started in a fresh home, the DAW's script run, the figures of
    // the pictures composed and of those seen on screen.
    PhaseErrors runPhase(int phase, bool create) {
        const std::string home = base_ + "/home-" + std::to_string(phase);
        const auto env = prepareHome(home);
        const std::string trace = base_ + "/frames-" + std::to_string(phase) + ".txt";
        startApp(env, trace);
        if (HasFatalFailure()) return {};
        // On the reopen the reels come from the plug-in's state saved in the session only.
        prepareApp(env, /*placeReels=*/create);
        if (HasFatalFailure()) return {};
        std::vector<ScreenWatch::Seen> seen;
        bool stripFound = false;
        const Timeline daw = runDaw(env, trace, create, phase, &seen, &stripFound);
        app_.stop();
        EXPECT_TRUE(daw.failure.empty()) << daw.failure;
        EXPECT_GT(daw.polls.size(), 1000u) << "the DAW's script did not run through";
        if (daw.polls.empty()) return {};
        // Kept with the run's files when it fails, beside the composed frames' trace.
        std::ofstream screenLog(base_ + "/screen-" + std::to_string(phase) + ".txt");
        for (const ScreenWatch::Seen& picture : seen)
            screenLog << monotonicUsOf(picture.at) << ' '
                      << (picture.index ? std::to_string(*picture.index) : "-") << '\n';
        PhaseErrors errors;
        errors.composed = measure(daw, readFrameTrace(trace), rate().fps());
        errors.shown = measure(daw, onScreen(seen, rate().fps()), rate().fps());
        const char* what = phase == 1 ? "first run" : "after the reopen";
        print(what, "composed", errors.composed);
        if (stripFound) {
            print(what, "on screen", errors.shown);
        } else {
            std::printf("%s: the preview's index strip was not found on the screen\n", what);
        }
        return errors;
    }

    void print(const char* what, const char* pictures, const Errors& e) const {
        std::printf(
            "%s, %s fps, %s (load %s), %s: rolling %zu frames (%d in reel A, %d in reel B), "
            "error median %+d, worst %+d | stop frame %lld, held %lld, error %s | the DAW kept "
            "%.3f of real time%s, stood still %d times (longest %.0f ms lost), %d pictures then "
            "not counted\n",
            what, rate().name, nameOf(surroundings()), loadAverage().c_str(), pictures,
            e.rolling.size(), e.rollingInReelA, e.rollingInReelB, medianOf(e.rolling),
            worstOf(e.rolling), static_cast<long long>(e.stopFrame),
            static_cast<long long>(e.heldFrame),
            e.stopError ? std::to_string(*e.stopError).c_str() : "none", e.dawPace,
            realtimeAllowed() ? " (realtime)" : "", e.dawStalls, e.longestDawStallSeconds * 1000,
            e.duringDawStalls);
        std::fflush(stdout);
    }

    static void expectFollowed(const Errors& e, const char* what) {
        SCOPED_TRACE(what);
        // Enough pictures in each reel to tell (a preview draws at least a few a second).
        EXPECT_GE(e.rollingInReelA, 10) << "few or no pictures of the first reel while rolling";
        EXPECT_GE(e.rollingInReelB, 10) << "few or no pictures of the second reel while rolling";
        EXPECT_LE(std::abs(worstOf(e.rolling)), 1) << "median " << medianOf(e.rolling);
        // A DAW that keeps stopping cannot tell whether the application follows it.
        EXPECT_LE(size_t(e.duringDawStalls) * 3, e.rolling.size() + size_t(e.duringDawStalls))
            << "the DAW stood still " << e.dawStalls << " times";
        ASSERT_TRUE(e.stopError.has_value()) << "no picture held at the stop";
        EXPECT_EQ(*e.stopError, 0)
            << "held frame " << e.heldFrame << ", stop frame " << e.stopFrame;
    }

    // What runs beside the DAW: started before the first phase, stopped after the last.
    void surround() {
        if (surroundings() == Surroundings::Loaded) {
            if (!realtimeAllowed())
                GTEST_SKIP() << "the DAW's engine cannot have a realtime policy here (chrt -f "
                                "refused), and without it the load stalls the DAW itself";
            beside_ = cpuLoad();
        }
        if (surroundings() == Surroundings::SilentClipboard)
            beside_ = silentClipboard(tookClipboard_);
    }

    std::string base_;
    ChildProcess app_;
    ChildProcess ardour_;
    std::atomic<bool> tookClipboard_{false};
    std::unique_ptr<Beside> beside_;
};

TEST_P(RealHostTest, FollowsRollLocateAndStopBeforeAndAfterTheSessionIsReopened) {
    surround();
    if (IsSkipped()) return;
    const PhaseErrors first = runPhase(1, /*create=*/true);
    if (HasFatalFailure()) return;
    expectFollowed(first.composed, "first run");
    const PhaseErrors reopened = runPhase(2, /*create=*/false);
    if (HasFatalFailure()) return;
    expectFollowed(reopened.composed, "after the reopen");
    if (surroundings() == Surroundings::SilentClipboard) {
        EXPECT_TRUE(tookClipboard_) << "the silent owner never held the display's clipboard";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RealHostTest,
    ::testing::Combine(::testing::Values(SessionRate{"25", "TC25", 25, 1, "host_25_a.mp4",
                                                     "host_25_b.mp4", 250},
                                         SessionRate{"23.976", "TC23976", 24000, 1001,
                                                     "host_23976_a.mp4", "host_23976_b.mp4", 239},
                                         SessionRate{"29.97 DF", "TC2997DF", 30000, 1001,
                                                     "host_2997_a.mp4", "host_2997_b.mp4", 299}),
                       ::testing::Values(Surroundings::Quiet, Surroundings::Loaded,
                                         Surroundings::SilentClipboard)),
    [](const ::testing::TestParamInfo<std::tuple<SessionRate, Surroundings>>& info) {
        return std::string(std::get<0>(info.param).ardourFormat) + "_" +
               nameOf(std::get<1>(info.param));
    });

}  // namespace
}  // namespace qv::test
