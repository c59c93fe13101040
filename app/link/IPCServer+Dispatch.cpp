// The dispatch of one plug-in line, on its connection's reader thread: it decides there whether
// the line matters and hands what it read to the main thread in one task.

#include <type_traits>
#include <utility>
#include <variant>

#include "app/link/IPCServerCore.h"
#include "app/link/PluginMessage.h"
#include "engine/base/DiagnosticLogs.h"
#include "engine/base/MainExecutor.h"
#include "engine/base/NumberText.h"

namespace qv {

namespace {

constexpr size_t kLearnOfflineLogCodePoints = 160;

// The first `count` code points of a valid UTF-8 text.
std::string_view firstCodePoints(std::string_view text, size_t count) {
    // `end` counts bytes and `seen` counts code points. Continuation bytes have the form 10xxxxxx
    // and are taken along with their lead byte, so with a count of 1 "éa" gives the two bytes of
    // "é" and the cut never splits a character.
    size_t end = 0;
    for (size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

}  // namespace

// The answer is a snapshot: another reader's report may move the role as soon as the lock is
// released.
bool IPCServer::Core::isMaster(int fd) const {
    std::lock_guard lock(fdLock);
    return table.isMaster(fd);
}

// Each report of a connection passes through here, master or not, because the table needs them all
// to tell a moving connection from a still one. The log line is written after the lock is
// released, so the other readers do not wait for it.
bool IPCServer::Core::noteAndKeepIfMaster(int fd, std::optional<double> time, bool playing) {
    ConnectionTable::MasterAnswer answer;
    {
        std::lock_guard lock(fdLock);
        answer = table.noteAndKeepIfMaster(fd, time, playing, clock.nowNs());
    }
    if (answer.tookOverFrom) {
        ScrubDiagLog::log("IPC maître : bascule fd=" + std::to_string(*answer.tookOverFrom) +
                          " → fd=" + std::to_string(fd) + " (maître figé > 1,5 s)");
    }
    return answer.isMaster;
}

void IPCServer::Core::dispatchCache(std::string_view line, int fd) {
    bool master = false;
    std::optional<std::string> track;
    {
        // Role and track are read under one lock, so that both belong to the same state of the
        // table.
        std::lock_guard lock(fdLock);
        master = table.isMaster(fd);
        if (master) track = table.trackOf(fd);
    }
    // The role is checked before parsing, so an auxiliary connection's waveform costs no more than
    // a log line.
    if (!master) {
        ScrubDiagLog::log("CACHE WAVEFORM ignoré (connexion auxiliaire fd=" + std::to_string(fd) +
                          ", " + std::to_string(line.size()) + " octets)");
        return;
    }
    auto segment = parseCacheMessage(line);
    if (!segment) return;
    // The text is built only when the log is on, as it takes many small strings.
    if (ScrubDiagLog::isEnabled()) {
        // A rate of zero or less gives a duration of 0 instead of a division by zero; 500 samples
        // at 100 per second give 5 s.
        const double duration =
            segment->rate > 0 ? static_cast<double>(segment->samples.size()) / segment->rate : 0.0;
        ScrubDiagLog::log("CACHE WAVEFORM reçu (bande " + std::to_string(segment->band) +
                          ", piste " + track.value_or("-") +
                          ") | start=" + fixedText(segment->startSeconds, 3) +
                          " s | rate=" + fixedText(segment->rate, 1) + "/s | " +
                          std::to_string(segment->samples.size()) +
                          " échantillons | durée=" + fixedText(duration, 3) +
                          " s | fin=" + fixedText(segment->startSeconds + duration, 3) +
                          " s | message=" + std::to_string(line.size()) + " octets");
    }
    // The lambda is mutable so that the samples can be moved on to the model instead of copied.
    // The task therefore gives them away and is good for one run.
    postToModel([segment = std::move(*segment)](LinkModelPort& model) mutable {
        model.loadPluginCache(std::move(segment.samples), segment.rate, segment.startSeconds,
                              segment.band);
    });
}

// Refusals are keyed by the peer's process id, or by -1 when the connection is no longer recorded.
// lineRefusals decides whether a line is written at all: when it returns no text, nothing is
// logged.
void IPCServer::Core::logLineRefusal(int fd, const std::string& reason) {
    std::optional<pid_t> pid;
    {
        std::lock_guard lock(fdLock);
        pid = table.peerPidOf(fd);
    }
    const int64_t peer = pid ? int64_t{*pid} : -1;
    const auto text =
        lineRefusals.refusal(peer, clock.nowNs(),
                             "IPC refus : " + reason + " (fd=" + std::to_string(fd) + ", pid " +
                                 std::to_string(peer) + "), ligne ignorée");
    if (text) SyncDiagnosticLog::log(*text);
}

// A malformed line is read only for a reason to log. It changes neither the model nor the
// connection table.
void IPCServer::Core::dispatchMalformed(std::string_view line, int fd) {
    if (auto refused = refusalOfMalformedLine(line)) logLineRefusal(fd, refused->reason);
}

// Runs on the connection's reader thread, so it must not touch the model or the shell directly:
// whatever they need is copied or moved into a task for the main thread. Cache lines are picked
// out by their prefix first and skip readPluginMessage, as dispatchCache has a parser of its own.
void IPCServer::Core::dispatch(std::string_view line, int fd) {
    if (line.starts_with(kCacheLinePrefix)) {
        dispatchCache(line, fd);
        return;
    }
    auto message = readPluginMessage(line);
    if (!message) return;

    // The branch is picked by message type at compile time, and the static_assert in the last one
    // stops the build when a new message type has no branch here.
    std::visit(
        [&](auto&& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, PosReport>) {
                // This comes before the test for a refused or missing time, so such a report still
                // counts in the master rule. Reports of other connections end here.
                if (!noteAndKeepIfMaster(fd, m.time, m.playing)) return;
                // What does not reach the model is no stop either.
                if (m.refused || !m.time) return;
                // The mirror remembers that a playing report went through. exchange() clears it
                // and answers the old value in one step, so play, stop, stop logs a single stop,
                // at the second report.
                if (m.playing) {
                    wasPlayingMirror.store(true);
                } else if (wasPlayingMirror.exchange(false)) {
                    const int64_t stopSeenNs = clock.nowNs();
                    SyncDiagnosticLog::log(
                        "STOP reçu sur le fil IPC (mesure du saut vers le thread principal)");
                    // Queued before the task that carries the stop (which opens a batch of its
                    // own): it measures the hop to the stop.
                    closePositionBatch();
                    // The task holds a weak pointer, so a queued measurement does not keep the
                    // core alive.
                    main.post([weak = weak_from_this(), stopSeenNs] {
                        const auto core = weak.lock();
                        if (!core) return;
                        // Nanoseconds to milliseconds: 2,500,000 ns becomes 2.5 ms.
                        const double hopMs =
                            static_cast<double>(core->clock.nowNs() - stopSeenNs) / 1e6;
                        SyncDiagnosticLog::log("  saut IPC -> thread principal : " +
                                               fixedText(hopMs, 1) + " ms");
                    });
                }
                // The report has a time at this point, which postPosition's task relies on when it
                // dereferences it.
                postPosition(m, clock.nowNs());
            } else if constexpr (std::is_same_v<M, HelloMessage>) {
                std::optional<int64_t> connectedAtNs;
                {
                    std::lock_guard lock(fdLock);
                    // A hello without a track clears the one recorded earlier, so this runs even
                    // when nothing is announced below.
                    connectedAtNs = table.setTrack(fd, m.track);
                }
                // The host is announced whether or not the hello names a track.
                if (m.host) {
                    postToModel([host = *m.host, fd](LinkModelPort& model) {
                        model.pluginHostAnnounced(fd, host);
                    });
                }
                if (!m.track) return;
                // The accept time is missing when the entry has already left the table, for
                // instance because stop() took it; the present time then stands in.
                const int64_t atNs = connectedAtNs.value_or(clock.nowNs());
                postToModel([track = *m.track, fd, atNs](LinkModelPort& model) {
                    model.registerPluginTrack(track);
                    model.pluginConnectionAnnounced(fd, track, atNs);
                });
            } else if constexpr (std::is_same_v<M, RefusedLine>) {
                logLineRefusal(fd, m.reason);
            } else if constexpr (std::is_same_v<M, ShowUiMessage>) {
                ScrubDiagLog::log("SHOW UI : message reçu du plugin (fd=" + std::to_string(fd) +
                                  ")");
                // Shell tasks leave the open position batch alone, so a later position may still
                // join a task queued before this one. Nothing orders the two.
                postToShell([](LinkShellPort& shell) { shell.showConsole(); });
            } else if constexpr (std::is_same_v<M, ViewStateMessage>) {
                postToShell([m](LinkShellPort& shell) {
                    shell.applySessionVideoWindowState(m.x, m.y, m.w, m.h, m.pinned);
                });
            } else if constexpr (std::is_same_v<M, TcSettingsMessage>) {
                postToModel([m](LinkModelPort& model) {
                    model.applyTimecodeSettings(m.on, m.x, m.y, m.size, m.bg);
                });
            } else if constexpr (std::is_same_v<M, BandSettingsMessage>) {
                // The message was handed to the visitor as an rvalue and is used once, so its
                // settings can be moved out.
                postToModel([settings = std::move(m.settings)](LinkModelPort& model) {
                    model.applySessionBandSettings(settings);
                });
            } else if constexpr (std::is_same_v<M, LearnOfflineMessage>) {
                // The test also spares the lock and the track lookup when the log is off.
                if (ScrubDiagLog::isEnabled()) {
                    std::optional<std::string> track;
                    {
                        std::lock_guard lock(fdLock);
                        track = table.trackOf(fd);
                    }
                    ScrubDiagLog::log("learn_offline reçu (fd=" + std::to_string(fd) +
                                      ", piste " + track.value_or("-") + ") : " +
                                      std::string(firstCodePoints(line, kLearnOfflineLogCodePoints)));
                }
                // This task leaves the model alone; a learn_offline request has no effect but its
                // log lines.
                postToModel([](LinkModelPort&) {
                    ScrubDiagLog::log(
                        "learn_offline reçu et ignoré (pipeline auto-piloté depuis 2026-08-04)");
                });
            } else if constexpr (std::is_same_v<M, RestoreReelsMessage>) {
                // Without a list of reels there is nothing to offer, and the model is not called.
                if (!m.reels) return;
                postToModel([reels = std::move(*m.reels)](LinkModelPort& model) {
                    model.offerReelsRestore(reels);
                });
            } else if constexpr (std::is_same_v<M, WaveformClearedMessage>) {
                postToModel([](LinkModelPort& model) { model.handleWaveformCleared(); });
            } else if constexpr (std::is_same_v<M, LearnCancelMessage>) {
                postToModel([](LinkModelPort& model) { model.cancelLearnFromPlugin(); });
            } else if constexpr (std::is_same_v<M, PluginStateMessage>) {
                // Plug-in state is followed from the master only, like positions, so an auxiliary
                // instance cannot overwrite it.
                if (!isMaster(fd) || !m.state) return;
                postToModel(
                    [state = *m.state](LinkModelPort& model) { model.updatePluginState(state); });
            } else if constexpr (std::is_same_v<M, SessionRateMessage>) {
                if (!isMaster(fd)) return;
                // exchange() runs only when the base is out of range, so a normal message does not
                // use up the one log line. Later out-of-range bases go unlogged.
                if (m.baseOutOfRange && !sessionRateBaseLogged.exchange(true)) {
                    SyncDiagnosticLog::log(
                        "IPC : session_rate avec une base hors de 0 à 120 i/s, lue comme 0 "
                        "(pas de cadence de session)");
                }
                // Out of range and absent are separate cases: an absent base leaves the model's
                // session rate as it was, while an out-of-range one goes on to the line below if
                // the message still carries a base.
                if (!m.base) return;
                postToModel([m](LinkModelPort& model) {
                    model.updateSessionFrameRate(*m.base, m.drop, m.pullDown, m.pullDownUnknown);
                });
            } else {
                static_assert(std::is_same_v<M, UnhandledMessage>);
                // Master or not, nothing handles it.
            }
        },
        std::move(*message));
}

}  // namespace qv
