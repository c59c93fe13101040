// Finding and preparing the scripting client.

#include <QProcess>

#include <filesystem>
#include <mutex>

#include "app/model/PtslClient.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"

namespace qv {

namespace {

// The client at `path` when it may be run; a file that is there but refused is logged.
std::optional<std::string> runnableClient(const std::string& path) {
    // With an error code the lookup does not throw; a path whose status cannot be read counts as
    // absent.
    std::error_code error;
    // Looks at the link itself, not its target, so a dangling link still counts as present and
    // goes on to the check below.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
    Result<std::string> trusted = ptsl::trustedClientPath(path);
    if (!trusted) {
        ScrubDiagLog::log("PTSL : client refusé : " + trusted.error().message);
        return std::nullopt;
    }
    return trusted.value();
}

}  // namespace

// The script beside the executable wins; one that is absent or refused falls through to the
// compiled form. For the name "abc" the tries are abc.py, then abc/abc.
std::optional<WaveformViewModel::PtslExecutable> WaveformViewModel::findPtslScript(
    const std::string& name) {
    const ptsl::SearchFolders folders = ptsl::searchFolders();
    if (!folders.besideExecutable.empty()) {
        if (auto script = runnableClient(folders.besideExecutable + "/" + name + ".py"))
            return PtslExecutable{PtslExecutable::Kind::script, *script};
    }
    if (!folders.compiledRoot.empty()) {
        if (auto compiled = runnableClient(folders.compiledRoot + "/" + name + "/" + name))
            return PtslExecutable{PtslExecutable::Kind::compiled, *compiled};
    }
    return std::nullopt;
}

std::optional<std::string> WaveformViewModel::resolvedPython3() {
    // The interpreter is chosen once per process and concurrent callers wait for it. An empty
    // result is kept too, so a later install is noticed only after a restart.
    static std::once_flag once;
    static std::optional<std::string> interpreter;
    std::call_once(once, [] {
        interpreter = ptsl::choosePython3(ptsl::pythonCandidates(), ptsl::kGrpcProbeLimit);
    });
    return interpreter;
}

void WaveformViewModel::configurePtslProcess(QProcess& process, const PtslExecutable& executable,
                                             const std::vector<std::string>& extraArgs) {
    // Returns before resolvedPython3, so a compiled client never sets off the interpreter probe.
    if (executable.kind == PtslExecutable::Kind::compiled) {
        ptsl::configureProcess(process, ptsl::ClientForm::compiled, executable.path, extraArgs,
                               std::nullopt);
        return;
    }
    ptsl::configureProcess(process, ptsl::ClientForm::script, executable.path, extraArgs,
                           resolvedPython3());
}

}  // namespace qv
