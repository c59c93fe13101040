// Every test binary runs in a private temporary home, so no test touches the user's folders.
// The home lies under $TMPDIR (never in the build tree) so socket paths stay short.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempHome.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    qv::test::TempHome home;
    home.activate();
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are looked for here, while the threads the tests leave behind (the GL driver's
    // workers) are parked, not from an exit handler that runs while libraries' own exit handlers
    // end those threads: LeakSanitizer's walk over the threads has crashed on one that was ending.
    // Nothing is checked again at exit.
    __lsan_do_leak_check();
#endif
    return status;
}
