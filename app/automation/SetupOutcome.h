#pragma once

#include <optional>
#include <utility>

#include "app/automation/ConfigError.h"

namespace qv::automation {

// How a set-up operation that the run's stop request can cancel ended: done, failed with a
// ConfigError, or cancelled in one of the waits that pass the stop on.
// Thread: any (a value).
class SetupOutcome {
public:
    enum class Kind { done, failed, cancelled };

    static SetupOutcome done() { return SetupOutcome(Kind::done, std::nullopt); }
    static SetupOutcome failed(ConfigError error) {
        return SetupOutcome(Kind::failed, std::move(error));
    }
    static SetupOutcome cancelled() { return SetupOutcome(Kind::cancelled, std::nullopt); }
    // Done when there is no error.
    static SetupOutcome from(std::optional<ConfigError> error) {
        return error ? failed(std::move(*error)) : done();
    }

    Kind kind() const { return kind_; }
    bool isDone() const { return kind_ == Kind::done; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }
    // The error of a failed operation.
    const std::optional<ConfigError>& error() const { return error_; }

    bool operator==(const SetupOutcome&) const = default;

private:
    SetupOutcome(Kind kind, std::optional<ConfigError> error)
        : kind_(kind), error_(std::move(error)) {}

    Kind kind_;
    std::optional<ConfigError> error_;
};

}  // namespace qv::automation
