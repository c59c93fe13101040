/*
 * Follows a crash report from its file to the user's choice and the post to the service. The scan
 * tests call CrashReportScan::run with a stored date and a fixed present, and look at the report
 * it picks, the date it wants stored and its journal line. The reporter tests run CrashReporter
 * over such folders with settings in memory, a prompt that answers at once and a virtual clock, so
 * a scan comes when the test advances that clock; the network is waited for in real time. The
 * stored date ties both halves together: it keeps a report from being offered twice, even across
 * launches.
 */
#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/model/UserDefaults.h"
#include "app/shell/CrashPrompt.h"
#include "app/shell/CrashReportScan.h"
#include "app/shell/CrashReporter.h"
#include "app/shell/ServiceAddress.h"
#include "engine/base/Scheduler.h"
#include "engine/base/VirtualClock.h"
#include "tests/model/QtTestApp.h"
#include "tests/shell/JournalCapture.h"
#include "tests/shell/LoopbackService.h"
#include "tests/support/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// An arbitrary but fixed "now" for the scans: 2026-12-13 12:00:00 UTC.
constexpr int64_t kNowMs = 1'797'163'200'000;


// A folder under HOME that the constructor empties, so files left by an earlier run cannot be
// picked. The files' dates are set by hand because the scan chooses by modification time.
class CrashFolder {
public:
    explicit CrashFolder(const std::string& name)
        : path_(fs::path(std::getenv("HOME")) / "crash-tests" / name) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // A file modified at `ms` milliseconds since the epoch.
    fs::path write(const std::string& name, const std::string& content, int64_t ms) const {
        const fs::path file = path_ / name;
        // The stream is a temporary and is closed at the end of this statement. It has to be
        // closed before touch, or its late write would replace the date just set.
        std::ofstream(file, std::ios::binary) << content;
        touch(file, ms);
        return file;
    }
    static void touch(const fs::path& file, int64_t ms) {
        timespec times[2];
        // Splits the milliseconds: 1'797'163'200'001 becomes 1'797'163'200 s and, with the 123
        // added below, 1'000'123 ns. Those 123 ns make a file dated at the stored millisecond a
        // trace later than it, which a scan must not take for newer.
        times[0].tv_sec = times[1].tv_sec = ms / 1000;
        times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000 + 123;  // below the ms
        // With AT_SYMLINK_NOFOLLOW a link gets the date itself. Otherwise dating the link in the
        // pick test would change the report it points to.
        utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    std::string string() const { return path_.string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(CrashReportScan, FirstScanOnAMachineOnlyMarksTheMoment) {
    CrashFolder folder("first");
    folder.write("QuorvellePro-old-1.ips", "old", kNowMs - 60'000);
    // No stored date stands for a machine never scanned: the report is a minute old, yet it is
    // passed over and the present becomes the date to store.
    const auto outcome = CrashReportScan::run(folder.string(), std::nullopt, kNowMs);
    EXPECT_EQ(outcome.storeDateMs, kNowMs);
    EXPECT_FALSE(outcome.report);
    EXPECT_FALSE(outcome.logLine);
}

TEST(CrashReportScan, OffersOnlyTheNewestReportOfOursNewerThanTheStoredDate) {
    CrashFolder folder("pick");
    const int64_t last = kNowMs - 100'000;
    folder.write("QuorvellePro-2026-12-13-115000-10.ips", "at the date", last);
    folder.write("QuorvellePro-2026-12-13-115500-11.ips", "older new", last + 1'000);
    // The reports that count end at last + 5'000. The wrong names below are dated last + 50'000,
    // so one let through by mistake would win the choice and be noticed.
    folder.write("QuorvellePro-2026-12-13-115900-12.ips", "newest", last + 5'000);
    // Not ours, not "ips", names that could carry a header, a folder, a link: all passed over.
    for (const char* name : {"Other-2026.ips", "QuorvellePro-x.ips.txt", "QuorvellePro-x.IPS",
                             "QuorvellePro-a b.ips", "QuorvellePro-a\nb.ips", "QuorvellePro-.ips",
                             "QuorvellePro-a:b.ips"})
        folder.write(name, "not offered", last + 50'000);
    fs::create_directory(folder.path() / "QuorvellePro-sub.ips");
    folder.write("sub-report", "in a subfolder", last + 50'000);
    // A rename keeps the modification time, so the inner report is still dated later than the
    // right one and would win if the scan went into subfolders.
    fs::rename(folder.path() / "sub-report", folder.path() / "QuorvellePro-sub.ips" /
                                                 "QuorvellePro-inner-1.ips");
    fs::create_symlink(folder.path() / "QuorvellePro-2026-12-13-115900-12.ips",
                       folder.path() / "QuorvellePro-link-1.ips");
    CrashFolder::touch(folder.path() / "QuorvellePro-link-1.ips", last + 60'000);

    const auto outcome = CrashReportScan::run(folder.string(), last, kNowMs);
    ASSERT_TRUE(outcome.report);
    EXPECT_EQ(outcome.report->filename, "QuorvellePro-2026-12-13-115900-12.ips");
    EXPECT_EQ(outcome.report->content, "newest");
    // The date to store is the offered report's own and not the present, so a report dated between
    // the two is still newer at the next scan.
    EXPECT_EQ(outcome.storeDateMs, last + 5'000);
    EXPECT_EQ(outcome.logLine, "CrashReporter : rapport de crash détecté "
                               "(QuorvellePro-2026-12-13-115900-12.ips), proposition d'envoi");

    // With its date stored the older new report is never offered, nor one dated exactly there.
    const auto again = CrashReportScan::run(folder.string(), *outcome.storeDateMs, kNowMs);
    EXPECT_FALSE(again.report);
    // With nothing to offer there is no date to store, and the earlier one stays in force.
    EXPECT_FALSE(again.storeDateMs);
}

TEST(CrashReportScan, LongReportIsCutAndOneThatIsNotTextIsLeftForLater) {
    CrashFolder folder("size");
    // Each scan below gets the date of the file before its own, 1 ms earlier, so the files already
    // used in this test are no longer candidates.
    const int64_t last = kNowMs - 100'000;
    // Exactly the limit: whole. One byte more: cut behind the marker, never inside a character.
    folder.write("QuorvellePro-a-1.ips", std::string(CrashReportScan::kMaxReportBytes, 'a'),
                 last + 1);
    auto whole = CrashReportScan::run(folder.string(), last, kNowMs);
    ASSERT_TRUE(whole.report);
    EXPECT_EQ(whole.report->content.size(), CrashReportScan::kMaxReportBytes);

    // The é takes two bytes in UTF-8: after kMaxReportBytes - 1 letters its first byte is the last
    // within the limit and its second lies beyond. The cut must drop both, which leaves the
    // letters and then the marker.
    std::string longer(CrashReportScan::kMaxReportBytes - 1, 'b');
    longer += "é and more";  // the é straddles the limit
    folder.write("QuorvellePro-b-1.ips", longer, last + 2);
    auto cut = CrashReportScan::run(folder.string(), last + 1, kNowMs);
    ASSERT_TRUE(cut.report);
    EXPECT_EQ(cut.report->content,
              std::string(CrashReportScan::kMaxReportBytes - 1, 'b') + CrashReportScan::kCutMarker);

    // The bytes ff and fe occur nowhere in valid UTF-8, so this content cannot pass as text.
    folder.write("QuorvellePro-c-1.ips", "bad \xff\xfe bytes", last + 3);
    auto notText = CrashReportScan::run(folder.string(), last + 2, kNowMs);
    EXPECT_FALSE(notText.report);
    EXPECT_FALSE(notText.storeDateMs);  // the next scan tries again
}

TEST(CrashReportScan, UnreadableFolderIsSaidInTheJournalLine) {
    const std::string missing = std::string(std::getenv("HOME")) + "/no-such-folder";
    const auto outcome = CrashReportScan::run(missing, kNowMs - 1, kNowMs);
    EXPECT_EQ(outcome.logLine, "CrashReporter : " + missing + " illisible");
    // No date is stored for a folder that could not be read; reports in it would otherwise count
    // as seen.
    EXPECT_FALSE(outcome.storeDateMs);
}

// Answers the questions as told and records them.
class FakePrompt final : public CrashPrompt {
public:
    // Unless a test says otherwise, nothing is agreed to.
    Choice firstAnswer = Choice::dontSend;
    bool confirmAnswer = false;
    int asked = 0;
    int confirmed = 0;
    std::vector<std::string> opened;

    void askToSend(std::function<void(Choice)> answer) override {
        ++asked;
        // The answer is given inside the question, before askToSend returns, so a test can check
        // the outcome as soon as it has advanced the clock.
        answer(firstAnswer);
    }
    void confirmSend(std::function<void(bool)> answer) override {
        ++confirmed;
        answer(confirmAnswer);
    }
    // Only notes the path; no viewer is started.
    void openReport(const std::string& path) override { opened.push_back(path); }
};

// Launches of the reporter over one settings store, on virtual time.
class CrashReporterRun : public testing::Test {
protected:
    void SetUp() override { test::ensureQtApplication(); }

    // One launch of the application lasts as long as the returned reporter, while defaults_
    // carries the stored date from launch to launch. wallMs is captured as a fixed value: the wall
    // time the reporter sees does not move when the virtual clock advances.
    std::unique_ptr<CrashReporter> launch(const CrashFolder& folder, int64_t wallMs) {
        auto reporter = std::make_unique<CrashReporter>(CrashReporter::Services{
            main_, scheduler_, defaults_, prompt_, folder.string(), copyFolder_,
            [wallMs] { return wallMs; }, {}});
        // Both delays count in virtual seconds from this call, so a test has to advance the clock
        // by 1.5 s for the first scan and to 25 s for the second.
        reporter->scheduleScan(1.5);
        reporter->scheduleScan(25.0);
        return reporter;
    }

    // Stands before the executor and the scheduler because members are built in the order of their
    // declaration and both are given this clock.
    VirtualClock clock_;
    ManualExecutor main_{clock_};
    ManualScheduler scheduler_{clock_};
    InMemoryUserDefaults defaults_;
    FakePrompt prompt_;
    std::string copyFolder_ = std::string(std::getenv("HOME")) + "/runtime-copies";
};

TEST_F(CrashReporterRun, AReportIsOfferedOnceAcrossLaunches) {
    CrashFolder folder("launches");
    folder.write("QuorvellePro-old-1.ips", "before the first launch", kNowMs - 3'600'000);
    {
        // First launch on this machine: nothing is offered, the moment is stored.
        auto reporter = launch(folder, kNowMs);
        clock_.advance(1'500'000'000);
        EXPECT_EQ(reporter->lastCheckDateMs(), kNowMs);
        // A crash report written before the 25 s scan and dated after that moment is offered then.
        folder.write("QuorvellePro-new-2.ips", "crash", kNowMs + 10'000);
        // After the first 1.5 s this brings the launch to 24.999'999'999 s, one nanosecond before
        // the second scan; the single nanosecond below makes it due.
        clock_.advance(23'499'999'999);
        EXPECT_EQ(prompt_.asked, 0);
        clock_.advance(1);
        EXPECT_EQ(prompt_.asked, 1);
        EXPECT_EQ(reporter->lastCheckDateMs(), kNowMs + 10'000);
    }
    {
        // The next launch offers nothing more, the old report least of all.
        auto reporter = launch(folder, kNowMs + 60'000);
        // 30 s cover both scans of this launch.
        clock_.advance(30'000'000'000);
        EXPECT_EQ(prompt_.asked, 1);
    }
    // A date that is not a date counts as no scan at all.
    defaults_.set(CrashReporter::kLastCheckDateKey, QStringLiteral("yesterday"));
    auto reporter = launch(folder, kNowMs + 120'000);
    clock_.advance(1'500'000'000);
    // As on a first scan, the launch's present is stored, and the reports in the folder, both
    // dated earlier, are not offered.
    EXPECT_EQ(reporter->lastCheckDateMs(), kNowMs + 120'000);
    EXPECT_EQ(prompt_.asked, 1);
}

// What the user answers and what must follow: the number of posts the service receives and of
// second questions asked.
struct Offer {
    CrashPrompt::Choice first;
    bool confirm;
    int posts;
    int confirmations;
};

TEST_F(CrashReporterRun, NothingLeavesUnlessTheUserSendsAndThenOnePostOfTheReport) {
    const std::string content = "Quorvelle Pro crash report\nVersion: 1\nSignal: 11 (SIGSEGV)\n";
    // Only "show" leads to the second question, whose answer then decides about the post. For the
    // first two offers confirm plays no part.
    const Offer offers[] = {
        {CrashPrompt::Choice::dontSend, false, 0, 0},
        {CrashPrompt::Choice::send, false, 1, 0},
        {CrashPrompt::Choice::show, false, 0, 1},
        {CrashPrompt::Choice::show, true, 1, 1},
    };
    int round = 0;
    for (const Offer& offer : offers) {
        SCOPED_TRACE(round);
        test::LoopbackService service;
        defaults_.set(ServiceAddress::kSettingKey, service.base());
        // Put back in every round, as the round before has stored a later date. 11:00 lies before
        // the report's 11:50, which lies before the present of 12:00.
        defaults_.set(CrashReporter::kLastCheckDateKey, QStringLiteral("2026-12-13T11:00:00.000Z"));
        prompt_ = FakePrompt{};
        prompt_.firstAnswer = offer.first;
        prompt_.confirmAnswer = offer.confirm;
        // The report has the same name in each round. A copy left from the round before would give
        // the next one a numbered name.
        fs::remove_all(copyFolder_);
        CrashFolder folder("offer-" + std::to_string(round++));
        const std::string name = "QuorvellePro-2026-12-13-115000-77.ips";
        folder.write(name, content, kNowMs - 600'000);

        auto reporter = launch(folder, kNowMs);
        clock_.advance(1'500'000'000);
        ASSERT_EQ(prompt_.asked, 1);
        EXPECT_EQ(prompt_.confirmed, offer.confirmations);
        // An expected post ends the wait as soon as it arrives. Where none is expected, the full
        // 500 ms pass, so that an unwanted one has time to show up.
        test::spinUntil([&] { return !service.requests().empty(); }, offer.posts ? 5000 : 500);
        ASSERT_EQ(service.requests().size(), static_cast<size_t>(offer.posts));
        if (offer.posts) {
            const auto& post = service.requests()[0];
            EXPECT_EQ(post.method, "POST");
            EXPECT_EQ(post.path, "/api/crash-report-pro");
            EXPECT_EQ(post.body.toStdString(), content);
            EXPECT_EQ(post.header("content-type"), "text/plain");
            EXPECT_EQ(post.header("x-crash-filename").toStdString(), name);
            EXPECT_FALSE(post.header("x-app-version").isEmpty());
            // Ours in the order set, whatever the network layer adds around them.
            std::vector<QByteArray> ours;
            for (const auto& header : post.headerNames())
                if (header == "content-type" || header.startsWith("x-")) ours.push_back(header);
            EXPECT_EQ(ours, (std::vector<QByteArray>{"content-type", "x-crash-filename",
                                                     "x-app-version"}));
        }
        if (offer.first == CrashPrompt::Choice::show) {
            // A private copy, opened, and left where it is, named so that the desktop hands it
            // to a text viewer.
            ASSERT_EQ(prompt_.opened.size(), 1u);
            EXPECT_EQ(prompt_.opened[0], copyFolder_ + "/QuorvellePro-2026-12-13-115000-77.txt");
            EXPECT_TRUE(QMimeDatabase()
                            .mimeTypeForFile(QString::fromStdString(prompt_.opened[0]))
                            .inherits(QStringLiteral("text/plain")));
            EXPECT_EQ(test::readFile(prompt_.opened[0]), content);
            struct stat st {};
            ASSERT_EQ(stat(prompt_.opened[0].c_str(), &st), 0);
            // The mask leaves the permission bits: 0600 lets only the owner read and write the
            // copy, and 0700 below keeps others out of its folder.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            ASSERT_EQ(stat(copyFolder_.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

TEST_F(CrashReporterRun, ShowReportNeverOverwritesAnEarlierCopy) {
    prompt_.firstAnswer = CrashPrompt::Choice::show;
    fs::remove_all(copyFolder_);
    fs::create_directories(copyFolder_);
    const std::string name = "QuorvellePro-2026-12-13-115000-78.ips";
    const std::string earlier = copyFolder_ + "/QuorvellePro-2026-12-13-115000-78.txt";
    std::ofstream(earlier) << "an earlier copy";
    defaults_.set(CrashReporter::kLastCheckDateKey, QStringLiteral("2026-12-13T11:00:00.000Z"));
    CrashFolder folder("copies");
    folder.write(name, "this crash", kNowMs - 600'000);
    auto reporter = launch(folder, kNowMs);
    clock_.advance(1'500'000'000);
    ASSERT_EQ(prompt_.opened.size(), 1u);
    // The name ending in 78.txt is taken, so the new copy gets "-1" before its extension.
    EXPECT_EQ(prompt_.opened[0], copyFolder_ + "/QuorvellePro-2026-12-13-115000-78-1.txt");
    EXPECT_EQ(test::readFile(prompt_.opened[0]), "this crash");
    EXPECT_EQ(test::readFile(earlier), "an earlier copy");
}

TEST_F(CrashReporterRun, DefaultAddressSendsNothingAndSaysSo) {
    test::JournalCapture journal;
    test::RawService anyone(test::RawService::Behaviour::hold);
    prompt_.firstAnswer = CrashPrompt::Choice::send;
    // Only the date is set. The settings are new for each test, so no service address is stored
    // and the default one applies.
    defaults_.set(CrashReporter::kLastCheckDateKey, QStringLiteral("2026-12-13T11:00:00.000Z"));
    CrashFolder folder("default");
    folder.write("QuorvellePro-2026-12-13-115000-79.ips", "crash", kNowMs - 600'000);
    auto reporter = launch(folder, kNowMs);
    clock_.advance(1'500'000'000);
    EXPECT_EQ(prompt_.asked, 1);
    // The condition is never met, so the wait lasts its full 300 ms, in which a connection made
    // late would still be counted.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(anyone.connections(), 0);
    std::vector<std::string> ours;
    // Other code may write to the journal too, so only the lines that begin with "CrashReporter"
    // are compared, in their order.
    for (const auto& line : test::JournalCapture::lines())
        if (line.rfind("CrashReporter", 0) == 0) ours.push_back(line);
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "CrashReporter : rapport de crash détecté "
                        "(QuorvellePro-2026-12-13-115000-79.ips), proposition d'envoi",
                        "CrashReporter : aucun service configuré, rapport non envoyé"}));
}

}  // namespace
}  // namespace qv
