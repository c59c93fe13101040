#pragma once

// The scripting client's short queries that a learn asks before (or instead of) a full learn: the
// session's track types, the sources a mix export can take and the timeline selection. Each runs
// the client once and reads its whole standard output as one JSON object; any failure (no
// client, a client that cannot start, hangs past the limit, writes too much or answers anything
// but the expected object) is the empty answer. The exit status is not looked at.
//
// Thread: the parsers are pure (any thread); placeSelection() runs on the main thread (its
// refusals take the wording in use); command() and answer() run on any thread (answer() blocks
// for up to the limit).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/BoundedProcess.h"
#include "app/model/WaveformViewModel.h"

namespace qv {

struct ProToolsQueries {
    using TrackTypes = std::map<std::string, std::string>;
    using TimeSpan = WaveformViewModel::TimeSpan;

    // A query that has not answered in 15 s is killed with its process group; more than 16 MiB
    // of output ends it too.
    static ProcessLimits defaultLimits();

    // {"type":"tracks","list":[{"name":…,"type":…},…]}: every element must be an object; those
    // lacking a text "name" or "type" are passed over; a later duplicate name wins.
    static TrackTypes parseTrackTypes(std::string_view output);
    // {"type":"sources","list":[text,…]}: every element must be a text; order and duplicates kept.
    static std::vector<std::string> parseMixSources(std::string_view output);
    // {"hasSelection":true,"startSeconds":…,"endSeconds":…} with start below end; else nothing.
    static std::optional<TimeSpan> parseSelection(std::string_view output);

    // The client found and set up with the operation's arguments; nothing when there is no client.
    static std::optional<ProcessCommand> command(const std::vector<std::string>& extraArgs);
    // What the client wrote when it ended by itself (whatever its exit status); empty when it
    // could not start, ran past the deadline or wrote more than the limit.
    static std::string answer(const ProcessCommand& command, const ProcessLimits& limits);

    // Where a timeline selection is learned: the first reel that holds it within 0.01 s on each
    // side, with the bounds clamped into that reel; or the refusal the user reads.
    struct Placement {
        std::optional<Reel> reel;
        TimeSpan bounds;
        std::string refusal;
    };
    static Placement placeSelection(const std::vector<Reel>& reels,
                                    const std::optional<TimeSpan>& selection);
};

// The texts of the selection learn's refusals.
inline constexpr char kMissingClientRefusal[] =
    "A component is missing on this computer. Run the Quorvelle Pro installer again.";
// In the words of the system in use (they name the DAW).
std::string noSelectionRefusal();
inline constexpr char kNoReelRefusal[] =
    "Load a video first: the selection is learned into its reel.";
std::string acrossReelsRefusal();

}  // namespace qv
