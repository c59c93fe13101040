/*
 * Opens the listening socket in a folder under HOME, which must be set, and connects clients to it
 * without accepting any. The number of successful connects shows how long a queue the listener
 * asked for.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/link/ListeningSocket.h"

namespace qv {
namespace {

int systemMaximumBacklog() {
    // If the file cannot be opened, the value stays at SOMAXCONN.
    int value = SOMAXCONN;
    std::ifstream("/proc/sys/net/core/somaxconn") >> value;
    return value;
}

// Every plug-in instance of every host connects when the application starts: while the
// application is busy none of them may find the queue full.
TEST(ListeningSocket, QueuesAsManyConnectionsAsTheSystemAllows) {
    const std::string folder = std::string(std::getenv("HOME")) + "/link";
    const std::string path = folder + "/pro_ipc.sock";
    const auto listener = openListeningSocket(folder, path);
    ASSERT_TRUE(listener.ok()) << listener.error().message;

    const int wanted = std::min(systemMaximumBacklog(), 64);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array holds leaves the zeroed last byte as terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    std::vector<int> clients;
    int queued = 0;
    for (int i = 0; i < wanted; ++i) {
        // Non-blocking, so that a full queue gives EAGAIN at once instead of hanging the test.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
            break;
        }
        ++queued;
    }
    EXPECT_EQ(queued, wanted) << "connections queued before any accept";
    // The clients stay open until the count has been checked.
    for (const int fd : clients) ::close(fd);
    ::close(listener.value());
}

}  // namespace
}  // namespace qv
