// Every test binary runs in a private temporary home, so no test touches the user's folders.
// The home lies under $TMPDIR (never in the build tree) so socket paths stay short.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempHome.h"

int main(int argc, char** argv) {
    qv::test::TempHome home;
    home.activate();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
