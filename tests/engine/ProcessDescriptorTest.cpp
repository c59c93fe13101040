/*
 * Checks that openProcessDescriptor gives a descriptor that polls readable once its process has
 * ended, and -1 with ESRCH for a process that is gone. Both tests fork a real child; the first
 * holds it on a pipe to choose the moment it ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/ProcessDescriptor.h"

namespace qv {
namespace {

bool readableWithin(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN);
}

TEST(ProcessDescriptor, TurnsReadableWhenItsProcessEnds) {
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Waits until the parent closes its end of the pipe.
        char byte;
        ::close(gate[1]);
        (void)!::read(gate[0], &byte, 1);
        ::_exit(0);
    }
    ::close(gate[0]);

    const int fd = openProcessDescriptor(child);
    ASSERT_GE(fd, 0) << "errno " << errno;
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // This wait runs its full 50 ms when all is well, so it is short; the 10 s below is only an
    // upper bound, as poll returns at once when the child ends.
    EXPECT_FALSE(readableWithin(fd, 50)) << "readable while the process runs";

    ::close(gate[1]);
    EXPECT_TRUE(readableWithin(fd, 10000)) << "not readable after the process ended";
    ::close(fd);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
}

TEST(ProcessDescriptor, RefusesAProcessThatDoesNotExist) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // reaped: the number names no process now

    errno = 0;
    EXPECT_EQ(openProcessDescriptor(child), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace qv
