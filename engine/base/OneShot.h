#pragma once

// A completion that runs exactly once: the continuation of a question that a flow asks and then
// waits for (a sheet's answer, for example). Completing it a second time does nothing; dropping
// it unanswered (destroyed, or overwritten by a move) completes it with the neutral answer, so a
// waiting flow is never left suspended forever.
//
//     OneShot<std::optional<QString>> answer([](std::optional<QString> text) { ... });
//     answer(QStringLiteral("01:00:00:00"));   // runs the completion
//     answer(std::nullopt);                    // does nothing: already answered
//
// OneShot<void> takes a completion without a value; its neutral answer is the call itself.
// The completion is taken out before it runs, so it may destroy or complete its own OneShot.
// Thread: one thread at a time (a value, move-only); the completion runs on the thread that
// completes or destroys it.

#include <functional>
#include <optional>
#include <utility>

namespace qv {

template <typename T = void>
class OneShot {
public:
    using Completion = std::function<void(T)>;

    OneShot() = default;
    // `neutral` is the answer given when the OneShot goes away unanswered.
    explicit OneShot(Completion completion, T neutral = T{})
        : completion_(std::move(completion)), neutral_(std::move(neutral)) {}

    OneShot(OneShot&& other) noexcept
        : completion_(std::exchange(other.completion_, nullptr)),
          neutral_(std::move(other.neutral_)) {}
    OneShot& operator=(OneShot&& other) noexcept {
        if (this != &other) {
            answerNeutral();
            completion_ = std::exchange(other.completion_, nullptr);
            neutral_ = std::move(other.neutral_);
        }
        return *this;
    }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;
    ~OneShot() { answerNeutral(); }

    // Runs the completion with `value` the first time; false (and nothing runs) afterwards.
    bool operator()(T value) {
        Completion completion = std::exchange(completion_, nullptr);
        if (!completion)
            return false;
        completion(std::move(value));
        return true;
    }

    // True until it has been answered (or when it was made empty).
    bool pending() const { return static_cast<bool>(completion_); }

private:
    void answerNeutral() {
        if (completion_)
            (*this)(neutral_);
    }

    Completion completion_;
    T neutral_{};
};

template <>
class OneShot<void> {
public:
    using Completion = std::function<void()>;

    OneShot() = default;
    explicit OneShot(Completion completion) : completion_(std::move(completion)) {}

    OneShot(OneShot&& other) noexcept : completion_(std::exchange(other.completion_, nullptr)) {}
    OneShot& operator=(OneShot&& other) noexcept {
        if (this != &other) {
            (*this)();
            completion_ = std::exchange(other.completion_, nullptr);
        }
        return *this;
    }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;
    ~OneShot() { (*this)(); }

    bool operator()() {
        Completion completion = std::exchange(completion_, nullptr);
        if (!completion)
            return false;
        completion();
        return true;
    }

    bool pending() const { return static_cast<bool>(completion_); }

private:
    Completion completion_;
};

}  // namespace qv
