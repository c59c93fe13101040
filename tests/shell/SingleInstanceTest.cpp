/*
 * Exercises the rule of one running copy per folder: the first to acquire becomes the owner, a
 * later one becomes the other and can ask the owner to come forward through a socket. The order is
 * acquire, then listen on the owner's side, while the sender retries within its time limit. Owner
 * and sender live in one process here, so the sender runs in its own thread while the main thread
 * spins the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/shell/SingleInstance.h"
#include "tests/model/QtTestApp.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string folder() { return std::string(std::getenv("HOME")) + "/runtime/quorvelle-pro"; }

TEST(SingleInstance, FolderFollowsTheRuntimeDirectoryElseTheDataFolder) {
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(SingleInstance::defaultFolder(), home + "/.local/share/Quorvelle");
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(SingleInstance::defaultFolder(), "/run/user/1000/quorvelle-pro");
    // A relative path is not accepted as a runtime directory, so the result is the same as with
    // the variable unset.
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(SingleInstance::defaultFolder(), home + "/.local/share/Quorvelle");
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(SingleInstance, OneOwnerAtATimeAndTheLockGoesWithIt) {
    test::ensureQtApplication();
    auto first = std::make_unique<SingleInstance>(folder());
    ASSERT_EQ(first->acquire(), SingleInstance::Role::owner);
    struct stat st {};
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    // Only the user may enter the folder: no permission bit is set for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    SingleInstance second(folder());
    EXPECT_EQ(second.acquire(), SingleInstance::Role::other);
    // Destroying the first object releases the lock, and the second can then acquire with the same
    // object that was refused before.
    first.reset();
    EXPECT_EQ(second.acquire(), SingleInstance::Role::owner);
    EXPECT_EQ(SingleInstance(std::nullopt).acquire(), SingleInstance::Role::unavailable);
}

TEST(SingleInstance, ActivationReachesTheOwnerAndTheSocketGoesAtClose) {
    test::ensureQtApplication();
    SingleInstance owner(folder());
    ASSERT_EQ(owner.acquire(), SingleInstance::Role::owner);
    // A socket file left by a copy that died is replaced.
    const std::string path = *owner.socketPath();
    {
        // Bind creates the socket file and close does not remove it, so the path now exists with
        // nobody behind it. A plain bind by the owner would fail on it with an address in use.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    ASSERT_TRUE(owner.listen());
    QSignalSpy activations(&owner, &SingleInstance::activationRequested);

    SingleInstance other(folder());
    ASSERT_EQ(other.acquire(), SingleInstance::Role::other);
    bool sent = false;
    // sendActivation blocks its thread, while the owner needs this thread's event loop to receive
    // the text. Calling it here directly would keep the owner from answering.
    std::thread sender([&] { sent = other.sendActivation(std::chrono::milliseconds(2000)); });
    EXPECT_TRUE(test::spinUntil([&] { return activations.count() == 1; }, 5000));
    // The join comes before sent is read, as the other thread writes it without a lock.
    sender.join();
    EXPECT_TRUE(sent);

    // Other text on the socket activates nothing.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, "quit\n", 5), 5);
        ::close(fd);
    }
    // The condition is never true, so this simply runs the event loop for 200 ms, giving a wrong
    // activation the time to show.
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(activations.count(), 1);

    owner.close();
    EXPECT_FALSE(fs::exists(path));
    // Nobody listens: the sender gives up at its limit.
    EXPECT_FALSE(other.sendActivation(std::chrono::milliseconds(100)));
}

TEST(SingleInstance, ASenderWaitsForAnOwnerThatIsStillStarting) {
    test::ensureQtApplication();
    SingleInstance owner(folder());
    ASSERT_EQ(owner.acquire(), SingleInstance::Role::owner);
    SingleInstance other(folder());
    bool sent = false;
    std::thread sender([&] { sent = other.sendActivation(std::chrono::milliseconds(3000)); });
    test::spinUntil([] { return false; }, 300);  // the owner holds the lock but does not listen yet
    // The spy is attached before listen, so an activation that arrives at once is counted too.
    QSignalSpy activations(&owner, &SingleInstance::activationRequested);
    ASSERT_TRUE(owner.listen());
    EXPECT_TRUE(test::spinUntil([&] { return activations.count() == 1; }, 5000));
    sender.join();
    EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace qv
