// The accessibility layer: window titles through the simulated user interface, termination
// observers, and the Linux backend against real processes standing in for the plug-in's host.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/accessibility/LinuxAccessibility.h"
#include "platform/accessibility/SimulatedAccessibility.h"

namespace qv::ax {
namespace {

using Titles = std::vector<std::optional<std::string>>;

const std::string kProTools(kProToolsBundleIdentifier);

// The lookup has to pass over process 10, whose window title looks right but whose identifier
// differs, and stop at 20 although 30 shares its identifier. Titles keep the window order, and a
// window without a title keeps its place as nullopt.
TEST(SimulatedAccessibilityTest, WindowTitlesOfTheFirstApplicationWithTheBundleIdentifier) {
    SimulatedAccessibility ax;
    ax.launch("com.example.Editor", 10);
    ax.setWindows(10, {"Edit: Not Pro Tools"});
    ax.launch(kProTools, 20);
    ax.setWindows(20, {std::nullopt, "Edit: Reel 1", "Mix: Reel 1"});
    ax.launch(kProTools, 30);
    ax.setWindows(30, {"Edit: Second instance"});

    EXPECT_EQ(firstRunningApplication(ax, kProTools),
              (RunningApplication{kProTools, 20, "Pro Tools"}));
    Result<Titles> titles = windowTitles(ax, kProTools);
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles.value(), (Titles{std::nullopt, "Edit: Reel 1", "Mix: Reel 1"}));
}

// Each case makes the window list unreadable in another way, and the caller must get an error it
// can tell apart from an application with no windows.
TEST(SimulatedAccessibilityTest, UnreadableWindowListsAreErrors) {
    struct Case {
        const char* name;
        std::function<void(SimulatedAccessibility&)> describe;
        ReadError expected;
    };
    const std::vector<Case> cases{
        {"not running", [](SimulatedAccessibility&) {}, ReadError::invalidElement},
        {"untrusted",
         [](SimulatedAccessibility& ax) {
             // The application runs and has a window, so the missing trust is the one thing left
             // to cause the error.
             ax.launch(kProTools, 20);
             ax.setWindows(20, {"Edit: A"});
             ax.setTrusted(false);
         },
         ReadError::apiDisabled},
        {"no window list", [](SimulatedAccessibility& ax) { ax.launch(kProTools, 20); },
         ReadError::noValue},
        {"read error",
         [](SimulatedAccessibility& ax) {
             // launch() returns the application's own element, the one that carries the window
             // list.
             ax.setAttributeError(ax.launch(kProTools, 20), std::string(kWindowsAttribute),
                                  ReadError::cannotComplete);
         },
         ReadError::cannotComplete},
        {"not a list of elements",
         [](SimulatedAccessibility& ax) {
             // A string where a list of elements belongs gives the same error as a read that could
             // not complete.
             ax.setAttribute(ax.launch(kProTools, 20), std::string(kWindowsAttribute),
                             std::string("Edit: A"));
         },
         ReadError::cannotComplete},
    };
    for (const Case& c : cases) {
        // A fresh simulation per case keeps one case's trust setting and attributes out of the
        // next.
        SimulatedAccessibility ax;
        c.describe(ax);
        Result<Titles> titles = windowTitles(ax, kProTools);
        // Stops the test here on an unexpected success, since there would be no error to look at
        // below.
        ASSERT_FALSE(titles) << c.name;
        EXPECT_EQ(readErrorOf(titles.error()), c.expected) << c.name;
    }
}

// A number and a failed read each cost one title, not the whole list: the third window is still
// reported in its place.
TEST(SimulatedAccessibilityTest, TitlesThatAreNotTextCountAsMissing) {
    SimulatedAccessibility ax;
    ax.launch(kProTools, 20);
    std::vector<Element> windows = ax.setWindows(20, {"a", "b", "c"});
    ax.setAttribute(windows[0], std::string(kTitleAttribute), 3.0);
    ax.setAttributeError(windows[1], std::string(kTitleAttribute), ReadError::cannotComplete);
    Result<Titles> titles = windowTitles(ax, kProTools);
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles.value(), (Titles{std::nullopt, std::nullopt, "c"}));
}

