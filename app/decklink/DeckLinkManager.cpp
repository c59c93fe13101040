#include "app/decklink/DeckLinkManager.h"

#include "engine/base/MainExecutor.h"

namespace qv {

DeckLinkManager::DeckLinkManager(MainExecutor& main) : main_(main) {}

void DeckLinkManager::start(std::shared_ptr<ReelRouterPort>, float, int64_t, int64_t, double,
                            std::function<void(std::optional<std::string>)> done) {
    stop();
    if (done) main_.post([done = std::move(done)] { done(std::nullopt); });
}

void DeckLinkManager::stop() {}

void DeckLinkManager::freezeForStop() {}

void DeckLinkManager::resumeIfFrozen() {}

std::optional<CardHealth> DeckLinkManager::pollHealth() { return std::nullopt; }

bool DeckLinkManager::supportsOutput(float, int64_t, int64_t) { return true; }

int64_t DeckLinkManager::cardMaxLongEdge() { return 3840; }

}  // namespace qv
