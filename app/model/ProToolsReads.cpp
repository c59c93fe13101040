/*
 * Answers the learn plan's questions from Accessibility (trust and track inputs) and from the
 * scripting client (mix sources and track types). Each slow read runs on a detached thread of its
 * own and calls its completion there. When there is nothing to ask, the completion runs inside the
 * call itself, so callers must be ready for it before calling.
 */
#include "app/model/ProToolsReads.h"

#include <thread>

#include "app/learn/TrackInputReader.h"
#include "app/model/ProToolsQueries.h"
#include "app/model/PtslClient.h"
#include "platform/accessibility/Accessibility.h"

namespace qv {

ProToolsReads::ProToolsReads(ax::Accessibility* accessibility, ProcessLimits limits)
    : accessibility_(accessibility), limits_(limits) {}

bool ProToolsReads::accessibilityTrusted() {
    return accessibility_ && accessibility_->isProcessTrusted(ax::TrustPrompt::none);
}

bool ProToolsReads::accessibilityGrantable() {
    return accessibility_ && accessibility_->canEverBeTrusted();
}

void ProToolsReads::readTrackInputs(std::vector<std::string> tracks, double budgetSeconds,
                                    std::function<void(std::map<std::string, TrackInput>)> done) {
    if (!accessibility_) {
        done({});
        return;
    }
    // The captures leave out `this`, so the read can outlast this object, but the Accessibility
    // object is used by reference and must outlive the thread.
    std::thread([accessibility = accessibility_, tracks = std::move(tracks), budgetSeconds,
                 done = std::move(done)] {
        done(TrackInputReader::read(*accessibility, HostClock::system(), tracks, budgetSeconds));
    }).detach();
}

void ProToolsReads::fetchExportMixSources(std::function<void(std::vector<std::string>)> done) {
    std::optional<ProcessCommand> command = ProToolsQueries::command(ptsl::kListSourcesArguments);
    if (!command) {
        done({});
        return;
    }
    // Only the blocking run and the parsing happen on the thread; the command was built on the
    // caller's. A failed run gives empty text, which parses to an empty list, so the completion is
    // still called.
    std::thread([command = std::move(*command), limits = limits_, done = std::move(done)] {
        done(ProToolsQueries::parseMixSources(ProToolsQueries::answer(command, limits)));
    }).detach();
}

void ProToolsReads::fetchTrackTypes(std::function<void(std::map<std::string, std::string>)> done) {
    std::optional<ProcessCommand> command = ProToolsQueries::command(ptsl::kListTracksArguments);
    if (!command) {
        done({});
        return;
    }
    std::thread([command = std::move(*command), limits = limits_, done = std::move(done)] {
        done(ProToolsQueries::parseTrackTypes(ProToolsQueries::answer(command, limits)));
    }).detach();
}

}  // namespace qv
