/*
 * Pits the check on who sits at the other end of a Unix socket against two sources of facts about
 * processes. A table of cases passes credentials, a policy and a scripted process table to
 * judgePeer and compares both the verdict and the text left in the diagnostic log. The later tests
 * read the real /proc and a real socket, with a forked child as the peer. The log is shared by the
 * process, so the table clears it before each case.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "app/link/PeerCheck.h"
#include "engine/base/DiagnosticLogs.h"
#include "tests/link/LinkTestSupport.h"

namespace qv {
namespace {

// A process table the test writes: start times are read in order from a list, so a test can
// make the process change between the two reads.
class FakeProcesses final : public ProcessInspector {
public:
    // Mutable because startTime() is const in the interface, yet here it uses the list up as it
    // reads.
    mutable std::vector<std::optional<uint64_t>> startTimes;
    // Given for whatever pid is asked, so a case can have the pid name one program and the pidfd
    // another.
    std::optional<std::string> exe;
    // What the pidfd of the peer reads: nothing once the process that connected has ended.
    std::optional<std::string> pidfdExe;

    // Takes the front entry off the list at each call and ignores the pid. With {7, 9} the first
    // read gives 7 and the second 9, which looks like a recycled pid; a third would find the list
    // empty and give nothing, as for a process that has gone.
    std::optional<uint64_t> startTime(pid_t) const override {
        if (startTimes.empty()) return std::nullopt;
        const auto value = startTimes.front();
        startTimes.erase(startTimes.begin());
        return value;
    }
    std::optional<std::string> executable(pid_t) const override { return exe; }
    std::optional<std::string> executableOfPidfd(int) const override { return pidfdExe; }
};

// A descriptor standing for the peer's pidfd (the fake reads nothing through it).
Pidfd somePidfd() { return Pidfd(open("/dev/null", O_RDONLY | O_CLOEXEC)); }

// Each row is a full situation: the credentials, the two policy settings, what the process table
// will say, and the expected verdict and log line. The user is compared before any relaxation
// counts: uid 0 against 1000 is refused even with unverified set.
TEST(PeerCheck, UserAlwaysMustMatchAndTheAllowListNamesHosts) {
    const uid_t us = 1000;
    const std::string host = "/opt/daw/bin/daw";
    struct Case {
        const char* name;
        std::optional<PeerCredentials> peer;
        bool unverified;
        std::vector<std::string> allowList;
        // An empty list makes the fake report no start time. The accepted pidfd row leaves it
        // empty, which shows that its verdict does not hang on the two start time reads.
        std::vector<std::optional<uint64_t>> startTimes;
        std::optional<std::string> exe;
        PeerVerdict verdict;
        std::string logLine;
        // Last and with a default, so that the rows without a pidfd can leave it out.
        std::optional<std::string> pidfdExe = std::nullopt;
    };
    // The last row is the reason for the pidfd. Its start times agree (7 and 7) and the pid now
    // names the allowed host, so a check by pid alone would accept it; the pidfd reads nothing,
    // and that decides the refusal.
    const Case cases[] = {
        {"no credentials", std::nullopt, false, {}, {}, host, PeerVerdict::refusedUnreadable,
         "IPC refus : PID du pair illisible"},
        {"other user", PeerCredentials{42, 1001, {}}, false, {}, {}, host,
         PeerVerdict::refusedOtherUser,
         "IPC REFUS : le pair (pid 42, uid 1001) n'est pas l'utilisateur courant"},
        {"other user, checks relaxed", PeerCredentials{42, 0, {}}, true, {}, {}, host,
         PeerVerdict::refusedOtherUser,
         "IPC REFUS : le pair (pid 42, uid 0) n'est pas l'utilisateur courant"},
        {"same user, no allow-list", PeerCredentials{42, us, {}}, false, {}, {}, host,
         PeerVerdict::accepted, ""},
        {"allowed host", PeerCredentials{42, us, {}}, false, {"/bin/other", host}, {7, 7}, host,
         PeerVerdict::accepted, ""},
        {"host not allowed", PeerCredentials{42, us, {}}, false, {"/bin/other"}, {7, 7}, host,
         PeerVerdict::refusedExecutable,
         "IPC REFUS : le pair (pid 42) n'est pas un hôte autorisé (/opt/daw/bin/daw)"},
        {"relaxed allow-list", PeerCredentials{42, us, {}}, true, {"/bin/other"}, {7, 7}, host,
         PeerVerdict::acceptedUnverified,
         "IPC : vérification du pair DÉSACTIVÉE (ipcAllowUnverifiedPeers)"},
        {"pid recycled during the check", PeerCredentials{42, us, {}}, false, {host}, {7, 9}, host,
         PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification"},
        {"process gone", PeerCredentials{42, us, {}}, false, {host}, {7, std::nullopt}, host,
         PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification"},
        {"executable unreadable", PeerCredentials{42, us, {}}, false, {host}, {7, 7}, std::nullopt,
         PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification"},
        // With the pidfd taken at connect, the process that connected is the one judged.
        {"pidfd of an allowed host", PeerCredentials{42, us, somePidfd()}, false, {host}, {},
         "/bin/other", PeerVerdict::accepted, "", host},
        {"pidfd of another executable", PeerCredentials{42, us, somePidfd()}, false, {host}, {},
         host, PeerVerdict::refusedExecutable,
         "IPC REFUS : le pair (pid 42) n'est pas un hôte autorisé (/bin/other)", "/bin/other"},
        {"peer ended, its pid now an allowed host's", PeerCredentials{42, us, somePidfd()},
         false, {host}, {7, 7}, host, PeerVerdict::refusedProcessChanged,
         "IPC REFUS : le pair (pid 42) a disparu ou changé pendant la vérification",
         std::nullopt},
    };
    test::installLoggingSettings();
    for (const Case& c : cases) {
        // Log and process table start afresh for each row: leftover lines would satisfy or spoil
        // the next comparison, and the fake's start times are used up by reading.
        SyncDiagnosticLog::clear();
        FakeProcesses processes;
        processes.startTimes = c.startTimes;
        processes.exe = c.exe;
        processes.pidfdExe = c.pidfdExe;
        PeerPolicy policy{c.unverified, c.allowList};
        EXPECT_EQ(judgePeer(c.peer, us, policy, processes), c.verdict) << c.name;
        const std::string log = test::syncLogText();
        // A row without a log line demands an empty log, so a plain acceptance must be silent. The
        // others search for the text with its line end, which lets something stand before it on
        // the line but nothing after it.
        if (c.logLine.empty()) {
            EXPECT_EQ(log, "") << c.name;
        } else {
            EXPECT_NE(log.find(c.logLine + "\n"), std::string::npos) << c.name << "\n" << log;
        }
    }
}

TEST(PeerCheck, AllowListSettingIsAColonSeparatedList) {
    // An empty setting is a list of no paths, not a list holding one empty path. The next check
    // drops the empty pieces between two colons and after the last one in the same way.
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
    // Ties the test to the name of its own binary: renaming the link_tests executable breaks this
    // check.
    EXPECT_NE(exe->find("link_tests"), std::string::npos) << *exe;
    // 0x3FFFFFFF is 1073741823, above the highest pid Linux hands out, so no running process can
    // answer to it.
    EXPECT_EQ(proc.startTime(0x3FFFFFFF), std::nullopt);
}

// The pidfd the kernel takes at connect follows the process that connected: readable while it
// runs, nothing once it has ended, whatever process its pid goes to next.
TEST(PeerCheck, ThePeersPidfdReadsItsExecutableOnlyWhileItRuns) {
    const std::string path = std::string(std::getenv("HOME")) + "/peer.sock";
    // A socket file left by an earlier run would make bind fail, since bind does not replace an
    // existing path.
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; the zeroed address then supplies the
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the fork, so the child's connect can complete from the backlog even
    // if it runs ahead of accept4.
    ASSERT_EQ(listen(listener, 1), 0);
    // The pipe holds the child alive: nothing is written to it, and the child's read returns at
    // end of file once the last write end is closed.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must drop its inherited write end, or its own copy would keep the pipe open
        // and its read would wait for ever.
        close(hold[1]);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            _exit(1);
        char byte;
        [[maybe_unused]] const ssize_t ignored = read(hold[0], &byte, 1);  // until released
        // _exit leaves without running the exit handlers and stream flushes that the child
        // inherited from the test process.
        _exit(0);
    }
    close(hold[0]);
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    const auto peer = peerCredentials(accepted);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    // The reads below go through this descriptor, so a kernel that supplies none ends the test
    // here.
    ASSERT_GE(peer->pidfd.get(), 0) << "this kernel pins the peer at connect";
    const ProcessInspector& proc = ProcessInspector::system();
    const auto running = proc.executableOfPidfd(peer->pidfd.get());
    ASSERT_TRUE(running);
    // A fork without an exec keeps running the same file, so the child's path must equal this
    // process's own.
    EXPECT_EQ(running, proc.executable(getpid())) << "the child runs this test's executable";

    // Order matters: closing the write end lets the child finish, and waitpid returns once it has
    // ended. Reading the pidfd before that could still find it running.
    close(hold[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(proc.executableOfPidfd(peer->pidfd.get()), std::nullopt) << "it has ended";
    close(accepted);
    close(listener);
    unlink(path.c_str());
}

}  // namespace
}  // namespace qv
