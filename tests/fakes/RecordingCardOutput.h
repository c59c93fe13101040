#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/decklink/CardOutputPort.h"

namespace qv::test {

// A card manager that records each call by name ("stop", "freezeForStop", "start 25 1920x1080
// offset 0") and answers what the test sets. A start's `done` is kept for the test to complete.
class RecordingCardOutput final : public CardOutputPort {
public:
    std::vector<std::string> calls;
    std::optional<CardHealth> health;
    bool supports = true;
    int64_t maxLongEdge = 3840;
    // The card's name; nothing: no card.
    std::optional<std::string> name;
    std::shared_ptr<ReelRouterPort> startedRouter;
    std::function<void(std::optional<std::string>)> pendingDone;

    void start(std::shared_ptr<ReelRouterPort> router, float fps, int64_t width, int64_t height,
               double extraOffsetMs,
               std::function<void(std::optional<std::string>)> done) override {
        calls.push_back("start " + std::to_string(fps) + " " + std::to_string(width) + "x" +
                        std::to_string(height) + " offset " + std::to_string(extraOffsetMs));
        startedRouter = std::move(router);
        pendingDone = std::move(done);
    }
    void stop() override { calls.push_back("stop"); }
    void freezeForStop() override { calls.push_back("freezeForStop"); }
    void resumeIfFrozen() override { calls.push_back("resumeIfFrozen"); }
    std::optional<CardHealth> pollHealth() override {
        calls.push_back("pollHealth");
        return health;
    }
    bool supportsOutput(float, int64_t, int64_t) override { return supports; }
    int64_t cardMaxLongEdge() override { return maxLongEdge; }
    const std::optional<std::string>& deviceName() const override { return name; }
};

}  // namespace qv::test
