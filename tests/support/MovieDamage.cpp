/*
 * Damages a movie file on disk in one of several ways, so that a test can see how its readers
 * cope. damageMovie first records the file's size and times, then overwrites, cuts, replaces or
 * removes it; the overwriting and replacing cases share writeRandom and keep the original size.
 * Failures are printed with the system's error text and returned as false.
 */
#include "tests/support/MovieDamage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

namespace qv::test {
namespace {

constexpr off_t kTruncatedBytes = 100 * 1024;

// Reads errno, so it has to be called before another system call can change it. Returning false
// lets callers write `ok || fail(...)`.
bool fail(const std::string& what, const std::string& path) {
    std::cerr << "damageMovie: " << what << " " << path << ": " << std::strerror(errno) << "\n";
    return false;
}

// Writes `size` random bytes from the start of the open file.
bool writeRandom(int fd, off_t size) {
    // The fixed seed gives the same garbage in every run, so a failure can be repeated.
    std::mt19937 random(20261217);
    std::vector<uint8_t> block(64 * 1024);
    for (off_t written = 0; written < size;) {
        for (uint8_t& byte : block) byte = uint8_t(random());
        // Writes blocks of 64 KiB and a shorter last one: 150000 bytes go out as 65536, 65536 and
        // 18928. A partial write is carried on from the offset it reached.
        const size_t count = size_t(std::min<off_t>(off_t(block.size()), size - written));
        const ssize_t done = ::pwrite(fd, block.data(), count, written);
        if (done <= 0) return false;
        written += done;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

const char* describe(MovieDamage damage) {
    switch (damage) {
        case MovieDamage::overwritten:
            return "overwritten in place";
        case MovieDamage::overwrittenKeepingTime:
            return "overwritten in place, its modification time kept";
        case MovieDamage::truncated:
            return "truncated to 100 kB";
        case MovieDamage::replacedByGarbage:
            return "removed and replaced by garbage";
        case MovieDamage::removed:
            return "removed";
    }
    return "?";
}

bool damageMovie(const std::string& path, MovieDamage damage) {
    struct stat before {};
    // Has to come before any damage: the size and times are needed afterwards, and a missing file
    // is reported here.
    if (::stat(path.c_str(), &before) != 0) return fail("stat", path);
    switch (damage) {
        case MovieDamage::overwritten:
        case MovieDamage::overwrittenKeepingTime: {
            // Opened without O_TRUNC, so the file keeps its inode and length and a process that
            // has it open sees the new bytes.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return fail("open", path);
            const bool written = writeRandom(fd, before.st_size);
            struct timespec times[2] = {before.st_atim, before.st_mtim};
            bool timed = true;
            struct stat after {};
            // Read after the write, to learn whether the overwriting moved the modification time
            // at all.
            const bool sameTime = ::fstat(fd, &after) == 0 &&
                                  after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                                  after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
            if (damage == MovieDamage::overwrittenKeepingTime) {
                timed = ::futimens(fd, times) == 0;
            } else if (sameTime) {
                // The file system's clock is coarse: a file written moments before may read the
                // same time. A real re-export comes later: its time is moved on by a second.
                times[1].tv_sec += 1;
                timed = ::futimens(fd, times) == 0;
            }
            ::close(fd);
            if (!written) return fail("write", path);
            return timed || fail("futimens", path);
        }
        case MovieDamage::truncated:
            // Cuts the file in place; one shorter than 102400 bytes would instead be extended with
            // zeros.
            return ::truncate(path.c_str(), kTruncatedBytes) == 0 || fail("truncate", path);
        case MovieDamage::replacedByGarbage: {
            // Unlinking first gives the garbage a new inode: a process that still holds the old
            // file open goes on reading the intact movie. O_EXCL makes the create fail if
            // something has taken the name in between.
            if (::unlink(path.c_str()) != 0) return fail("unlink", path);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) return fail("create", path);
            const bool written = writeRandom(fd, before.st_size);
            ::close(fd);
            return written || fail("write", path);
        }
        case MovieDamage::removed:
            return ::unlink(path.c_str()) == 0 || fail("unlink", path);
    }
    return false;
}

}  // namespace qv::test
