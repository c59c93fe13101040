/*
 * Runs as a chain of delayed tasks: turn() fades out and posts swapIn(), which shows the fact,
 * fades in and posts turn() again. wait_ holds the one pending step, so cancel() breaks the chain
 * at either point. The destructor cancels too, since the tasks capture this.
 */
#include "app/ui/overlay/FactRotation.h"

#include <algorithm>
#include <utility>

#include "app/ui/overlay/FilmFactRotator.h"

namespace qv::ui {

FactRotation::FactRotation(MainExecutor& main, FilmFactRotator& rotator, Listener listener)
    : main_(main), rotator_(rotator), listener_(std::move(listener)) {}

FactRotation::~FactRotation() { cancel(); }

void FactRotation::start() {
    cancel();
    running_ = true;
    wait_ = main_.postAfter(0, [this] { turn(); });
}

void FactRotation::cancel() {
    wait_.cancel();
    wait_ = TaskHandle();
    running_ = false;
}

void FactRotation::turn() {
    std::optional<FilmFact> fact = rotator_.next();
    if (!fact) {
        running_ = false;
        return;
    }
    listener_.fade(Fade{0.0, kFadeOutNs, Curve::easeOut});
    wait_ = main_.postAfter(kSwapWaitNs, [this, next = std::move(*fact)] { swapIn(next); });
}

void FactRotation::swapIn(const FilmFact& fact) {
    listener_.showFact(fact);
    listener_.fade(Fade{1.0, kFadeInNs, Curve::easeIn});
    wait_ = main_.postAfter(holdNs(fact.text), [this] { turn(); });
}

size_t FactRotation::wordCount(std::string_view text) {
    size_t words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool separator = c == ' ' || c == '\n';
        // Counts a word at its first character, so repeated separators add nothing.
        if (!separator && !inWord) ++words;
        inWord = !separator;
    }
    return words;
}

int64_t FactRotation::holdNs(std::string_view text) {
    // Ten words give 7.95 s; seven would give 6.465 and are raised to 6.75; forty would give 22.8
    // and are cut to 19.5.
    const double seconds =
        std::min(std::max(static_cast<double>(wordCount(text)) * 0.495 + 3.0, 6.75), 19.5);
    return static_cast<int64_t>(seconds * 1e9);
}

}  // namespace qv::ui
