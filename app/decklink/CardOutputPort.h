#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class ReelRouterPort;

// Health of the running card output, as the console reads it once a second.
struct CardHealth {
    bool running = false;
    uint64_t scheduleFailures = 0;
    bool operator==(const CardHealth&) const = default;
};

// What the model and the console's reel flows ask of the card manager. DeckLinkManager
// implements it; tests use a recording fake.
// Thread: main (every operation, and every callback is delivered there).
class CardOutputPort {
public:
    virtual ~CardOutputPort() = default;

    // Stops any output, then opens the card for a reel and has `router` render its frames.
    // `done` receives the running mode's description ("1920×1080 · 25p"), or nothing when no
    // output was started. It runs later on the main thread, never inside start().
    virtual void start(std::shared_ptr<ReelRouterPort> router, float fps, int64_t width,
                       int64_t height, double extraOffsetMs,
                       std::function<void(std::optional<std::string>)> done) = 0;
    // Closes the output (if any), invalidates a start in progress and forgets the router.
    virtual void stop() = 0;
    // Holds the card's picture at a transport stop.
    virtual void freezeForStop() = 0;
    // Lets a frozen card play again (play or locate).
    virtual void resumeIfFrozen() = 0;
    // Nothing while no output runs.
    virtual std::optional<CardHealth> pollHealth() = 0;
    // False when the card cannot show the reel's rate (the console then warns).
    virtual bool supportsOutput(float fps, int64_t width, int64_t height) = 0;
    // The long edge the card pipeline may compose at: 3840 or 1920.
    virtual int64_t cardMaxLongEdge() = 0;
    // The display name of the card device, read when the manager was made; nothing without a
    // card.
    virtual const std::optional<std::string>& deviceName() const = 0;
};

}  // namespace qv
