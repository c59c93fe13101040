#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include "app/link/PeerCheck.h"
#include "engine/base/DiagnosticLogFile.h"
#include "tests/link/LinkTestSupport.h"

namespace qv {
namespace {

// A process table the test writes: start times are read in order from a list, so a test can
// make the process change between the two reads.
class FakeProcesses final : public ProcessInspector {
public:
    mutable std::vector<std::optional<uint64_t>> startTimes;
    std::optional<std::string> exe;

    std::optional<uint64_t> startTime(pid_t) const override {
        if (startTimes.empty()) return std::nullopt;
        const auto value = startTimes.front();
        startTimes.erase(startTimes.begin());
        return value;
    }
    std::optional<std::string> executable(pid_t) const override { return exe; }
};

TEST(PeerCheck, UserAlwaysMustMatchAndTheAllowListNamesHosts) {
    const uid_t us = 1000;
    const std::string host = "/opt/daw/bin/daw";
    struct Case {
        const char* name;
        std::optional<PeerCredentials> peer;
        bool unverified;
        std::vector<std::string> allowList;
        std::vector<std::optional<uint64_t>> startTimes;
        std::optional<std::string> exe;
        PeerVerdict verdict;
        std::string logLine;
    };
    const Case cases[] = {
        {"no credentials", std::nullopt, false, {}, {}, host, PeerVerdict::refusedUnreadable,
         "IPC refus : PID du pair illisible"},
        {"other user", PeerCredentials{42, 1001}, false, {}, {}, host,
         PeerVerdict::refusedOtherUser,
         "IPC REFUS : le pair (pid 42, uid 1001) n'est pas l'utilisateur courant"},
        {"other user, checks relaxed", PeerCredentials{42, 0}, true, {}, {}, host,
         PeerVerdict::refusedOtherUser,
         "IPC REFUS : le pair (pid 42, uid 0) n'est pas l'utilisateur courant"},
        {"same user, no allow-list", PeerCredentials{42, us}, false, {}, {}, host,
         PeerVerdict::accepted, ""},
        {"allowed host", PeerCredentials{42, us}, false, {"/bin/other", host}, {7, 7}, host,
         PeerVerdict::accepted, ""},
        {"host not allowed", PeerCredentials{42, us}, false, {"/bin/other"}, {7, 7}, host,
         PeerVerdict::refusedExecutable,
         "IPC REFUS : le pair (pid 42) n'est pas un hôte autorisé (/opt/daw/bin/daw)"},
        {"relaxed allow-list", PeerCredentials{42, us}, true, {"/bin/other"}, {7, 7}, host,
         PeerVerdict::acceptedUnverified,
         "IPC : vérification du pair DÉSACTIVÉE (ipcAllowUnverifiedPeers)"},
        {"pid recycled during the check", PeerCredentials{42, us}, false, {host}, {7, 9}, host,
         PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification"},
        {"process gone", PeerCredentials{42, us}, false, {host}, {7, std::nullopt}, host,
         PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification"},
        {"executable unreadable", PeerCredentials{42, us}, false, {host}, {7, 7}, std::nullopt,
         PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification"},
    };
    test::installLoggingSettings();
    for (const Case& c : cases) {
        SyncDiagnosticLog::clear();
        FakeProcesses processes;
        processes.startTimes = c.startTimes;
        processes.exe = c.exe;
        PeerPolicy policy{c.unverified, c.allowList};
        EXPECT_EQ(judgePeer(c.peer, us, policy, processes), c.verdict) << c.name;
        const std::string log = test::syncLogText();
        if (c.logLine.empty()) {
            EXPECT_EQ(log, "") << c.name;
        } else {
            EXPECT_NE(log.find(c.logLine + "\n"), std::string::npos) << c.name << "\n" << log;
        }
    }
}

TEST(PeerCheck, AllowListSettingIsAColonSeparatedList) {
    EXPECT_EQ(PeerPolicy::parseAllowList(""), std::vector<std::string>{});
    EXPECT_EQ(PeerPolicy::parseAllowList("/usr/bin/a::/opt/b/b:"),
              (std::vector<std::string>{"/usr/bin/a", "/opt/b/b"}));
}

// The real /proc: our own process is readable and stays the same across the two reads.
TEST(PeerCheck, ReadsThisProcessFromProc) {
    const ProcessInspector& proc = ProcessInspector::system();
    const auto start = proc.startTime(getpid());
    ASSERT_TRUE(start);
    EXPECT_EQ(proc.startTime(getpid()), start);
    const auto exe = proc.executable(getpid());
    ASSERT_TRUE(exe);
    EXPECT_NE(exe->find("link_tests"), std::string::npos) << *exe;
    EXPECT_EQ(proc.startTime(0x3FFFFFFF), std::nullopt);
}

}  // namespace
}  // namespace qv
