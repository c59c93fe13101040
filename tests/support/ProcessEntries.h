#pragma once

#include <cstddef>

namespace qv::test {

// Entries of /proc/self/task and /proc/self/fd: the process's threads and open descriptors.
size_t threadCount();
size_t openDescriptorCount();

}  // namespace qv::test
