/*
 * Checks the diagnostic logs at three levels: the functions that build a line, log objects writing
 * into a temporary folder, and the process-wide logs under their real names. The fixture installs
 * in-memory settings, and a test must switch logging on before a log writes anything. Marks show
 * the time since the reset and since the previous mark, while traces show the time since a start
 * that later resets keep. Most fixture tests move a virtual clock by hand; the threaded one uses
 * the system clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"
#include "engine/base/Paths.h"
#include "engine/base/VirtualClock.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;


// The newline that ends the last line adds no empty entry, so an empty file gives no lines.
std::vector<std::string> linesOf(const std::string& path) {
    std::istringstream in(test::readFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DiagnosticLogLines, Forms) {
    struct Case {
        const char* name;
        std::string line;
        std::string expected;
    };
    // Marks pad their times to six characters and traces to nine, and a longer number widens the
    // field instead of being cut. Rounding comes before padding: 999999.6 becomes 1000000, seven
    // digits, which leaves no space after the Δ. A %s in the text must not be taken as a format.
    const Case cases[] = {
        {"mark 3.4 ms after the previous", diagnosticMarkLine("10:00:00.000", 120.0, 3.4, "pas"),
         "10:00:00.000 [+   120ms | Δ     3ms] pas\n"},
        {"mark rounds to the nearest", diagnosticMarkLine("10:00:00.000", 0.5001, 999999.6, "x"),
         "10:00:00.000 [+     1ms | Δ1000000ms] x\n"},
        {"seven digits widen the field", diagnosticMarkLine("10:00:00.000", 1234567, 0, "long"),
         "10:00:00.000 [+1234567ms | Δ     0ms] long\n"},
        {"text unchanged", diagnosticMarkLine("10:00:00.000", 0, 0, " %s \\ é "),
         "10:00:00.000 [+     0ms | Δ     0ms]  %s \\ é \n"},
        {"header",
         diagnosticHeaderLine("10:00:00.000", "lancement de l'application",
                              "2026-12-13 16:03:23 +0100"),
         "10:00:00.000 [+     0ms | Δ     0ms] lancement de l'application | "
         "2026-12-13 16:03:23 +0100\n"},
        {"trace", syncTraceLine("10:00:00.000", 3.4, "IPC"), "10:00:00.000 [+        3ms] IPC\n"},
        {"trace of 1,234,567 ms", syncTraceLine("10:00:00.000", 1234567, "t"),
         "10:00:00.000 [+  1234567ms] t\n"},
        {"trace past nine digits", syncTraceLine("10:00:00.000", 12345678901.0, "t"),
         "10:00:00.000 [+12345678901ms] t\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, c.expected) << c.name;
}

TEST(DiagnosticLogLines, LocalDateHasTheOffsetAndNoLocale) {
    std::setlocale(LC_ALL, "fr_FR.UTF-8");
    const std::string date = localDateText();
    // The locale belongs to the whole process, so it is put back before the checks; later tests
    // then run under "C" even if one fails here.
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")))
        << date;
    // Nanoseconds in, milliseconds out with the fraction kept: 4,400,000 - 1,000,000 = 3,400,000
    // ns, or 3.4 ms.
    EXPECT_DOUBLE_EQ(elapsedMilliseconds(1'000'000, 4'400'000), 3.4);
    EXPECT_DOUBLE_EQ(elapsedMilliseconds(5, 5), 0.0);
}

class ShellLogTest : public testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_shared<InMemorySettings>();
        EngineSettings::install(settings_);
        folder_ = home_.path() + "/logs";
    }
    void enable(bool on) { settings_->set(kDiagnosticLoggingEnabledKey, on); }
    std::string path() const { return folder_ + "/shell.log"; }

    test::TempHome home_;
    std::shared_ptr<InMemorySettings> settings_;
    std::string folder_;
    VirtualClock clock_;
    // The lambda captures the fixture and reads folder_ when called, because file_ is constructed
    // before SetUp gives folder_ its value.
    DiagnosticLogFile file_{"shell.log", [this] { return std::optional(folder_); }};
};

// Groups are the time since the start, the time since the previous mark, and the text. The padding
// is matched loosely, so exact widths need their own check.
const std::regex kMark(R"(\d\d:\d\d:\d\d\.\d{3} \[\+ *(\d+)ms \| Δ *(\d+)ms\] (.*))");

TEST_F(ShellLogTest, ResetThenMarksCountFromTheResetAndThePreviousMark) {
    enable(true);
    MarkDiagnosticLog log(file_, clock_);
    log.mark("avant");
    log.reset("lancement de l'application");
    const auto header = linesOf(path());
    ASSERT_EQ(header.size(), 1u);  // the reset replaced the earlier mark
    EXPECT_TRUE(std::regex_match(
        header[0], std::regex(R"(\d\d:\d\d:\d\d\.\d{3} \[\+     0ms \| Δ     0ms\] lancement de )"
                              R"(l'application \| \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")))
        << header[0];

    clock_.advance(3'400'000);
    log.mark("un");
    // This step is 1,234,560.201 ms, so the total since the reset is 1,234,563.601 ms. They print
    // as 1234560 and 1234564; adding the printed 3 to 1234560 would give 1234563, so the total
    // must come from unrounded times.
    clock_.advance(1'234'563'600'000 - 3'400'000 + 1'000);
    log.mark("deux");
    const auto lines = linesOf(path());
    ASSERT_EQ(lines.size(), 3u);
    struct Expected {
        const char* sinceStart;
        const char* sinceLast;
        const char* text;
    };
    const Expected expected[] = {{"3", "3", "un"}, {"1234564", "1234560", "deux"}};
    for (size_t i = 0; i < 2; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i + 1], m, kMark)) << lines[i + 1];
        EXPECT_EQ(m[1], expected[i].sinceStart);
        EXPECT_EQ(m[2], expected[i].sinceLast);
        EXPECT_EQ(m[3], expected[i].text);
    }
    EXPECT_NE(lines[1].find("[+     3ms | Δ     3ms]"), std::string::npos) << lines[1];
}

TEST_F(ShellLogTest, WithTheSettingOffNothingIsMadeAndNoTimeMoves) {
    MarkDiagnosticLog marks(file_, clock_);
    TraceDiagnosticLog trace(file_, clock_);
    marks.reset("lancement de l'application");
    marks.mark("m");
    trace.log("t");
    EXPECT_FALSE(marks.timesSet());
    EXPECT_FALSE(trace.startNs().has_value());
    trace.reset();  // fixes the trace's start whatever the setting
    EXPECT_EQ(trace.startNs(), clock_.nowNs());
    EXPECT_FALSE(fs::exists(folder_));

    // Switched on later: the first mark shows 0 and 0 and adds to what the file holds.
    enable(true);
    fs::create_directories(folder_);
    std::ofstream(path()) << "earlier run\n";
    // A start kept from the calls made while logging was off would show as 50 ms here.
    clock_.advance(50 * kNsPerMs);
    marks.mark("first");
    const auto lines = linesOf(path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_NE(lines[1].find("[+     0ms | Δ     0ms] first"), std::string::npos) << lines[1];
}

TEST_F(ShellLogTest, TraceResetEmptiesTheFileAndKeepsItsStart) {
    enable(true);
    TraceDiagnosticLog trace(file_, clock_);
    const int64_t launch = clock_.nowNs();
    trace.reset();
    ASSERT_TRUE(fs::exists(path()));
    EXPECT_EQ(fs::file_size(path()), 0u);
    clock_.advance(2 * kNsPerSecond);
    trace.log("before");
    trace.reset();  // the debug sheet's reset
    EXPECT_EQ(fs::file_size(path()), 0u);
    // The second reset must not move the start: 2 s before it plus 1 s after it gives the 3000 ms
    // expected below.
    EXPECT_EQ(trace.startNs(), launch);
    clock_.advance(1 * kNsPerSecond);
    trace.log("after");
    EXPECT_EQ(linesOf(path()).size(), 1u);
    EXPECT_TRUE(std::regex_match(test::readFile(path()),
                                 std::regex(R"(\d\d:\d\d:\d\d\.\d{3} \[\+     3000ms\] after\n)")))
        << test::readFile(path());
}

TEST_F(ShellLogTest, ResetFileIsPrivate) {
    enable(true);
    MarkDiagnosticLog log(file_, clock_);
    log.reset("r");
    struct stat st {};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ShellLogTest, EightThreadsWriteWholeLines) {
    enable(true);
    MarkDiagnosticLog marks(file_, HostClock::system());
    DiagnosticLogFile traceFile("trace.log", [this] { return std::optional(folder_); });
    TraceDiagnosticLog trace(traceFile, HostClock::system());
    marks.reset("r");
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while threads run. The logs are
    // shared by reference, so the join below must come before they go out of scope.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string text = "thread " + std::to_string(t) + " line " +
                                         std::to_string(i) + " " + std::string(40, 'x');
                marks.mark(text);
                trace.log(text);
            }
        });
    for (auto& th : threads) th.join();

    const std::regex traceForm(R"(\d\d:\d\d:\d\d\.\d{3} \[\+ *\d+ms\] (.*))");
    const std::regex text(R"(thread (\d) line (\d+) x{40})");
    struct File {
        std::string path;
        const std::regex& form;
        // Lines to pass over at the start: the marks file opens with its reset header, while the
        // trace was never reset.
        size_t skip;
    };
    const File files[] = {{path(), kMark, 1}, {folder_ + "/trace.log", traceForm, 0}};
    for (const File& f : files) {
        SCOPED_TRACE(f.path);
        const auto lines = linesOf(f.path);
        ASSERT_EQ(lines.size(), f.skip + kThreads * kLines);
        // Holds the next line number due from each thread. Threads may interleave in any way, but
        // one thread's lines must appear in the order it wrote them, with none lost or doubled.
        std::vector<int> next(kThreads, 0);
        for (size_t i = f.skip; i < lines.size(); ++i) {
            std::smatch m, t;
            ASSERT_TRUE(std::regex_match(lines[i], m, f.form)) << lines[i];
            // The text is the last group in both forms, group 3 for marks and 1 for traces. It
            // needs a named string because the matches in t point into it.
            const std::string body = m[m.size() - 1];
            ASSERT_TRUE(std::regex_match(body, t, text)) << body;
            EXPECT_EQ(std::stoi(t[2]), next[size_t(std::stoi(t[1]))]++);
        }
    }
}

TEST(ShellLogs, ProcessWideLogsLiveInTheLogsFolder) {
    auto settings = std::make_shared<InMemorySettings>();
    EngineSettings::install(settings);
    settings->set(kDiagnosticLoggingEnabledKey, true);
    SyncDiagnosticLog::reset();
    DiagnosticLog::reset("lancement de l'application");
    const auto logs = paths::logsDir();
    ASSERT_TRUE(logs);
    EXPECT_EQ(DiagnosticLog::path(), *logs + "/diagnostic_pro.log");
    EXPECT_EQ(SyncDiagnosticLog::path(), *logs + "/sync_debug_pro.log");
    EXPECT_EQ(fs::file_size(SyncDiagnosticLog::path()), 0u);
    const auto lines = linesOf(DiagnosticLog::path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] lancement de l'application | "), std::string::npos);
    // The settings object stays installed after the test, so logging is switched off in it for
    // whatever runs next in the process.
    settings->set(kDiagnosticLoggingEnabledKey, false);
}

}  // namespace
}  // namespace qv
