#include "app/link/MMCListener.h"

namespace qv {

// This build opens no MIDI port, so no callback is ever called.
MMCListener::MMCListener(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

MMCListener::~MMCListener() = default;

void MMCListener::setSessionPullDown(bool pullDown) {
    std::lock_guard lock(pullDownMutex_);
    sessionPullDown_ = pullDown;
}

bool MMCListener::sessionPullDown() const {
    std::lock_guard lock(pullDownMutex_);
    return sessionPullDown_;
}

}  // namespace qv
