/*
 * Deals facts from a shuffled copy of the table, refilled when it runs out. next() picks an index
 * through chooseIndex(), removes that fact from bag_ and appends its text to recent_, which steers
 * later picks. recent_ outlives a refill, so the end of one pass affects the start of the next.
 */
#include "app/ui/overlay/FilmFactRotator.h"

#include <algorithm>
#include <utility>

namespace qv::ui {

FilmFactRotator::FilmFactRotator(std::vector<FilmFact> table, std::mt19937_64 random)
    : table_(std::move(table)), random_(random) {}

std::optional<FilmFact> FilmFactRotator::next() {
    if (table_.empty()) return std::nullopt;
    if (bag_.empty()) refillBag();
    const size_t index = chooseIndex();
    FilmFact fact = std::move(bag_[index]);
    bag_.erase(bag_.begin() + static_cast<std::ptrdiff_t>(index));
    recent_.push_back(fact.text);
    while (recent_.size() > kRecentCount) recent_.pop_front();
    return fact;
}

void FilmFactRotator::refillBag() {
    bag_ = table_;
    for (size_t i = bag_.size(); i > 1; --i) {
        std::uniform_int_distribution<size_t> pick(0, i - 1);
        std::swap(bag_[i - 1], bag_[pick(random_)]);
    }
}

// Needs a bag that is not empty, which next() ensures by refilling first. A position equal to
// recent_.size() means the text is not among the recent ones.
size_t FilmFactRotator::chooseIndex() const {
    auto recentPosition = [this](const std::string& text) {
        return static_cast<size_t>(std::find(recent_.begin(), recent_.end(), text) -
                                   recent_.begin());
    };
    for (size_t i = bag_.size(); i-- > 0;) {
        if (recentPosition(bag_[i].text) == recent_.size()) return i;
    }
    // Every fact of the bag was shown lately: the one shown longest ago, lowest index on ties.
    size_t best = 0;
    size_t bestPosition = recentPosition(bag_[0].text);
    for (size_t i = 1; i < bag_.size(); ++i) {
        const size_t position = recentPosition(bag_[i].text);
        // recent_ runs from oldest to newest, so a smaller position is older; the strict
        // comparison keeps the lower index on ties.
        if (position < bestPosition) {
            best = i;
            bestPosition = position;
        }
    }
    return best;
}

}  // namespace qv::ui
