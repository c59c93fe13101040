// Checks the movies of tools/make-fixtures with the ffmpeg command line, independently of the
// engine: their properties as ffprobe sees them, and the index strip of every frame.

#include "tests/support/Fixtures.h"
#include "tests/support/IndexStrip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Two tests load the fixture list, gather results for all fixtures on parallel threads and then
// check them on the test's own thread, where subscripts match because results keep the list's
// order. One test turns ffprobe's text into a Probe and picks its expectations by the fixture's
// kind. The other streams raw frames out of ffmpeg and compares each strip with the fixture's
// first index plus the frame's position. Both run their program through Child, whose output has to
// be read before wait(), since wait() closes the pipe.
extern char** environ;

namespace qv::test {
namespace {

// A program run with its standard output on a pipe (its standard error stays the test's).
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        // The pointers borrow the caller's strings, which outlive the spawn call; the cast only
        // satisfies the char* signature.
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        int fds[2];
        // Several threads spawn children at once. Without O_CLOEXEC a child could inherit
        // another's write end, and that pipe's reader would see no end until both had exited. If
        // no pipe can be made, pid_ and output_ stay -1, so reads fail and wait() gives -1.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicate does not carry the close-on-exec flag, so the child keeps its standard
        // output while both original descriptors close at exec.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            // Keeps wait() from waiting for a process that was never started.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its write end, or reading would never reach the end of the
        // output. After a failed spawn this makes the first read end at once.
        close(fds[1]);
        output_ = fds[0];
    }

