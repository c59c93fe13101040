#pragma once

// What the learn makes of the scripting client's output: its error lines and the reasons the
// user reads when a run failed or its audio was silent.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The client marks a message for the user with this first character (U+2717, BALLOT X).
inline constexpr std::string_view kClientErrorMark = "\u2717";

// `text` without the horizontal white space at both ends: the tab and Unicode's space
// separators (U+0020, U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000). Line breaks
// stay.
std::string_view trimHorizontalSpace(std::string_view text);

// The last line of a run's standard output that the client marked as an error.
// Thread: any (locks inside). The run's output handler offers lines while the client runs; the
// run reads the value once the client has ended.
class ScriptErrorLine {
public:
    // Keeps `line`, trimmed, when it begins with the error mark once trimmed (leading spaces
    // before the mark are allowed on standard output).
    void offer(std::string_view line);
    std::optional<std::string> value() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> value_;  // guarded by mutex_
};

// The reason of a failed run from the client's standard-error text: its last line that begins
// with the error mark (tested before trimming), trimmed; else none (the caller says the bounce
// did not finish, in the words of its system). The exit code does not change the answer.
std::optional<std::string> extractErrorReason(std::string_view text, int32_t exitCode);

// The reason shown when the learned tracks or sources held no audio.
std::string silentLearnReason(const std::vector<std::string>& names);

}  // namespace qv
