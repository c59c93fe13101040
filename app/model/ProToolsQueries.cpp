/*
 * Turns one run of the scripting client into typed values, and fits a timeline selection into a
 * reel. command() describes the run, answer() performs it and hands back raw text, and the parse
 * functions read that text without touching a process. They share answerObject(), which rejects
 * text that isn't one JSON object, so a failed run's empty text becomes an empty answer with no
 * separate error path. placeSelection() starts nothing: it works on a span already parsed.
 */
#include "app/model/ProToolsQueries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

#include "app/model/PtslClient.h"
#include "app/model/SystemWording.h"

namespace qv {
namespace {

constexpr double kSelectionToleranceSeconds = 0.01;

// The top-level object of the answer, when the whole output is one.
std::optional<QJsonObject> answerObject(std::string_view output) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(output.data(), static_cast<qsizetype>(output.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// The answer's "list" when its "type" is `type` and "list" is an array.
std::optional<QJsonArray> typedList(std::string_view output, const char* type) {
    const auto answer = answerObject(output);
    if (!answer) return std::nullopt;
    const QJsonValue kind = answer->value(QStringLiteral("type"));
    const QJsonValue list = answer->value(QStringLiteral("list"));
    // A missing key reads as an undefined value, which fails isString() or isArray(), so absent
    // and mistyped fields are refused alike. Checking the type keeps one query's answer from being
    // taken for another's.
    if (!kind.isString() || kind.toString() != QLatin1String(type) || !list.isArray())
        return std::nullopt;
    return list.toArray();
}

}  // namespace

ProcessLimits ProToolsQueries::defaultLimits() {
    ProcessLimits limits;
    limits.deadlineNs = 15 * kNsPerSecond;
    limits.outputLimitBytes = size_t{16} << 20;
    return limits;
}

ProToolsQueries::TrackTypes ProToolsQueries::parseTrackTypes(std::string_view output) {
    const auto list = typedList(output, "tracks");
    if (!list) return {};
    TrackTypes types;
    for (const QJsonValue& element : *list) {
        // The tracks gathered before a non-object element are dropped with it, whereas an object
        // lacking a text field costs only its own entry.
        if (!element.isObject()) return {};
        const QJsonObject track = element.toObject();
        const QJsonValue name = track.value(QStringLiteral("name"));
        const QJsonValue type = track.value(QStringLiteral("type"));
        if (!name.isString() || !type.isString()) continue;
        types[name.toString().toStdString()] = type.toString().toStdString();
    }
    return types;
}

std::vector<std::string> ProToolsQueries::parseMixSources(std::string_view output) {
    const auto list = typedList(output, "sources");
    if (!list) return {};
    std::vector<std::string> sources;
    for (const QJsonValue& element : *list) {
        if (!element.isString()) return {};
        sources.push_back(element.toString().toStdString());
    }
    return sources;
}

std::optional<ProToolsQueries::TimeSpan> ProToolsQueries::parseSelection(std::string_view output) {
    const auto answer = answerObject(output);
    if (!answer) return std::nullopt;
    const QJsonValue has = answer->value(QStringLiteral("hasSelection"));
    const QJsonValue start = answer->value(QStringLiteral("startSeconds"));
    const QJsonValue end = answer->value(QStringLiteral("endSeconds"));
    // isDouble() holds for JSON numbers written without a fraction too, so 12 and 12.0 both pass.
    if (!has.isBool() || !has.toBool() || !start.isDouble() || !end.isDouble()) return std::nullopt;
    // An empty span, such as 5 to 5, counts as no selection.
    if (!(start.toDouble() < end.toDouble())) return std::nullopt;
    return TimeSpan{start.toDouble(), end.toDouble()};
}

std::optional<ProcessCommand> ProToolsQueries::command(const std::vector<std::string>& extraArgs) {
    const auto client = WaveformViewModel::findPtslScript(ptsl::kClientName);
    if (!client) return std::nullopt;
    // Never started here: it only carries the setup from configurePtslProcess(), which is copied
    // below into the plain strings runBoundedProcess() takes.
    QProcess process;
    WaveformViewModel::configurePtslProcess(process, *client, extraArgs);
    ProcessCommand command;
    command.program = process.program().toStdString();
    for (const QString& argument : process.arguments())
        command.arguments.push_back(argument.toStdString());
    for (const QString& entry : process.processEnvironment().toStringList())
        command.environment.push_back(entry.toStdString());
    return command;
}

std::string ProToolsQueries::answer(const ProcessCommand& command, const ProcessLimits& limits) {
    ProcessOutcome outcome = runBoundedProcess(command, limits);
    // Whatever a run wrote before it was cut short is discarded, so the parsers never see half an
    // answer.
    if (outcome.end != ProcessOutcome::End::exited) return {};
    // A member isn't moved implicitly on return; without the move, output of up to the limit would
    // be copied.
    return std::move(outcome.output);
}

std::string noSelectionRefusal() {
    return "No timeline selection in " + SystemWording::current().daw() +
           ". Select the part to learn there first, then try again.";
}

std::string acrossReelsRefusal() {
    return "The " + SystemWording::current().dawOwn("selection") +
           " doesn't fit inside a single reel. Select within one reel and try again.";
}

ProToolsQueries::Placement ProToolsQueries::placeSelection(
    const std::vector<Reel>& reels, const std::optional<TimeSpan>& selection) {
    // Tested before the reels, so with neither a selection nor a reel the user reads about the
    // selection.
    if (!selection) return Placement{std::nullopt, {}, noSelectionRefusal()};
    for (const Reel& reel : reels) {
        // With a reel from 10 to 20 s, a selection from 9.995 to 20.004 is accepted here and
        // clamped below to 10 to 20.
        if (reel.startSeconds - kSelectionToleranceSeconds <= selection->start &&
            selection->end <= reel.endSeconds() + kSelectionToleranceSeconds) {
            // The tolerance never lets the learned span leave the reel; a selection that lies
            // only in the tolerance beside a reel leaves nothing of it to learn there.
            const TimeSpan bounds{std::max(selection->start, reel.startSeconds),
                                  std::min(selection->end, reel.endSeconds())};
            // For that same reel, a selection from 20.002 to 20.008 passes the tolerance but
            // clamps to 20.002 to 20, which is reversed. The loop then goes on, so a next reel
            // starting at 20 can still take it.
            if (bounds.start < bounds.end) return Placement{reel, bounds, {}};
        }
    }
    return Placement{std::nullopt, {}, reels.empty() ? kNoReelRefusal : acrossReelsRefusal()};
}

}  // namespace qv