// Covers three effects of an ending process: observers holding a token are told, the application
// leaves the list, and elements obtained earlier stop answering.
TEST(SimulatedAccessibilityTest, TerminationReachesLiveObserversOnlyAndInvalidatesElements) {
    SimulatedAccessibility ax;
    std::vector<Element> windows;
    ax.launch("com.example.Editor", 10);
    ax.launch(kProTools, 20);
    windows = ax.setWindows(20, {"Edit: A"});

    std::vector<RunningApplication> seenByFirst;
    std::vector<RunningApplication> seenBySecond;
    // Declared ahead of the first observer because that handler captures it by reference and
    // resets it.
    std::shared_ptr<void> second;
    // The first handler drops the second one's token: the second is not called any more.
    std::shared_ptr<void> first = ax.observeTerminations([&](const RunningApplication& app) {
        seenByFirst.push_back(app);
        second.reset();
    });
    second =
        ax.observeTerminations([&](const RunningApplication& app) { seenBySecond.push_back(app); });

    ax.terminate(20);
    EXPECT_EQ(seenByFirst, (std::vector<RunningApplication>{{kProTools, 20, "Pro Tools"}}));
    // Holds only if the first observer is called before the second, and if the second token is
    // checked again during the round of calls.
    EXPECT_TRUE(seenBySecond.empty());
    EXPECT_FALSE(firstRunningApplication(ax, kProTools));
    // The element was obtained while the process ran; its end must show as an error, not as the
    // old title.
    Result<Value> title = ax.attributeValue(windows[0], kTitleAttribute);
    ASSERT_FALSE(title);
    EXPECT_EQ(readErrorOf(title.error()), ReadError::invalidElement);

    first.reset();
    // Process 10 was still running, so this is a real termination that the dropped token must not
    // hear.
    ax.terminate(10);
    EXPECT_EQ(seenByFirst.size(), 1u) << "a dropped token hears nothing";
    ax.terminate(10);  // not running any more: nothing to report
}

// The main loop of these tests: poll(2) over the watched descriptors.
class PollingWatcher final : public DescriptorWatcher {
public:
    // The returned object is the registration: destroying it removes the entry. Entries are keyed
    // by a running id instead of the descriptor, so two watches on the same descriptor number stay
    // apart.
    std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> readable) override {
        const int id = nextId_++;
        watches_->emplace(id, Entry{fd, std::move(readable)});
        return std::make_unique<Registration>(watches_, id);
    }

    size_t size() const { return watches_->size(); }

    // Waits up to `timeoutMs` for a watched descriptor to turn readable and runs the callbacks of
    // those that are. Answers whether any ran.
    bool dispatch(int timeoutMs) {
        // The poll set is a copy of the table, because callbacks may add or remove watches while
        // the results are worked through.
        std::vector<pollfd> fds;
        std::vector<int> ids;
        for (const auto& [id, entry] : *watches_) {
            fds.push_back(pollfd{entry.fd, POLLIN, 0});
            ids.push_back(id);
        }
        // A timeout and a poll error both count as nothing having run. With a timeout of 0 this
        // looks once and does not wait.
        if (fds.empty() || ::poll(fds.data(), fds.size(), timeoutMs) <= 0) return false;
        bool ran = false;
        for (size_t i = 0; i < fds.size(); ++i) {
            // Looked up again by id, since an earlier callback in this round may have dropped this
            // watch.
            auto found = watches_->find(ids[i]);
            if (!(fds[i].revents & POLLIN) || found == watches_->end()) continue;
            // Runs from a copy: a callback that drops its own watch erases the entry, and with it
            // the function being executed.
            std::function<void()> callback = found->second.readable;
            callback();
            ran = true;
        }
        return ran;
    }

