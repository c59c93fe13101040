#pragma once

// Hands out the facts of the "Did you know?" card: each pass shows the whole table once in a
// random order, and no fact comes back within the last 20 shown. A pass starts with a
// Fisher-Yates shuffle of the whole table (the "bag"); each call takes the fact nearest the bag's
// end whose text is not among the last 20 texts handed out, or, when all of them are (a table of
// 20 facts or fewer), the one handed out longest ago. An empty table hands out nothing.
// The application has one rotator for its lifetime (shared(), see FilmFactRotator+Shared.cpp);
// a new learn continues the current pass.
// Thread: main (one caller at a time; no lock). No Qt.

#include <cstddef>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/ui/overlay/FilmFact.h"

namespace qv::ui {

class FilmFactRotator {
public:
    static constexpr size_t kRecentCount = 20;

    FilmFactRotator(std::vector<FilmFact> table, std::mt19937_64 random);

    // The application's rotator: the bundled table (read on the first call) and a random
    // engine seeded from std::random_device.
    static FilmFactRotator& shared();

    std::optional<FilmFact> next();

    // Texts handed out most recently, oldest first, at most kRecentCount.
    const std::deque<std::string>& recent() const { return recent_; }
    // Facts not yet handed out in the current pass.
    const std::vector<FilmFact>& bag() const { return bag_; }

private:
    void refillBag();
    size_t chooseIndex() const;

    const std::vector<FilmFact> table_;
    std::mt19937_64 random_;
    std::vector<FilmFact> bag_;
    std::deque<std::string> recent_;
};

}  // namespace qv::ui
