#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DiagnosticLogs.h"
#include "engine/base/EngineSettings.h"

namespace qv::test {

// Diagnostic logging on, an empty synchronisation log.
inline void startSyncLog() {
    auto settings = std::make_shared<InMemorySettings>();
    settings->set(kDiagnosticLoggingEnabledKey, true);
    EngineSettings::install(settings);
    SyncDiagnosticLog::clear();
}

// The synchronisation log's lines without their time stamps ("HH:mm:ss.SSS [+      12ms] ").
inline std::vector<std::string> syncLines() {
    std::ifstream in(SyncDiagnosticLog::path());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const size_t end = line.find("ms] ");
        lines.push_back(end == std::string::npos ? std::string() : line.substr(end + 4));
    }
    return lines;
}

// The lines that start with a prefix.
inline std::vector<std::string> syncLinesStartingWith(std::string_view prefix) {
    std::vector<std::string> found;
    for (std::string& line : syncLines()) {
        if (line.starts_with(prefix)) found.push_back(std::move(line));
    }
    return found;
}

}  // namespace qv::test
