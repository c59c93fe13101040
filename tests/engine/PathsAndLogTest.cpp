#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/ScrubDiagLog.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "engine/base/SocketFolder.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;


// Uses lstat, so a link would report itself and not the file it leads to. If the call fails, the
// test is marked failed and the zeroed struct gives mode 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(SocketFolder, FollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // A relative XDG value is skipped in favour of HOME just as an empty or missing one is. HOME
    // has to be absolute too, so "rel" for both leaves no folder at all.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/Quorvelle"},
        {"", "/home/u", "/home/u/.local/share/Quorvelle"},
        {"relative/data", "/home/u", "/home/u/.local/share/Quorvelle"},
        {nullptr, "/home/u", "/home/u/.local/share/Quorvelle"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"rel", "rel", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(socketfolder::folder(c.xdg, c.home), c.folder);
}

TEST(SocketFolder, RefusesPathsTooLongForTheSocketAddress) {
    EXPECT_EQ(socketfolder::socketPath(std::string("/h"), "pro_ipc.sock"), "/h/pro_ipc.sock");
    // One slash plus as many letters as the address field holds: the folder alone is already too
    // long before a name is added.
    std::string longFolder = "/" + std::string(sizeof(sockaddr_un{}.sun_path), 'a');
    EXPECT_EQ(socketfolder::socketPath(longFolder, "pro_ipc.sock"), std::nullopt);
    EXPECT_EQ(socketfolder::socketPath(std::nullopt, "pro_ipc.sock"), std::nullopt);
    // Exactly fitting, with its terminating zero.
    std::string fits = "/" + std::string(sizeof(sockaddr_un{}.sun_path) - 4, 'b');
    // With Linux's 108-byte field, the folder has 1 + 104 = 105 bytes. "/s" makes 107 and the
    // terminating zero 108, which just fits; "/ss" needs 109.
    EXPECT_TRUE(socketfolder::socketPath(fits, "s").has_value());
    EXPECT_FALSE(socketfolder::socketPath(fits, "ss").has_value());
}

TEST(Paths, XdgFoldersFromTheEnvironment) {
    // The test main points HOME at a temporary folder and clears the XDG variables.
    const std::string home = std::getenv("HOME");
    // Logs and cache go under "Quorvelle Pro", while settings and data sit in the folder
    // "Quorvelle".
    EXPECT_EQ(paths::logsDir(), home + "/.local/state/Quorvelle Pro/logs");
    EXPECT_EQ(paths::cacheDir(), home + "/.cache/Quorvelle Pro");
    EXPECT_EQ(paths::settingsFile(), home + "/.config/Quorvelle/Quorvelle Pro.json");
    EXPECT_EQ(paths::dataDir(), home + "/.local/share/Quorvelle");
    // The variable belongs to the whole process, so it has to be cleared again below, or later
    // tests that resolve the logs folder would leave the temporary home. The check in between is
    // an EXPECT, which lets the clean-up run even when it fails.
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(paths::crashReportsDir(), "/var/state/Quorvelle Pro/crash-reports");
    unsetenv("XDG_STATE_HOME");
}

TEST(Paths, PrivateDirIsCreatedWithMode0700AndSymlinksAreRefused) {
    test::TempHome home;
    std::string dir = home.path() + "/a/b/private";
    ASSERT_TRUE(paths::ensurePrivateDir(dir));
    EXPECT_EQ(modeOf(dir), 0700u);
    // Loosens the existing folder, so the second call has to tighten the mode again and not merely
    // find the folder there.
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(paths::ensurePrivateDir(dir));
    EXPECT_EQ(modeOf(dir), 0700u);

    std::string link = home.path() + "/link";
    // The link leads to a folder that was accepted a moment ago, so a refusal can only come from
    // the link itself.
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    EXPECT_FALSE(paths::ensurePrivateDir(link));
    EXPECT_FALSE(paths::ensurePrivateDir("relative/path"));
}

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test gets fresh settings without a stored value. The fixture keeps its own handle
        // to the installed object, so enable() takes effect on logs that already exist. The log
        // folder is only named here; creating it is left to the first line written.
        settings_ = std::make_shared<InMemorySettings>();
        EngineSettings::install(settings_);
        folder_ = home_.path() + "/logs";
    }
    void enable(bool on) { settings_->set(kDiagnosticLoggingEnabledKey, on); }
    DiagnosticLogFile makeLog() {
        // The log object receives a function that yields the folder, with the path copied into it,
        // so it does not refer back to the fixture.
        return DiagnosticLogFile("test.log", [f = folder_] { return std::optional(f); });
    }
    std::string file() const { return folder_ + "/test.log"; }

    test::TempHome home_;
    std::shared_ptr<InMemorySettings> settings_;
    std::string folder_;
};

