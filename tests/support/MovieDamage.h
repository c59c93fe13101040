#pragma once

#include <string>

namespace qv::test {

// What can happen to a movie's file while it plays.
enum class MovieDamage {
    // Written over in place with random bytes of the same size (a re-export over the file).
    overwritten,
    // The same, with its modification time put back: only decoding can tell.
    overwrittenKeepingTime,
    // Cut to its first 100 kB.
    truncated,
    // Removed, and a file of random bytes of the same size made under its name. (A test that
    // tells files apart by inode holds the old one open, as a decoder does, so that the new file
    // cannot be given its number.)
    replacedByGarbage,
    // Removed.
    removed,
};

const char* describe(MovieDamage damage);

// Does it to the file at `path`; false (with the reason written to the test's output) when a
// step fails. The random bytes come from a fixed seed.
bool damageMovie(const std::string& path, MovieDamage damage);

}  // namespace qv::test
