/*
 * Runs a probe executable as a child process and judges its relaunch by what is left on disk: the
 * marker file with the copies' lines, and the logs. A test first calls runProbe, which returns
 * once the first copy has ended, then waitForRelaunch, because the second copy is started by a
 * script that QProcess knows nothing of. The marker and the logs are complete enough to judge only
 * after both calls. The tests look at the order of the two processes, the limit on the log's size,
 * the literal treatment of the label and a quit that is refused.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "engine/base/Paths.h"
#include "tests/model/QtTestApp.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;


// The probe's story, one word and its values per line.
std::map<std::string, std::string> linesOf(const std::string& marker) {
    std::map<std::string, std::string> lines;
    std::istringstream text(test::readFile(marker));
    for (std::string line; std::getline(text, line);) {
        const auto space = line.find(' ');
        // A line without a space is a word with no values and is kept with an empty text, so
        // count() still finds it. A word that comes twice keeps the values of its later line.
        lines[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return lines;
}

// Values are counted from 0: for "42 900 fds none", index 1 reads 42, then 900, and answers 900.
// An empty text gives 0.
long long field(const std::string& values, int index) {
    std::istringstream in(values);
    long long value = 0;
    for (int i = 0; i <= index; ++i) in >> value;
    return value;
}

class AppRelauncherTest : public testing::Test {
protected:
    void SetUp() override {
        test::ensureQtApplication();
        // The number gives each SetUp a folder and marker of its own, so a "relaunched" line from
        // an earlier run cannot end the wait of this one.
        folder_ = fs::path(std::getenv("HOME")) / ("relaunch-" + std::to_string(counter_++));
        fs::create_directories(folder_);
        marker_ = (folder_ / "marker").string();
        logFolder_ = *paths::logsDir();
        freshStart_ = logFolder_ + "/fresh_start.log";
        // The log's path is the same for all tests here, so what an earlier one logged has to go.
        // A log that does not exist is no error to fs::remove.
        fs::remove(freshStart_);
    }

    // Runs the probe's first copy to its end; answers its exit status.
    int runProbe(const std::string& label, const std::string& mode = "quit") {
        QProcess probe;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QV_PROBE_MARKER", QString::fromStdString(marker_));
        environment.insert("QV_PROBE_LABEL", QString::fromStdString(label));
        environment.insert("QV_PROBE_MODE", QString::fromStdString(mode));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(QV_RELAUNCH_PROBE), {});
        EXPECT_TRUE(probe.waitForFinished(30'000));
        // A crash of the probe becomes -1, so a caller that expects status 0 cannot take it for a
        // clean end.
        return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    }

    // Waits for the relaunched copy's line (the script polls, pauses 0.4 s and starts it).
    bool waitForRelaunch() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            if (linesOf(marker_).count("relaunched")) {
                // The script's last trace lines follow the start.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static inline int counter_ = 0;
    fs::path folder_;
    std::string marker_;
    std::string logFolder_;
    std::string freshStart_;
};

TEST_F(AppRelauncherTest, NewCopyStartsAfterTheOldOneHasEndedWithNoDescriptorOfOurs) {
    ASSERT_EQ(runProbe("fresh start"), 0);
    ASSERT_TRUE(waitForRelaunch());
    // "first" begins with the first copy's pid, "relaunched" with the new copy's pid and a time,
    // "exit" with a time. Both times are in nanoseconds, so 0.4 s is 400'000'000.
    auto lines = linesOf(marker_);
    ASSERT_TRUE(lines.count("first"));
    ASSERT_TRUE(lines.count("exit"));
    EXPECT_FALSE(lines.count("hooks"));  // the normal quit went through
    const long long firstPid = field(lines["first"], 0);
    EXPECT_NE(field(lines["relaunched"], 0), firstPid);
    // The script waits for the old process to be gone, then 0.4 s more.
    EXPECT_GE(field(lines["relaunched"], 1) - field(lines["exit"], 0), 400'000'000LL);
    // Neither the leaked descriptor of the first copy nor anything else reached the new one.
    EXPECT_NE(lines["relaunched"].find("fds none"), std::string::npos) << lines["relaunched"];

    const std::string log = test::readFile(freshStart_);
    // The line break after the pid belongs to the search: without it, pid 123 would also be found
    // in 1234.
    EXPECT_NE(log.find(" — fresh start — attente de la mort du pid " + std::to_string(firstPid) +
                       "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.rfind("── ", 0), 0u) << log;
    // Signal 0 is never delivered: kill -0 only asks whether the process still exists, which is
    // how the script waits for its end.
    EXPECT_NE(log.find("+ kill -0 " + std::to_string(firstPid)), std::string::npos) << log;
    EXPECT_NE(log.find("+ sleep 0.4"), std::string::npos) << log;
    EXPECT_NE(log.find(QV_RELAUNCH_PROBE), std::string::npos) << log;
    // The log is private.
    EXPECT_EQ(fs::status(freshStart_).permissions() & fs::perms::all, fs::perms::owner_read |
                                                                         fs::perms::owner_write);
}

TEST_F(AppRelauncherTest, LogIsCutToItsLast64KiBOnlyOnce128KiBArePassed) {
    struct Case {
        size_t size;
        bool cut;
    };
    // 131'072 bytes are exactly 128 KiB and stay whole; one byte more brings the cut.
    for (const Case c : {Case{131'072, false}, Case{131'073, true}}) {
        SCOPED_TRACE(c.size);
        // Called again by hand for each case: it removes the log and moves on to a new marker,
        // which the second relaunch needs in order to be told from the first.
        SetUp();
        // An ofstream makes no folders; without this one the prepared log would silently not be
        // written.
        fs::create_directories(logFolder_);
        // Distinct head and tail: the tail is the last 65,536 bytes.
        const std::string before = std::string(c.size - 65'536, 'a') + std::string(65'536, 'b');
        std::ofstream(freshStart_, std::ios::binary) << before;
        ASSERT_EQ(runProbe("cut"), 0);
        ASSERT_TRUE(waitForRelaunch());
        const std::string log = test::readFile(freshStart_);
        // Of 131'073 bytes the 65'537 'a' go and the 65'536 'b' stay. A cut one byte off would
        // show as a leading 'a' or a missing 'b'.
        const std::string kept = c.cut ? std::string(65'536, 'b') : before;
        // The log must have grown behind the kept part, and the second substr below needs that
        // start to lie within the text.
        ASSERT_GT(log.size(), kept.size());
        EXPECT_EQ(log.substr(0, kept.size()), kept);
        const std::string header = "── ";
        EXPECT_EQ(log.substr(kept.size(), header.size()), header);
        EXPECT_FALSE(fs::exists(freshStart_ + ".new"));
    }
}

TEST_F(AppRelauncherTest, LabelIsLoggedLiterallyAndNeverRun) {
    const std::string home = std::getenv("HOME");
    // Each touch would leave a file if a shell evaluated the label: $( ) and backquotes work even
    // inside double quotes, and the semicolon once a quote in the label has closed the script's
    // own. $HOME and \n would show in the log as changed text.
    const std::string label = "it's \"quoted\" $(touch " + home + "/ran-dollar) `touch " + home +
                              "/ran-backquote` $HOME \\n; touch " + home + "/ran-semicolon";
    ASSERT_EQ(runProbe(label), 0);
    ASSERT_TRUE(waitForRelaunch());
    const std::string log = test::readFile(freshStart_);
    EXPECT_NE(log.find(" — " + label + " — attente de la mort du pid "), std::string::npos) << log;
    for (const char* name : {"ran-dollar", "ran-backquote", "ran-semicolon"})
        EXPECT_FALSE(fs::exists(home + "/" + name)) << name;
}

TEST_F(AppRelauncherTest, RefusedQuitEndsTheProcessTwoSecondsLaterAfterItsHooks) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runProbe("swallowed", "refuse"), 0);
    // The measured time includes the start of the probe, so only a lower bound can be checked;
    // 1900 ms leaves a little room below the two seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    ASSERT_TRUE(waitForRelaunch());
    auto lines = linesOf(marker_);
    EXPECT_TRUE(lines.count("hooks"));
    EXPECT_FALSE(lines.count("exit"));  // ended at once, the event loop never returned
    const std::string scrub = test::readFile(logFolder_ + "/scrub_diag_pro.log");
    EXPECT_NE(scrub.find("RELANCE (swallowed) : terminate avalé, sortie franche"),
              std::string::npos)
        << scrub;
}

}  // namespace
}  // namespace qv
