/*
 * Keeps returned storages in a singly linked idle list and hands them out again, last in first
 * out. The list, its count and the closed flag live in a core shared by the pool object and its
 * buffers in use, so a late return still finds a valid mutex. List changes happen under that
 * mutex, while surplus storages are detached first and freed after it is released.
 */
#include "engine/PixelBufferPool.h"

#include <algorithm>
#include <utility>

#include "engine/PixelStorage.h"

namespace qv {

namespace detail {

namespace {

// The link is read before the node is destroyed, because it lives inside the node.
void destroyList(PixelStorage* head) noexcept {
    while (head != nullptr) {
        PixelStorage* next = head->nextIdle;
        PixelStorage::destroy(head);
        head = next;
    }
}

}  // namespace

// Takes no lock: the last shared reference is gone, so no other thread can reach the list.
PoolCore::~PoolCore() { destroyList(idleHead); }

void PoolCore::recycle(PixelStorage* storage) noexcept {
    {
        // The flag is tested under the lock that guards the push, so a storage cannot join the
        // list after close() has set the flag.
        std::lock_guard lock(mutex);
        if (!closed) {
            storage->nextIdle = idleHead;
            idleHead = storage;
            ++idleCount;
            return;
        }
    }
    PixelStorage::destroy(storage);
}

void PoolCore::trimIdle(std::size_t keep) noexcept {
    PixelStorage* surplus = nullptr;
    {
        std::lock_guard lock(mutex);
        if (idleCount <= keep) return;
        // Keep the most recently used buffers (warm in cache); cut the list after `keep`.
        PixelStorage** link = &idleHead;
        // `link` ends on the pointer that leads to the first surplus node. With five idle and keep
        // 2 it is the second node's nextIdle, and three nodes are cut off; with keep 0 it is
        // idleHead itself and the whole list goes.
        for (std::size_t i = 0; i < keep; ++i) link = &(*link)->nextIdle;
        surplus = *link;
        *link = nullptr;
        idleCount = keep;
    }
    destroyList(surplus);
}

}  // namespace detail

std::optional<PixelBufferPool> PixelBufferPool::create(int width, int height,
                                                       int minimumBufferCount) {
    constexpr int kMax = PixelBuffer::kMaxDimension;
    if (width < 1 || width > kMax || height < 1 || height > kMax) return std::nullopt;
    const auto minimum = static_cast<std::size_t>(std::max(minimumBufferCount, 0));
    auto core = std::make_shared<detail::PoolCore>(width, height, minimum);
    return PixelBufferPool(std::move(core), width, height, minimum);
}

PixelBufferPool::PixelBufferPool(std::shared_ptr<detail::PoolCore> core, int width, int height,
                                 std::size_t minimumBufferCount)
    : core_(std::move(core)),
      width_(width),
      height_(height),
      minimumBufferCount_(minimumBufferCount) {}

PixelBufferPool::PixelBufferPool(PixelBufferPool&& other) noexcept
    : core_(std::move(other.core_)),
      width_(other.width_),
      height_(other.height_),
      minimumBufferCount_(other.minimumBufferCount_) {}

PixelBufferPool& PixelBufferPool::operator=(PixelBufferPool&& other) noexcept {
    if (this != &other) {
        // The old core is closed before it is replaced, so its outstanding buffers are freed on
        // return instead of gathering in a list nobody draws from.
        close();
        core_ = std::move(other.core_);
        width_ = other.width_;
        height_ = other.height_;
        minimumBufferCount_ = other.minimumBufferCount_;
    }
    return *this;
}

PixelBufferPool::~PixelBufferPool() { close(); }

void PixelBufferPool::close() noexcept {
    if (!core_) return;
    {
        std::lock_guard lock(core_->mutex);
        // Set before the trim: a buffer returning between the two steps is then freed rather than
        // left in the list.
        core_->closed = true;
    }
    core_->trimIdle(0);
    core_.reset();
}

PixelBuffer PixelBufferPool::makeBuffer() {
    if (!core_) return {};
    detail::PixelStorage* storage = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->idleHead != nullptr) {
            storage = core_->idleHead;
            core_->idleHead = storage->nextIdle;
            --core_->idleCount;
        }
    }
    if (storage != nullptr) {
        storage->nextIdle = nullptr;
        // The count was 0 while idle. The storage has left the list, so this thread alone can
        // reach it and a plain relaxed store suffices.
        storage->refs.store(1, std::memory_order_relaxed);
    } else {
        storage = detail::PixelStorage::allocate(width_, height_);
        if (storage == nullptr) return {};
    }
    // Needed for new and reused storages alike, since releaseReference() moves the link out at
    // every return.
    storage->home = core_;
    return PixelBuffer(storage);
}

void PixelBufferPool::flush() {
    if (core_) core_->trimIdle(minimumBufferCount_);
}

void PixelBufferPool::trim() {
    if (core_) core_->trimIdle(0);
}

std::size_t PixelBufferPool::idleCount() const {
    if (!core_) return 0;
    std::lock_guard lock(core_->mutex);
    return core_->idleCount;
}

}  // namespace qv
