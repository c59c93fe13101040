// Descriptor watches on the Qt event loop, and the Linux accessibility backend reporting the end
// of the plug-in's host through them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "app/model/QtDescriptorWatcher.h"
#include "platform/accessibility/LinuxAccessibility.h"
#include "tests/model/QtTestApp.h"

namespace qv {
namespace {

// Gives each test a watcher on the shared Qt application. Nothing runs the event loop in the
// background, so callbacks arrive only while a test processes events.
class QtDescriptorWatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs before any fixture object is built, so the application already exists when the
        // watcher member is constructed.
        test::ensureQtApplication();
    }
    void TearDown() override {
        // Objects released with deleteLater() wait for an event loop, and none runs between tests,
        // so they are deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QtDescriptorWatcher watcher;
};

TEST_F(QtDescriptorWatcherTest, CallsWhileReadableUntilTheWatchIsDestroyedInsideItsCallback) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int calls = 0;
    // Declared ahead of the assignment so that the callback can capture it by reference and
    // destroy the watch from within its own call.
    std::unique_ptr<ax::DescriptorWatcher::Watch> watch;
    watch = watcher.watchReadable(fds[0], [&] {
        ++calls;
        watch.reset();
    });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 0) << "nothing to read yet";

    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    ASSERT_TRUE(test::spinUntil([&] { return calls > 0; }, 10000));
    // Still readable, but the watch is gone.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // The byte is never read, so a watch that survived its reset would have fired again during the
    // extra pass.
    EXPECT_EQ(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(QtDescriptorWatcherTest, TheHostsEndReachesTheTerminationObserversOnTheEventLoop) {
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        // The loop keeps the child from ever returning into the test framework, even if a handled
        // signal ends pause().
        for (;;) ::pause();
    }
    ax::LinuxAccessibility accessibility(watcher, [host] { return host; });
    std::vector<ax::RunningApplication> ended;
    std::shared_ptr<void> token = accessibility.observeTerminations(
        [&](const ax::RunningApplication& app) { ended.push_back(app); });
    EXPECT_EQ(accessibility.runningApplications().size(), 1u);

    ::kill(host, SIGKILL);
    EXPECT_TRUE(test::spinUntil([&] { return !ended.empty(); }, 10000));
    EXPECT_EQ(ended, (std::vector<ax::RunningApplication>{
                         {std::string(ax::kProToolsBundleIdentifier), host,
                          std::string(ax::kProToolsName)}}));
    // The host has not been waited for yet, so its process entry still exists; a killed but
    // unreaped host must nevertheless count as ended.
    EXPECT_TRUE(accessibility.runningApplications().empty());
    int status = 0;
    // Reaps the child last, retrying when a signal interrupts the wait.
    while (::waitpid(host, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace
}  // namespace qv