    // Reaps the child even when nobody called wait(); after an explicit wait() this does nothing
    // more.
    ~Child() { wait(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads exactly size bytes; false at the end of the output.
    bool read(uint8_t* data, size_t size) {
        // A pipe may hand over less than was asked for: a 640-pixel BGRA strip of 40 rows is
        // 102400 bytes and usually arrives in pieces. A partial frame at the end returns false, so
        // it is not counted.
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(output_, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    std::string readAll() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        // A read interrupted by a signal is retried; the end of the output or another error ends
        // the loop with the text so far.
        while ((n = ::read(output_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) text.append(buffer, size_t(n));
        }
        return text;
    }

    // The exit status; -1 when the program could not start or did not exit normally.
    int wait() {
        // Closing the read end first means a child that is still writing gets a broken pipe
        // instead of blocking on a full one, which would leave waitpid() waiting forever.
        if (output_ >= 0) close(output_);
        output_ = -1;
        if (pid_ > 0) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // Marks the child as reaped, so later calls return the stored status and never wait on
            // a process id that may have been reused.
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int status_ = -1;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One section of ffprobe's compact output ("stream|index=0|codec_name=h264|tag:timecode=...")
// with lower-case keys (Matroska spells its tag TIMECODE).
struct Section {
    std::string kind;
    std::map<std::string, std::string> values;

    // A missing key reads as an empty string, so callers can compare fields without checking first
    // that ffprobe printed them.
    std::string operator[](const std::string& key) const {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

struct Probe {
    int status = -1;
    std::vector<Section> streams;
    Section format;

    // The pointer leads into streams, so it is valid only while this Probe lives and its vector is
    // unchanged.
    const Section* firstStream(const std::string& codecType) const {
        for (const Section& stream : streams) {
            if (stream["codec_type"] == codecType) return &stream;
        }
        return nullptr;
    }
};

Probe probe(const std::string& path) {
    Child child({"ffprobe", "-v", "quiet", "-show_entries",
                 "stream=codec_type,codec_name,codec_tag_string,width,height,r_frame_rate:"
                 "stream_tags=timecode:format=format_name:format_tags=timecode",
                 "-of", "compact", path});
    // The whole output is read before wait(), which closes the pipe.
    std::istringstream lines(child.readAll());
    Probe result;
    result.status = child.wait();
    std::string line;
    while (std::getline(lines, line)) {
        Section section;
        std::istringstream fields(line);
        std::string field;
        // The first field is the bare section name; the rest are key=value pairs.
        std::getline(fields, section.kind, '|');
        while (std::getline(fields, field, '|')) {
            const auto equals = field.find('=');
            if (equals == std::string::npos) continue;
            // Splits at the first equals sign and lowers only the key: "tag:TIMECODE=01:00:00:00"
            // is stored under "tag:timecode" with its value as printed.
            section.values[lower(field.substr(0, equals))] = field.substr(equals + 1);
        }
        if (section.kind == "stream") result.streams.push_back(section);
        if (section.kind == "format") result.format = section;
    }
    return result;
}

// Runs f(fixture) for every fixture at once (each run is mostly the start of an ffmpeg
// process) and returns the results in order, for the test's thread to check.
template <typename F>
auto forEachAtOnce(const std::vector<Fixture>& fixtures, F f) {
    // front() stands only inside decltype and is not evaluated, so an empty list is fine here.
    std::vector<std::future<decltype(f(fixtures.front()))>> runs;
    for (const Fixture& fixture : fixtures) {
        // The async policy forces a thread for each run; the default could defer the work until
        // get() and run it one by one. The fixtures are passed by reference, which holds because
        // every run is collected before the function returns.
        runs.push_back(std::async(std::launch::async, f, std::cref(fixture)));
    }
    std::vector<decltype(f(fixtures.front()))> results;
    for (auto& run : runs) results.push_back(run.get());
    return results;
}

std::vector<Fixture> fixtures() {
    const auto loaded = loadFixtures();
    if (!loaded || loaded->empty()) {
        // Records the failure here, because the empty list returned next makes the callers' loops
        // run zero times and check nothing.
        ADD_FAILURE() << "no fixture manifest in " << fixturesDir()
                      << " (tools/make-fixtures runs as the ctest fixture \"movies\")";
        return {};
    }
    return *loaded;
}

// The video stream's codec and size and the container: what a movie, a cut movie and a lone
// picture all tell.
void expectPicture(const Fixture& fixture, const Probe& probed) {
    // A failed ASSERT leaves only this function, not its caller, so expectMovieProperties() looks
    // for the video stream again before using it.
    ASSERT_EQ(probed.status, 0);
    const Section* video = probed.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ((*video)["codec_name"], fixture.videoCodec);
    EXPECT_EQ((*video)["width"], std::to_string(fixture.width));
    EXPECT_EQ((*video)["height"], std::to_string(fixture.height));
    // ffprobe may name a family of formats, such as "mov,mp4,m4a,3gp,3g2,mj2", so the container is
    // searched for within the name.
    EXPECT_NE(probed.format["format_name"].find(fixture.container), std::string::npos)
        << probed.format["format_name"];
}

void expectMovieProperties(const Fixture& fixture, const Probe& probed) {
    expectPicture(fixture, probed);
    const Section* video = probed.firstStream("video");
    ASSERT_NE(video, nullptr);
    // Compared as text, so the fixture's fraction has to be in the same terms: "48/2" would not
    // match "24/1".
    EXPECT_EQ((*video)["r_frame_rate"], std::to_string(fixture.rateNumerator) + "/" +
                                            std::to_string(fixture.rateDenominator));

    const Section* audio = probed.firstStream("audio");
    // Comparing optionals checks both directions: an unexpected audio stream fails just as a
    // missing one does.
    EXPECT_EQ(audio ? std::optional((*audio)["codec_name"]) : std::nullopt, fixture.audioCodec);

    // The start timecode: a tag of the video stream or of the container, and in the QuickTime
    // family also a timecode track.
    const std::string tag =
        (*video)["tag:timecode"].empty() ? probed.format["tag:timecode"] : (*video)["tag:timecode"];
    EXPECT_EQ(tag.empty() ? std::nullopt : std::optional(tag), fixture.startTimecode);
    const Section* timecodeTrack = nullptr;
    for (const Section& stream : probed.streams) {
        if (stream["codec_tag_string"] == "tmcd") timecodeTrack = &stream;
    }
    if (fixture.startTimecode && fixture.container == "mov") {
        ASSERT_NE(timecodeTrack, nullptr);
        EXPECT_EQ((*timecodeTrack)["tag:timecode"], *fixture.startTimecode);
    } else {
        // A timecode track is also wrong in a mov fixture that has no start timecode.
        EXPECT_EQ(timecodeTrack, nullptr);
    }
}

void expectAudioOnly(const Fixture& fixture, const Probe& probed) {
    ASSERT_EQ(probed.status, 0);
    EXPECT_EQ(probed.firstStream("video"), nullptr);
    const Section* audio = probed.firstStream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(std::optional((*audio)["codec_name"]), fixture.audioCodec);
}

TEST(FixturesTest, FilesHaveTheManifestsProperties) {
    const std::vector<Fixture> all = fixtures();
    const std::vector<Probe> probes =
        forEachAtOnce(all, [](const Fixture& fixture) { return probe(fixture.path()); });
    for (size_t i = 0; i < all.size(); ++i) {
        const Fixture& fixture = all[i];
        const Probe& probed = probes[i];
        SCOPED_TRACE(fixture.name);
        switch (fixture.kind) {
            case FixtureKind::Movie:
                expectMovieProperties(fixture, probed);
                break;
            case FixtureKind::AudioOnly:
                expectAudioOnly(fixture, probed);
                break;
            case FixtureKind::NotAMovie:
                EXPECT_NE(probed.status, 0) << "ffprobe read a file that is not a movie";
                break;
            case FixtureKind::Truncated:
            case FixtureKind::StillImage:
                expectPicture(fixture, probed);
                break;
        }
    }
}

struct StripRun {
    int exitStatus = -1;
    int frames = 0;
    int wrongFrames = 0;
    std::string firstWrong;
};

// Decodes every frame as it is stored (no frame-rate conversion) to BGRA, cut to the strip's
// rows so the pipe carries a tenth of the pixels, and reads each frame's index.
StripRun readStrips(const Fixture& fixture) {
    StripRun run;
    if (fixture.kind != FixtureKind::Movie && fixture.kind != FixtureKind::Truncated) return run;
    // One square block's height: 640 pixels over 16 bits gives 40 rows.
    const int stripHeight = fixture.width / kIndexStripBits;
    Child ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-i", fixture.path(), "-map", "0:v:0",
                  "-fps_mode", "passthrough", "-vf",
                  "crop=iw:" + std::to_string(stripHeight) + ":0:0", "-f", "rawvideo", "-pix_fmt",
                  "bgra", "-"});
    const size_t rowBytes = size_t(fixture.width) * 4;
    std::vector<uint8_t> frame(rowBytes * size_t(stripHeight));
    // The count rises only after a whole frame was handled, so inside the loop it is the
    // zero-based position of the current frame.
    for (; ffmpeg.read(frame.data(), frame.size()); ++run.frames) {
        const auto index = readIndexStrip(frame.data(), fixture.width, stripHeight, rowBytes);
        const uint32_t expected = fixture.firstIndex + uint32_t(run.frames);
        // An unreadable strip is an empty optional, which equals no number and so counts as wrong.
        // The increment runs only on a mismatch, and only the first one is described. With a first
        // index of 100, the third frame has to show 102.
        if (index != expected && run.wrongFrames++ == 0) {
            run.firstWrong = "frame " + std::to_string(run.frames) + " shows " +
                             (index ? std::to_string(*index) : "no index") + ", not " +
                             std::to_string(expected);
        }
    }
    run.exitStatus = ffmpeg.wait();
    return run;
}

TEST(FixturesTest, EveryFrameShowsItsIndex) {
    const std::vector<Fixture> all = fixtures();
    const std::vector<StripRun> runs = forEachAtOnce(all, readStrips);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        if (all[i].kind == FixtureKind::Truncated) {
            // The cut movie keeps readable properties, which the other test checks, but no picture
            // may decode from it.
            EXPECT_EQ(runs[i].frames, 0) << "the cut movie still gave a frame";
            continue;
        }
        if (all[i].kind != FixtureKind::Movie) continue;
        EXPECT_EQ(runs[i].exitStatus, 0);
        EXPECT_EQ(runs[i].frames, all[i].frames);
        EXPECT_EQ(runs[i].wrongFrames, 0) << "first: " << runs[i].firstWrong;
    }
}

}  // namespace
}  // namespace qv::test
