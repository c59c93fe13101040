/*
 * Sets up what the toolkit works with: log sinks that forward each line and capture nothing, and
 * the services and stop token it keeps.
 */
#include "app/automation/SetupToolkit.h"

#include "engine/ScrubDiagLog.h"
#include "engine/base/DiagnosticLogs.h"

namespace qv::automation {

SetupLogs SetupLogs::application() {
    return SetupLogs{[](std::string_view line) { DiagnosticLog::mark(line); },
                     [](std::string_view line) { ScrubDiagLog::log(line); }};
}

SetupToolkit::SetupToolkit(SetupServices services, std::stop_token stop)
    : services_(std::move(services)), stop_(std::move(stop)) {}

}  // namespace qv::automation
