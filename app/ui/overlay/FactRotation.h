#pragma once

// The timing of the "Did you know?" card: while the overlay's in-progress body is on screen,
// fact after fact from the rotator. Each turn takes the next fact, fades the card out (0.35 s,
// ease-out), waits 0.35 s, puts the new fact in and fades it in (0.45 s, ease-in), then holds it
// for d = clamp(words × 0.495 + 3, 6.75, 19.5) s, cut to whole nanoseconds. Words are runs of
// characters between spaces and line feeds (a tab does not separate). Cancelling ends a wait at
// once and leaves the fact on show; a rotator with no fact ends the rotation quietly.
// The card itself animates: the rotation only says which fact and which opacity to move to, over
// which duration and curve.
// Thread: main (the MainExecutor). No Qt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/ui/overlay/FilmFact.h"
#include "engine/base/MainExecutor.h"

namespace qv::ui {

class FilmFactRotator;

class FactRotation {
public:
    enum class Curve { easeIn, easeOut };
    struct Fade {
        double opacity = 0;
        int64_t durationNs = 0;
        Curve curve = Curve::easeOut;
    };
    struct Listener {
        std::function<void(const FilmFact&)> showFact;
        std::function<void(const Fade&)> fade;
    };

    static constexpr int64_t kFadeOutNs = 350'000'000;
    static constexpr int64_t kSwapWaitNs = 350'000'000;
    static constexpr int64_t kFadeInNs = 450'000'000;

    // `main` and `rotator` outlive the rotation.
    FactRotation(MainExecutor& main, FilmFactRotator& rotator, Listener listener);
    ~FactRotation();
    FactRotation(const FactRotation&) = delete;
    FactRotation& operator=(const FactRotation&) = delete;

    // Starts a rotation on the executor, cancelling the one running.
    void start();
    // Ends the running rotation, if any; the fact on show stays.
    void cancel();
    bool running() const { return running_; }

    static size_t wordCount(std::string_view text);
    // How long a fact of `text` stays after its fade-in started.
    static int64_t holdNs(std::string_view text);

private:
    void turn();
    void swapIn(const FilmFact& fact);

    MainExecutor& main_;
    FilmFactRotator& rotator_;
    Listener listener_;
    bool running_ = false;
    TaskHandle wait_;
};

}  // namespace qv::ui
