#pragma once

#include "app/decklink/CardOutputPort.h"

namespace qv {

class MainExecutor;

// The application's owner of the card output. This build has no card layer yet: it behaves as
// a machine without a card (no output ever starts, every rate is accepted, the long edge is not
// limited).
// Thread: main.
class DeckLinkManager final : public CardOutputPort {
public:
    explicit DeckLinkManager(MainExecutor& main);

    void start(std::shared_ptr<ReelRouterPort> router, float fps, int64_t width, int64_t height,
               double extraOffsetMs,
               std::function<void(std::optional<std::string>)> done) override;
    void stop() override;
    void freezeForStop() override;
    void resumeIfFrozen() override;
    std::optional<CardHealth> pollHealth() override;
    bool supportsOutput(float fps, int64_t width, int64_t height) override;
    int64_t cardMaxLongEdge() override;

    bool hasDevice() const { return false; }

private:
    MainExecutor& main_;
};

}  // namespace qv
