/*
 * Two independent sources, window titles and the scripting client's JSON answer, are turned into
 * one verdict: a session, no session, or unavailable. The title route runs synchronously in
 * sight(). The client route starts in sightViaPTSL(), blocks in querySession() on a detached
 * thread and comes back through the main executor. In both routes a failed read ends as
 * unavailable and not as noSession, so a caller can tell "could not look" from "nothing is open".
 */
#include "app/model/ProToolsSessionProbe.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

#include "app/model/ProToolsQueries.h"
#include "app/model/PtslClient.h"
#include "engine/base/MainExecutor.h"
#include "platform/accessibility/Accessibility.h"

namespace qv {

namespace {

constexpr std::string_view kEditPrefix = "Edit: ";
constexpr std::string_view kMixPrefix = "Mix: ";

// The text after the prefix: "Edit: Demo" gives "Demo", and "Edit: " alone gives an empty name,
// not nullopt. A title shorter than the prefix compares unequal, so substr() is reached only when
// the prefix is there.
std::optional<std::string> afterPrefix(const std::string& title, std::string_view prefix) {
    if (title.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return title.substr(prefix.size());
}

}  // namespace

std::string sightingText(const ProToolsSighting& sighting) {
    switch (sighting.kind) {
        case ProToolsSighting::Kind::session:
            return "session(\"" + sighting.name + "\")";
        case ProToolsSighting::Kind::unavailable:
            return "unavailable";
        case ProToolsSighting::Kind::noSession:
            return "noSession";
    }
    return "unavailable";
}

ProToolsSessionProbe::Sighting ProToolsSessionProbe::sight(ax::Accessibility& accessibility) {
    if (!accessibility.isProcessTrusted(ax::TrustPrompt::none)) return Sighting::unavailable();
    Result<std::vector<std::optional<std::string>>> titles =
        ax::windowTitles(accessibility, ax::kProToolsBundleIdentifier);
    if (!titles) return Sighting::unavailable();
    for (const std::optional<std::string>& title : titles.value()) {
        // A window whose title could not be read is skipped, so it does not hide a later window
        // that names the session.
        if (!title) continue;
        if (auto name = afterPrefix(*title, kEditPrefix)) return Sighting::session(*name);
        if (auto name = afterPrefix(*title, kMixPrefix)) return Sighting::session(*name);
    }
    return Sighting::noSession();
}

ProToolsSessionProbe::Sighting ProToolsSessionProbe::parseSessionOpenAnswer(
    std::string_view output) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(output.data(), static_cast<qsizetype>(output.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Sighting::unavailable();
    const QJsonObject answer = document.object();
    const QJsonValue reachable = answer.value(QStringLiteral("reachable"));
    const QJsonValue open = answer.value(QStringLiteral("open"));
    // "open" counts only from a client that reached Pro Tools: {"reachable":false,"open":false} is
    // unavailable, while {"reachable":true,"open":false} is noSession.
    if (!reachable.isBool() || !reachable.toBool() || !open.isBool())
        return Sighting::unavailable();
    // The client's answer carries no session name, so this sighting's name is empty.
    return open.toBool() ? Sighting::session({}) : Sighting::noSession();
}

std::optional<ProcessCommand> ProToolsSessionProbe::sessionQueryCommand() {
    return ProToolsQueries::command(ptsl::kSessionOpenArguments);
}

ProToolsSessionProbe::Sighting ProToolsSessionProbe::querySession(const ProcessCommand& command,
                                                                  const ProcessLimits& limits) {
    const ProcessOutcome outcome = runBoundedProcess(command, limits);
    if (outcome.end != ProcessOutcome::End::exited) return Sighting::unavailable();
    return parseSessionOpenAnswer(outcome.output);
}

void ProToolsSessionProbe::sightViaPTSL(MainExecutor& main, std::function<void(Sighting)> done,
                                        const ProcessLimits& limits) {
    std::optional<ProcessCommand> command = sessionQueryCommand();
    if (!command) {
        // Posted rather than called directly, so `done` runs after this function has returned, as
        // it does when a client is found.
        main.post([done = std::move(done)] { done(Sighting::unavailable()); });
        return;
    }
    std::thread([&main, command = std::move(*command), done = std::move(done), limits] {
        Sighting verdict = querySession(command, limits);
        main.post([done, verdict = std::move(verdict)] { done(verdict); });
    }).detach();
}

}  // namespace qv
