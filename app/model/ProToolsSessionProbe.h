#pragma once

// Which session Pro Tools has open, asked in two ways: its window titles through the
// accessibility layer, and the scripting client's session query "--session-open".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/BoundedProcess.h"
#include "app/model/SessionWatchPort.h"

namespace qv {

class MainExecutor;

namespace ax {
class Accessibility;
}

struct ProToolsSessionProbe {
    // The probe's verdict.
    using Sighting = ProToolsSighting;

    // Window titles of the first running Pro Tools: the first one that begins with "Edit: " or
    // "Mix: " names the session. Thread: main (synchronous accessibility reads).
    static Sighting sight(ax::Accessibility& accessibility);

    // The scripting client's answer: an object whose "reachable" is true and whose "open" is a
    // boolean; anything else is unavailable.
    static Sighting parseSessionOpenAnswer(std::string_view output);

    // The session query's command: the client found and set up as the model runs it, or nothing
    // when there is no client. Thread: main.
    static std::optional<ProcessCommand> sessionQueryCommand();

    // Runs the session query and judges its answer; a client that fails to start, runs past the
    // deadline or writes more than the limit is unavailable. Thread: any; blocks.
    static Sighting querySession(const ProcessCommand& command, const ProcessLimits& limits = {});

    // The scripting client's verdict, asynchronously: the client is found on the calling (main)
    // thread; the query runs on a detached thread and `done` is posted to `main` with the verdict,
    // always exactly once. `main` must outlive the query (at most its deadline).
    static void sightViaPTSL(MainExecutor& main, std::function<void(Sighting)> done,
                             const ProcessLimits& limits = {});
};

// The verdict as the log writes it: session("name"), unavailable or noSession.
std::string sightingText(const ProToolsSighting& sighting);

}  // namespace qv
