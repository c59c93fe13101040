// The identity of a movie's file, taken when it opens, against what the path names later.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/MovieFileWatch.h"
#include "tests/support/MovieDamage.h"
#include "tests/support/TempHome.h"

namespace qv::test {
namespace {

TEST(MovieFileWatch, EachDamageToTheFileShowsAndAnUntouchedFileDoesNot) {
    struct Case {
        std::optional<MovieDamage> damage;
        std::optional<MediaLoss::Kind> seen;  // nothing: the watch sees no change
    } const cases[] = {
        {std::nullopt, std::nullopt},
        {MovieDamage::overwritten, MediaLoss::Kind::fileChanged},
        // Same size, same time, same file: only decoding can tell (the pump's other rule).
        {MovieDamage::overwrittenKeepingTime, std::nullopt},
        {MovieDamage::truncated, MediaLoss::Kind::fileChanged},
        {MovieDamage::replacedByGarbage, MediaLoss::Kind::fileChanged},
        {MovieDamage::removed, MediaLoss::Kind::fileGone},
    };
    const TempHome folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage ? describe(*c.damage) : "untouched");
        const std::string path = folder.path() + "/movie.mp4";
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << std::string(300 * 1024, 'q');
        const std::optional<MovieFileWatch> watch = MovieFileWatch::of(path);
        ASSERT_TRUE(watch);
        // Held open as the decoder holds it.
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        if (c.damage) ASSERT_TRUE(damageMovie(path, *c.damage));
        const std::optional<MediaLoss> loss = watch->check();
        ::close(reader);
        ASSERT_EQ(loss.has_value(), c.seen.has_value());
        if (!loss) continue;
        EXPECT_EQ(loss->kind, *c.seen);
        EXPECT_FALSE(loss->detail.empty());
    }
    EXPECT_FALSE(MovieFileWatch::of(folder.path() + "/none.mp4")) << "nothing to watch";
}

}  // namespace
}  // namespace qv::test
