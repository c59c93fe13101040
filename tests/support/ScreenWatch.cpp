/*
 * Searches for the strip on a thread of its own, then records each change of what it reads. run()
 * makes the ScreenReader itself, so the display stays with the thread that uses it.
 */
#include "tests/support/ScreenWatch.h"

#include "tests/support/ScreenReader.h"

namespace qv::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// thread_ is declared last, so run() starts with the other members already built.
ScreenWatch::ScreenWatch(double searchSeconds, std::string screenFile)
    : searchSeconds_(searchSeconds),
      screenFile_(std::move(screenFile)),
      thread_([this] { run(); }) {}

ScreenWatch::~ScreenWatch() {
    stop_ = true;
    thread_.join();
}

std::vector<ScreenWatch::Seen> ScreenWatch::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void ScreenWatch::run() {
    const ScreenReader reader;
    const std::optional<StripPlace> place =
        reader.ok() ? reader.locateStrip(searchSeconds_) : std::nullopt;
    if (!place && reader.ok() && !screenFile_.empty()) reader.saveLastScreen(screenFile_);
    // Set before searched_, so a caller that sees searched() can rely on found().
    found_ = place.has_value();
    searched_ = true;
    // Empty until the first reading, which therefore adds an entry even when unreadable;
    // seen_.back() below then exists.
    std::optional<std::optional<uint32_t>> last;
    while (place && !stop_) {
        const auto before = Clock::now();
        const std::optional<uint32_t> index = reader.readIndex(*place);
        const auto after = Clock::now();
        {
            std::lock_guard lock(mutex_);
            if (!last || *last != index) {
                last = index;
                seen_.push_back(Seen{before + (after - before) / 2, index, before});
            } else {
                seen_.back().lastReadAt = before;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
}

}  // namespace qv::test
