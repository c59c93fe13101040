#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

class VirtualClock;

// Handle to a delayed task; cancel() makes sure it never runs (if it has not run yet).
// Copies share the task. A default handle refers to nothing.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : cancelled_(std::move(cancelled)) {}
    void cancel() const {
        if (cancelled_) cancelled_->store(true);
    }
    bool isValid() const { return cancelled_ != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

// "The main thread" of the application: the Qt event loop in production, virtual time in tests.
// Model state lives here; other threads hop here with post().
// Thread: post/postAfter/now from any thread; tasks run on the main thread.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    virtual void post(std::function<void()> task) = 0;
    virtual TaskHandle postAfter(int64_t delayNs, std::function<void()> task) = 0;
    // Monotonic nanoseconds: ages and delays are measured with it, never with the wall clock.
    virtual int64_t now() const = 0;
    virtual bool isMainThread() const = 0;

protected:
    // Wraps a task so that it checks its handle's flag before running.
    static std::pair<TaskHandle, std::function<void()>> cancellable(std::function<void()> task);
};

// MainExecutor on a VirtualClock: tasks run when the test advances the clock.
class ManualExecutor final : public MainExecutor {
public:
    explicit ManualExecutor(VirtualClock& clock) : clock_(clock) {}
    void post(std::function<void()> task) override;
    TaskHandle postAfter(int64_t delayNs, std::function<void()> task) override;
    int64_t now() const override;
    // The test thread plays the main thread.
    bool isMainThread() const override { return true; }
    VirtualClock& clock() const { return clock_; }

private:
    VirtualClock& clock_;
};

}  // namespace qv