TEST_F(LogTest, WritesNothingWhileTheSettingIsOff) {
    auto log = makeLog();
    log.log("hidden");
    EXPECT_FALSE(fs::exists(folder_));
    // The first check covers a setting that was never stored, this one a setting stored as false.
    enable(false);
    log.log("hidden");
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(LogTest, FirstLineCreatesPrivateFolderAndFileWithTimeStamp) {
    enable(true);
    auto log = makeLog();
    log.log("première ligne");
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    std::string text = test::readFile(file());
    // regex_match has to cover the whole text, so this also proves that the file holds one line
    // and that the accented UTF-8 bytes arrive unchanged.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d première ligne\n)")))
        << text;
}

TEST_F(LogTest, CutsAboveTwoMebibytesToWholeLinesBehindTheMarkerLine) {
    enable(true);
    auto log = makeLog();
    // Creates the folder and the file with its private mode. The streams below only truncate that
    // file; they could not create a missing folder.
    log.log("x");
    // Spelled out here instead of taken from markerLine(), so a change to the marker's text shows
    // up in this test.
    const std::string marker = "[journal réduit de moitié : plafond de 2 Mo atteint]\n";
    const size_t cap = DiagnosticLogFile::kCapBytes, keep = DiagnosticLogFile::kKeepBytes;

    // Lines of 100 bytes with a two-byte character that a cut at a byte position would split.
    std::string lines;
    while (lines.size() < cap + 100) {
        // 2 bytes for the é, 97 letters and the line feed make 100. The letter moves on with each
        // line and starts again at "a" after 26 lines, so a cut that lands on a neighbouring line
        // gives different text.
        std::string line = "é" + std::string(97, char('a' + lines.size() / 100 % 26)) + "\n";
        lines += line;
    }
    struct Case {
        const char* name;
        std::string before;
        bool cut;
        std::string kept;  // what stands between the marker and the new line
    };
    // The size is judged before the new line is added: a file of exactly the cap grows past it by
    // 22 bytes uncut, and the next size up triggers the cut.
    const std::string exact = lines.substr(0, cap);
    const std::string over = lines.substr(0, cap + 1);
    // The last 1 MiB of `over` begins inside a line: the cut keeps from the next line on.
    const std::string overTail = over.substr(over.size() - keep);
    // With a cap of 2097152 bytes the tail starts at offset 1048577, which is byte 77 of a line.
    // The next line starts at 1048600, so 23 bytes are dropped and 1048553 remain.
    const std::string overKept = overTail.substr(overTail.find('\n') + 1);
    // Without any line feed the cut starts at the first whole character.
    std::string noLines;
    while (noLines.size() < cap + 1) noLines += "é";
    noLines.resize(cap + 1);  // odd size: the last 1 MiB begins with the second byte of an é
    // The tail starts at odd offset 1048577, in the middle of an é, so one more byte is skipped
    // and 1048575 remain. The odd total size also leaves half a character at the end, which is
    // kept as it is.
    const std::string noLinesKept = noLines.substr(noLines.size() - keep + 1);
    const Case cases[] = {
        {"exactly the cap: no cut", exact, false, ""},
        {"one byte over: whole lines kept", over, true, overKept},
        {"no line feed: whole characters kept", noLines, true, noLinesKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so all bytes are in the
        // file before the log looks at its size.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.before;
        log.log("new line");
        const std::string text = test::readFile(file());
        ASSERT_TRUE(text.ends_with(" new line\n"));
        if (!c.cut) {
            EXPECT_EQ(text.substr(0, c.before.size()), c.before);
            // The new line takes 22 bytes: 12 for the time, a space, 8 for "new line" and the line
            // feed.
            EXPECT_EQ(text.size(), c.before.size() + 22);
            continue;
        }
        ASSERT_EQ(text.substr(0, marker.size()), marker);
        EXPECT_EQ(text.substr(marker.size(), c.kept.size()), c.kept);
        EXPECT_EQ(text.size(), marker.size() + c.kept.size() + 22);
        EXPECT_LE(c.kept.size(), keep);
        // The kept part starts with a whole character (and a whole line when there are lines).
        EXPECT_NE(static_cast<unsigned char>(c.kept[0]) & 0xC0, 0x80);
        EXPECT_EQ(modeOf(file()), 0600u);
        // No temporary file is left beside the log.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    }
    // Checks the test's own data: the expected text really begins at the start of a line.
    EXPECT_TRUE(overKept.starts_with("é"));
}

TEST_F(LogTest, ReplaceRewritesThroughAPrivateFileAndNotThroughALink) {
    enable(true);
    auto log = makeLog();
    log.log("old");
    // Loosens the mode so that the check below shows replace() restoring 0600 and not just leaving
    // it alone.
    chmod(file().c_str(), 0644);
    log.replace([] { return std::string("fresh\n"); });
    EXPECT_EQ(test::readFile(file()), "fresh\n");
    EXPECT_EQ(modeOf(file()), 0600u);

    std::string target = home_.path() + "/elsewhere";
    std::ofstream(target) << "precious\n";
    fs::remove(file());
    ASSERT_EQ(symlink(target.c_str(), file().c_str()), 0);
    log.replace([] { return std::string("fresh\n"); });
    EXPECT_EQ(test::readFile(target), "precious\n");
    EXPECT_TRUE(fs::is_symlink(file()));  // refused, like every write
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    // With the link gone the same object writes again, so a refusal does not disable it for good.
    fs::remove(file());
    log.replace([] { return std::string("fresh\n"); });

    enable(false);
    bool built = false;
    // The text comes from a function so that its cost is spent only when logging is on; the flag
    // shows that it is not even called here.
    log.replace([&] {
        built = true;
        return std::string();
    });
    EXPECT_FALSE(built);
    EXPECT_EQ(test::readFile(file()), "fresh\n");
}

TEST_F(LogTest, ClearRemovesTheFileAndTheNextLineRecreatesIt) {
    enable(true);
    auto log = makeLog();
    log.log("one");
    log.clear();
    EXPECT_FALSE(fs::exists(file()));
    // The same object goes on after clear(), so it must not keep writing to the removed file.
    log.log("two");
    std::string text = test::readFile(file());
    EXPECT_TRUE(text.ends_with(" two\n"));
    EXPECT_EQ(text.find("one"), std::string::npos);
}

TEST_F(LogTest, RefusesSymlinkedFilesAndFolders) {
    enable(true);
    fs::create_directories(folder_);
    std::string target = home_.path() + "/elsewhere";
    std::ofstream(target) << "precious\n";
    // The link is in place before the first line, so the log meets it where it would otherwise
    // create its file.
    ASSERT_EQ(symlink(target.c_str(), file().c_str()), 0);
    makeLog().log("attack");
    EXPECT_EQ(test::readFile(target), "precious\n");

    std::string linkedFolder = home_.path() + "/linkedlogs";
    ASSERT_EQ(symlink(folder_.c_str(), linkedFolder.c_str()), 0);
    // The lambda refers to linkedFolder, which must therefore outlive viaLink. A fresh file name
    // makes its absence from the real folder proof that nothing went through the link.
    DiagnosticLogFile viaLink("other.log", [&] { return std::optional(linkedFolder); });
    viaLink.log("attack");
    EXPECT_FALSE(fs::exists(folder_ + "/other.log"));
}

TEST_F(LogTest, ConcurrentWritersLoseNoLine) {
    enable(true);
    auto log = makeLog();
    // 2400 lines of at most 31 bytes stay under 75 kB, far below the cap, so no cut can remove
    // lines and the exact count below is valid.
    constexpr int kThreads = 8, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    std::istringstream in(test::readFile(file()));
    std::string line;
    std::vector<int> next(kThreads, 0);
    int count = 0;
    const std::regex form(R"(\d\d:\d\d:\d\d\.\d\d\d thread (\d+) line (\d+))");
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line;
        int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[size_t(t)]++);  // each thread's lines whole and in order
        ++count;
    }
    // The order check above cannot notice lines missing at a thread's end; the total does.
    EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogTest, TwoLogObjectsOnOneFileCutItWithoutLosingOrBreakingLines) {
    // Two objects stand for two processes: each has its own lock, so only the file's lock keeps
    // one's cut from dropping the other's lines.
    enable(true);
    auto first = makeLog();
    auto second = makeLog();
    constexpr int kWriters = 4, kLines = 900;
    const std::string padding(1500, 'p');  // about 5.5 MiB in all: several cuts
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            // Odd writers use one object and even writers the other, so two threads share each
            // object while both objects compete for the file.
            DiagnosticLogFile& log = w % 2 ? second : first;
            for (int i = 0; i < kLines; ++i)
                log.log("writer " + std::to_string(w) + " line " + std::to_string(i) + " " +
                        padding);
        });
    for (auto& th : threads) th.join();

    const std::string text = test::readFile(file());
    const std::string marker = DiagnosticLogFile::markerLine();
    ASSERT_TRUE(text.starts_with(marker)) << "the file was cut";
    EXPECT_EQ(text.find(marker, 1), std::string::npos) << "one marker: each cut saw the other";
    std::istringstream in(text.substr(marker.size()));
    std::string line;
    // Cuts keep whole lines, so every line behind the marker has its form.
    const std::regex form(R"(\d\d:\d\d:\d\d\.\d\d\d writer (\d) line (\d+) p{1500})");
    std::vector<int> last(kWriters, -1);
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << line.substr(0, 80);
        const auto w = size_t(std::stoi(m[1]));
        const int i = std::stoi(m[2]);
        // A writer's first surviving line may have any number, since earlier ones were cut away.
        // From there on the numbers must rise by one: after 412 comes 413.
        if (last[w] >= 0) {
            EXPECT_EQ(i, last[w] + 1) << "writer " << w << " lost a line";
        }
        last[w] = i;
    }
    // A writer whose lines survive the cuts ends with its last line; one that finished early may
    // have been cut away entirely.
    int present = 0;
    for (int w = 0; w < kWriters; ++w) {
        if (last[size_t(w)] < 0) continue;
        ++present;
        EXPECT_EQ(last[size_t(w)], kLines - 1) << "writer " << w;
    }
    // Without this, a file that held no lines behind the marker would pass every check above.
    EXPECT_GT(present, 0);
}

// These logs have fixed places and ignore the fixture's folder, but they still follow the setting
// it installs. The files belong to the whole process and may hold earlier lines, so only their
// endings are compared.
TEST_F(LogTest, NamedLogsLiveInTheLogsFolderOfTheHome) {
    enable(true);
    ScrubDiagLog::log("scrub");
    SyncDiagnosticLog::log("sync");
    DiagnosticLog::mark("shell");
    // The test main gave the process its home before any log was used.
    auto logs = paths::logsDir();
    ASSERT_TRUE(logs);
    EXPECT_EQ(ScrubDiagLog::path(), *logs + "/scrub_diag_pro.log");
    EXPECT_TRUE(test::readFile(*logs + "/scrub_diag_pro.log").ends_with(" scrub\n"));
    EXPECT_TRUE(test::readFile(*logs + "/sync_debug_pro.log").ends_with(" sync\n"));
    EXPECT_TRUE(test::readFile(*logs + "/diagnostic_pro.log").ends_with(" shell\n"));
}

}  // namespace
}  // namespace qv
