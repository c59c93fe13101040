/*
 * Counts a folder's entries, leaving out names that start with a dot; a folder that does not open
 * counts 0.
 */
#include "tests/support/ProcessEntries.h"

#include <dirent.h>

namespace qv::test {

namespace {

size_t entriesIn(const char* folder) {
    size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

}  // namespace

size_t threadCount() { return entriesIn("/proc/self/task"); }
// Includes the descriptor that opendir() holds during the count.
size_t openDescriptorCount() { return entriesIn("/proc/self/fd"); }

}  // namespace qv::test
