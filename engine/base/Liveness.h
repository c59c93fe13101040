#pragma once

// Lets other threads call into an object that its owner's thread may destroy. A caller enters
// before it touches the object and leaves when its call is done; the owner ends the token before
// the object goes, which refuses every later entry and waits for the calls still inside. Shared
// through a std::shared_ptr by the object and the functions that reach it, so the token outlives
// both.
//
//     if (const Liveness::Pass pass = token->enter()) model->fallbackGapFrame(hostNs);
//
// Thread: any (locks inside). end() must not be called from inside an entered call on the same
// thread (it would wait for itself).

#include <condition_variable>
#include <mutex>

namespace qv {

class Liveness {
public:
    // Held while a call is inside the object; false when the object has ended. Move-only.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept;
        Pass& operator=(Pass&& other) noexcept;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass();

        explicit operator bool() const { return owner_ != nullptr; }

    private:
        friend class Liveness;
        explicit Pass(Liveness* owner) : owner_(owner) {}
        void release();

        Liveness* owner_ = nullptr;
    };

    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    // A pass while the object lives; an empty one once it has ended.
    Pass enter();
    // Refuses every later entry, then waits until no call is inside. Idempotent.
    void end();
    bool ended() const;

private:
    void leave();

    mutable std::mutex mutex_;
    std::condition_variable allLeft_;
    // guarded by mutex_
    bool ended_ = false;
    int inside_ = 0;
};

}  // namespace qv
