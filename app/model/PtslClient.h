#pragma once

// Finding, checking and preparing the scripting client "ptsl_learn", the outside program that
// talks to Pro Tools' scripting service. WaveformViewModel's findPtslScript(),
// configurePtslProcess() and resolvedPython3() are built on these; the pieces are here so tests
// can give them their own folders and interpreters.
//
// Thread: any. Nothing here touches model state; the search folders have their own lock.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Result.h"

class QProcess;

namespace qv::ptsl {

inline constexpr char kClientName[] = "ptsl_learn";

// Where the client is looked for: the script "<name>.py" beside the application's executable,
// else the compiled client "<compiledRoot>/<name>/<name>".
struct SearchFolders {
    std::string besideExecutable;
    std::string compiledRoot;
    bool operator==(const SearchFolders&) const = default;
};

// The folder of the running program's executable, read from /proc/self/exe (never from the
// first command-line argument, which the starter of the process chooses).
std::optional<std::string> executableDir();

// The folder of the executable, and "<install prefix>/lib/quorvelle".
SearchFolders defaultSearchFolders();
// The folders in force: the defaults, or those given to setSearchFolders().
SearchFolders searchFolders();
// Replaces the search folders for the whole process; nothing restores the defaults. For tests,
// which run beside no application executable.
void setSearchFolders(std::optional<SearchFolders> folders);

// The path to run when `path` names a client we may start: after symbolic links are resolved, a
// regular file owned by root or by this process's user and writable by neither its group nor
// others. Otherwise an Error saying why (missing, not a regular file, foreign owner, writable).
Result<std::string> trustedClientPath(const std::string& path);

// Interpreters for the script, in order of preference. Never a PATH lookup.
const std::vector<std::string>& pythonCandidates();

inline constexpr std::chrono::milliseconds kGrpcProbeLimit{5000};

// Whether `interpreter` can "import grpc_tools": exit status 0 within `limit`. An interpreter
// still running at the limit is killed and counts as without the tools.
bool hasGrpcTools(const std::string& interpreter, std::chrono::milliseconds limit);

// The first candidate that exists and has the gRPC tools; when none has them, the first that
// exists; nothing when none exists.
std::optional<std::string> choosePython3(const std::vector<std::string>& candidates,
                                         std::chrono::milliseconds probeLimit);

enum class ClientForm { script, compiled };

// Sets the program, the arguments and the environment of a process not yet started: the script
// through `interpreter` (script path first), the compiled client directly; the environment is
// this process's with PYTHONDONTWRITEBYTECODE=1. A script without an interpreter gets no
// program, so starting it fails with QProcess::FailedToStart, as for a missing client. The
// started client is killed (SIGKILL) when the thread that started it ends (start it on the main
// thread, whose end is the process's).
void configureProcess(QProcess& process, ClientForm form, const std::string& clientPath,
                      const std::vector<std::string>& extraArgs,
                      const std::optional<std::string>& interpreter);

// Arguments of the operations, in the client's order.
inline const std::vector<std::string> kHelpArguments{"--help"};
inline const std::vector<std::string> kSessionOpenArguments{"--session-open"};
inline const std::vector<std::string> kCheckSelectionArguments{"--check-selection"};
inline const std::vector<std::string> kListTracksArguments{"--list-tracks", "--json"};
inline const std::vector<std::string> kListSourcesArguments{"--list", "--json"};

// "--wav", P, "--bounce-track=" + track, "--start-seconds", S, "--end-seconds", E.
std::vector<std::string> trackBounceArguments(const std::string& wavPath, const std::string& track,
                                              double startSeconds, double endSeconds);
// "--wav", P, "--start-seconds", S, "--end-seconds", E, then "--source=" + bus per source: the
// joined form, so a bus whose name begins with "-" is never read as an option.
std::vector<std::string> mixExportArguments(const std::string& wavPath, double startSeconds,
                                            double endSeconds,
                                            const std::vector<std::string>& buses);

}  // namespace qv::ptsl
