#include "tests/support/TempHome.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qv::test {

TempHome::TempHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/qvhome.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempHome::~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempHome::activate() const {
    setenv("HOME", path_.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                             "XDG_RUNTIME_DIR"})
        unsetenv(name);
    // The GL driver's shader cache would land in this home and go with it: no writer thread for
    // it, unless the run gives the tests a cache of their own (scripts/ctest-all does).
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

}  // namespace qv::test
