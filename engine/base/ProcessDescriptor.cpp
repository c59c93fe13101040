/*
 * Makes the raw system call without flags, narrowing its long result to int.
 */
#include "engine/base/ProcessDescriptor.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace qv {

int openProcessDescriptor(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
}

}  // namespace qv
