#pragma once

#include <string>

namespace qv::test {

// A temporary folder made with mkdtemp under $TMPDIR (default /tmp), removed with its contents
// when destroyed. activate() points HOME at it and clears the XDG_* folder variables (the runtime
// folder too).
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    void activate() const;

private:
    std::string path_;
};

}  // namespace qv::test
