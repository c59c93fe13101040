// The liveness token: passes while the object lives, none after its end, a moved pass leaving
// once; the end's wait for calls inside is exercised with real threads in the console preview
// source's tests.

#include <gtest/gtest.h>

#include <utility>

#include "engine/base/Liveness.h"

namespace qv {
namespace {

TEST(Liveness, PassesUntilTheEnd) {
    Liveness token;
    {
        const Liveness::Pass first = token.enter();
        const Liveness::Pass second = token.enter();
        EXPECT_TRUE(first);
        EXPECT_TRUE(second);
    }
    EXPECT_FALSE(token.ended());
    token.end();
    EXPECT_TRUE(token.ended());
    EXPECT_FALSE(token.enter());
    token.end();  // idempotent, nothing inside to wait for
    EXPECT_TRUE(token.ended());
}

TEST(Liveness, AMovedPassLeavesOnce) {
    Liveness token;
    Liveness::Pass kept;
    {
        Liveness::Pass pass = token.enter();
        kept = std::move(pass);
        EXPECT_FALSE(pass);  // NOLINT(bugprone-use-after-move): moved-from is empty
    }
    EXPECT_TRUE(kept);
    Liveness::Pass other = token.enter();
    other = std::move(kept);  // the pass it held leaves here
    EXPECT_TRUE(other);
    other = Liveness::Pass();
    // Nobody is inside any more: the end does not wait.
    token.end();
    EXPECT_FALSE(token.enter());
}

}  // namespace
}  // namespace qv
