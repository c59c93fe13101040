/*
 * Counts the calls inside an object under one mutex: each non-empty Pass holds one count and gives
 * it back once through leave(), and end() sleeps until none remain.
 */
#include "engine/base/Liveness.h"

#include <utility>

namespace qv {

Liveness::Pass::Pass(Pass&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

Liveness::Pass& Liveness::Pass::operator=(Pass&& other) noexcept {
    if (this != &other) {
        // Gives back the entry already held; overwriting it would keep inside_ above zero and
        // end() waiting forever.
        release();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

Liveness::Pass::~Pass() { release(); }

void Liveness::Pass::release() {
    if (Liveness* owner = std::exchange(owner_, nullptr)) owner->leave();
}

Liveness::Pass Liveness::enter() {
    std::lock_guard lock(mutex_);
    if (ended_) return Pass();
    ++inside_;
    return Pass(this);
}

void Liveness::leave() {
    std::lock_guard lock(mutex_);
    if (--inside_ == 0) allLeft_.notify_all();
}

void Liveness::end() {
    std::unique_lock lock(mutex_);
    // Set before the wait, which unlocks the mutex: entries arriving meanwhile are refused, so the
    // count can only fall.
    ended_ = true;
    allLeft_.wait(lock, [this] { return inside_ == 0; });
}

bool Liveness::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

}  // namespace qv
