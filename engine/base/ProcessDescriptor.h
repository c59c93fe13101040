#pragma once

// A descriptor that refers to one process (a pidfd): it turns readable once the process has
// terminated, and it never comes to mean another process that reuses the number.
//
// Called through the system call rather than glibc's wrapper: the first Debian 12 release ships
// a <sys/pidfd.h> without C linkage for C++ callers, so the wrapper does not link there.

#include <sys/types.h>

namespace qv {

// A new descriptor (close-on-exec) for the process `pid`, or -1 with errno set (no such process,
// or a kernel before 5.3).
int openProcessDescriptor(pid_t pid);

}  // namespace qv