private:
    struct Entry {
        int fd;
        std::function<void()> readable;
    };
    using Table = std::map<int, Entry>;
    // Shares ownership of the table, so a registration that outlives the watcher can still erase
    // its entry.
    struct Registration final : Watch {
        Registration(std::shared_ptr<Table> table, int id) : table(std::move(table)), id(id) {}
        ~Registration() override { table->erase(id); }
        std::shared_ptr<Table> table;
        int id;
    };

    std::shared_ptr<Table> watches_ = std::make_shared<Table>();
    int nextId_ = 1;
};

// A child process that waits until it is killed.
class Child {
public:
    Child() {
        pid_ = ::fork();
        if (pid_ == 0) {
            // pause() returns after a handled signal, hence the loop. The child must not leave it,
            // or it would go on running the tests as a second copy.
            for (;;) ::pause();
        }
    }
    // Leaves neither a running process nor a zombie behind, also when an assertion ends the test
    // early.
    ~Child() {
        kill();
        reap();
    }
    pid_t pid() const { return pid_; }
    void kill() {
        // Once reaped, the process number may belong to another process, so no signal is sent to
        // it.
        if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
    }
    void reap() {
        if (pid_ <= 0 || reaped_) return;
        int status = 0;
        // A signal can interrupt the wait before the child has ended; in that case it is simply
        // repeated.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// The backend keeps using the watcher and reads hostPid through the lambda, so it is declared last
// and destroyed first. A hostPid of 0 stands for no connection yet; tests change it to play a new
// connection.
class LinuxAccessibilityTest : public ::testing::Test {
protected:
    PollingWatcher watcher;
    pid_t hostPid = 0;
    LinuxAccessibility ax{watcher, [this] { return hostPid; }};
};

// Follows one host from before the connection to after its end. The end has to come through the
// watched descriptor, so it is seen when the loop dispatches.
TEST_F(LinuxAccessibilityTest, TheHostOfTheLastConnectionIsProToolsUntilItEnds) {
    EXPECT_TRUE(ax.runningApplications().empty()) << "no connection yet";
    Child host;
    ASSERT_GT(host.pid(), 0);
    hostPid = host.pid();

    std::vector<RunningApplication> ended;
    std::shared_ptr<void> token =
        ax.observeTerminations([&](const RunningApplication& app) { ended.push_back(app); });
    EXPECT_EQ(ax.runningApplications(),
              (std::vector<RunningApplication>{{kProTools, host.pid(), "Pro Tools"}}));
    EXPECT_EQ(watcher.size(), 1u);
    EXPECT_FALSE(watcher.dispatch(0)) << "nothing to report while the host runs";

    host.kill();
    // The 10 seconds are an upper limit; poll returns as soon as the descriptor turns readable.
    // The child is not reaped yet, so its end is noticed while it is a zombie.
    ASSERT_TRUE(watcher.dispatch(10000));
    EXPECT_EQ(ended, (std::vector<RunningApplication>{{kProTools, host.pid(), "Pro Tools"}}));
    EXPECT_EQ(watcher.size(), 0u) << "the ended host is no longer watched";
    EXPECT_TRUE(ax.runningApplications().empty());
    host.reap();
    // hostPid still holds the old number, now without a process behind it, and asking again must
    // not report the end twice.
    EXPECT_TRUE(ax.runningApplications().empty()) << "an ended host stays ended";
    EXPECT_EQ(ended.size(), 1u);
}

// Two ways of being over are told apart from running: a zombie, whose number still exists, and a
// reaped child, whose number is free.
TEST_F(LinuxAccessibilityTest, AHostAlreadyEndedIsNotRunning) {
    Child zombie;
    zombie.kill();
    // Waits for the end without reaping: the process stays as a zombie.
    siginfo_t info{};
    // kill() can return before the process has ended, so the test waits; WNOWAIT leaves the child
    // to be reaped by the destructor.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie.pid()), &info, WEXITED | WNOWAIT), 0);
    hostPid = zombie.pid();
    EXPECT_TRUE(ax.runningApplications().empty());
    EXPECT_EQ(watcher.size(), 0u);

    Child gone;
    gone.kill();
    gone.reap();
    hostPid = gone.pid();
    EXPECT_TRUE(ax.runningApplications().empty());
}

// The new process number is picked up when the running applications are asked for. The first host
// lives on, but its watch is replaced, so the count stays at 1.
TEST_F(LinuxAccessibilityTest, AnotherHostReplacesTheWatchedOne) {
    Child first;
    Child second;
    std::vector<RunningApplication> ended;
    std::shared_ptr<void> token =
        ax.observeTerminations([&](const RunningApplication& app) { ended.push_back(app); });
    hostPid = first.pid();
    ASSERT_EQ(ax.runningApplications().size(), 1u);
    hostPid = second.pid();
    EXPECT_EQ(ax.runningApplications(),
              (std::vector<RunningApplication>{{kProTools, second.pid(), "Pro Tools"}}));
    EXPECT_EQ(watcher.size(), 1u);

    second.kill();
    ASSERT_TRUE(watcher.dispatch(10000));
    // The first host does not appear: being replaced is not reported as an end.
    EXPECT_EQ(ended, (std::vector<RunningApplication>{{kProTools, second.pid(), "Pro Tools"}}));
}

// The host is alive throughout, so the refusals come from the backend and not from a missing
// process.
TEST_F(LinuxAccessibilityTest, UntrustedAndNoElementCanBeReadOrDriven) {
    Child host;
    hostPid = host.pid();
    const Element application = ax.applicationElement(host.pid());
    EXPECT_EQ(ax.performAction(application, kPressAction), ActionResult::apiDisabled);
    EXPECT_EQ(readErrorOf(ax.setAttributeValue(application, "AXFrontmost", true).error()),
              ReadError::apiDisabled);
    EXPECT_EQ(readErrorOf(ax.elementAtPosition(10, 10).error()), ReadError::apiDisabled);
    EXPECT_EQ(readErrorOf(ax.focusedElement().error()), ReadError::apiDisabled);
    EXPECT_FALSE(ax.activate(host.pid()));
    EXPECT_EQ(ax.frontmostApplication(), std::nullopt);
    EXPECT_FALSE(ax.isProcessTrusted(TrustPrompt::none));
    EXPECT_FALSE(ax.isProcessTrusted(TrustPrompt::show)) << "no prompt can change it";
    Result<Titles> titles = windowTitles(ax, kProTools);
    ASSERT_FALSE(titles);
    // The host is found first; the error is the refusal to read, not invalidElement as for an
    // application that is not running.
    EXPECT_EQ(readErrorOf(titles.error()), ReadError::apiDisabled);
}

// Another thread sees the host running; the watch waits for the main thread's next call.
TEST_F(LinuxAccessibilityTest, AnotherThreadSeesTheHost) {
    Child host;
    hostPid = host.pid();
    std::vector<RunningApplication> seen;
    // Joined at once, so the vector is not read while the other thread writes it.
    std::thread([&] { seen = ax.runningApplications(); }).join();
    EXPECT_EQ(seen, (std::vector<RunningApplication>{{kProTools, host.pid(), "Pro Tools"}}));
    // The call from the other thread saw the host but added no watch; the main thread's call below
    // does.
    EXPECT_EQ(watcher.size(), 0u);
    EXPECT_EQ(ax.runningApplications().size(), 1u);
    EXPECT_EQ(watcher.size(), 1u);

    host.kill();
    ASSERT_TRUE(watcher.dispatch(10000));
    std::thread([&] { seen = ax.runningApplications(); }).join();
    EXPECT_TRUE(seen.empty()) << "ended on the main loop";

    // This process number is not passed through a main-thread call, so the other thread has to
    // find out by itself that nothing runs there.
    Child gone;
    gone.kill();
    gone.reap();
    hostPid = gone.pid();
    std::thread([&] { seen = ax.runningApplications(); }).join();
    EXPECT_TRUE(seen.empty()) << "never seen alive";
}

}  // namespace
}  // namespace qv::ax
