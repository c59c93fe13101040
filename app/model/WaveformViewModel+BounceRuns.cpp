// Bounce runs: one track bounce or one mix export through the scripting client, its envelopes
// analysed on the learn's worker, installed in their bands and sent to the plug-ins.

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "app/learn/BounceWorkFolder.h"
#include "app/learn/BouncedWaveformAnalyzer.h"
#include "app/learn/ClientLines.h"
#include "app/learn/ExportFileMatch.h"
#include "app/link/PluginLines.h"
#include "app/model/BounceClientProcess.h"
#include "app/model/PtslClient.h"
#include "app/model/ShownName.h"
#include "app/model/SystemWording.h"
#include "app/model/WaveformViewModel.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/MainExecutorAwait.h"
#include "engine/base/NumberText.h"
#include "engine/base/Scheduler.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Outcome = WaveformViewModel::BounceOutcome;

// Given both when the client cannot be found before a run and when its process fails to start.
const std::string kMissingComponent =
    "A component is missing on this computer. Run the Quorvelle Pro installer again.";
const std::string kNoWorkFolder =
    "Quorvelle Pro has no folder to bounce into. Choose a bounce folder in Settings, then try "
    "again.";
// The client is told to write to this name, and its stem, "bounce", is what matchExportFiles
// receives to match the files of a mix export.
constexpr char kWavName[] = "bounce.wav";
// Louder than this somewhere, or the track counts as silent.
constexpr float kSilencePeak = 0.001f;
// Points per second of the envelopes given to loadPluginCache: 3000 points span 30 seconds.
constexpr double kEnvelopeRate = 100.0;

// A client that has not progressed for this long is ended; it is looked at every second.
constexpr int64_t kBounceStallNs = 60 * kNsPerSecond;
constexpr int64_t kBounceStallCheckNs = kNsPerSecond;

Outcome failed(std::string reason) { return Outcome{Outcome::Kind::failed, std::move(reason)}; }

// The bytes of the regular files directly in `folder` (0 for one that cannot be listed).
uintmax_t folderBytes(const std::string& folder) {
    // The stall check compares this sum from one second to the next, so a growing file counts as
    // progress even when the client prints nothing.
    uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        // A separate error code lets a file that disappears during the listing be skipped without
        // ending the loop, which stops on `error`. A failed file_size returns the largest
        // uintmax_t, so it must not be added.
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const uintmax_t size = it->file_size(ignored);
        if (!ignored) total += size;
    }
    return total;
}

// One analysed audio file: its envelope and its "store_waveform" line, formatted off the main
// thread; or, for a file whose header no bounce has, what is wrong with it (and no envelope).
struct Analysed {
    int band = 0;
    // Empty for a track bounce, where the caller already knows the track's name.
    std::string bus;
    std::vector<float> envelope;
    // Prepared before the peak is known, so it exists for a silent band too; the callers send it
    // after the silence test.
    std::optional<std::string> line;
    // Set for a bad format alone. Other analysis failures give no Analysed at all.
    std::optional<std::string> problem;
};

// Errors are ignored because a folder that cannot be deleted must not change the outcome of the
// run.
void removeFolder(const std::string& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The folder's WAV files (extension in any case), in the order the listing gives them.
std::optional<std::vector<std::string>> wavFiles(const std::string& folder) {
    // A folder that cannot be opened gives nothing, while one without WAV files gives an empty
    // list.
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        std::string extension = it->path().extension().string();
        // The unsigned char parameter matters: tolower is undefined for the negative values that
        // bytes of a non-ASCII name can have as plain char.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".wav") names.push_back(it->path().filename().string());
    }
    return names;
}

// Has three results: an envelope with its line, a problem to show the user, or nothing when the
// file could not be analysed for another reason, which goes to the log.
std::optional<Analysed> analyse(const std::string& path, int band, std::string bus,
                                double startSeconds) {
    Result<std::vector<float>> envelope = BouncedWaveformAnalyzer::envelope(path);
    if (!envelope) {
        ScrubDiagLog::log("BOUNCE analyse impossible (" + path + ") : " + envelope.error().message);
        if (BouncedWaveformAnalyzer::failureOf(envelope.error()) ==
            BouncedWaveformAnalyzer::Failure::badFormat)
            return Analysed{band, std::move(bus), {}, std::nullopt, envelope.error().message};
        return std::nullopt;
    }
    Analysed result{band, std::move(bus), std::move(envelope).value(), std::nullopt, std::nullopt};
    // Reads the envelope from the result, since the local one has been moved from.
    result.line = pluginlines::storeWaveform(band, startSeconds, result.envelope);
    return result;
}

// Thread: the learn's worker.
std::optional<Analysed> analyseTrackFolder(const std::string& folder, int band,
                                           double startSeconds) {
    const auto files = wavFiles(folder);
    if (!files || files->empty()) return std::nullopt;
    // Takes the first WAV file listed, whatever its name, as a track bounce expects a single file.
    return analyse(folder + "/" + files->front(), band, {}, startSeconds);
}

// Thread: the learn's worker.
std::optional<std::vector<Analysed>> analyseMixFolder(
    const std::string& folder, const std::vector<WaveformViewModel::BandBus>& pairs,
    double startSeconds) {
    // All or nothing: one bus without a matching or readable file makes the whole mix fail, so the
    // caller never receives a partial list.
    const auto files = wavFiles(folder);
    if (!files) return std::nullopt;
    std::vector<std::string> buses;
    for (const auto& pair : pairs) buses.push_back(pair.bus);
    // The matched names are used by position, the i-th file for the i-th pair, so the buses must
    // be listed in the order of the pairs.
    const auto matched = matchExportFiles(*files, buses, fs::path(kWavName).stem().string());
    if (!matched) return std::nullopt;
    std::vector<Analysed> results;
    for (size_t i = 0; i < pairs.size(); ++i) {
        auto one = analyse(folder + "/" + (*matched)[i], pairs[i].band, pairs[i].bus, startSeconds);
        // A file with a problem is kept although its envelope is empty, so that the caller can
        // name the bus concerned.
        if (!one || (one->envelope.empty() && !one->problem)) return std::nullopt;
        results.push_back(std::move(*one));
    }
    return results;
}

// An empty envelope has to be caught first, as max_element would return the end, which cannot be
// read. Its peak of 0 counts as silent.
float peakOf(const std::vector<float>& envelope) {
    return envelope.empty() ? 0.0f : *std::max_element(envelope.begin(), envelope.end());
}

// The shortest text that reads back as the same float, with a fraction: "0.0", "0.00042".
std::string floatText(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string result(text, end);
    // A float of 1 prints as "1" and becomes "1.0". Finding "e" leaves exponents alone, and "n"
    // leaves "inf" and "nan" alone.
    if (result.find_first_of(".eEn") == std::string::npos) result += ".0";
    return result;
}

// The tracks' and buses' names as the messages show them.
std::vector<std::string> shownNames(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const std::string& name : names) shown.push_back(shownNameText(name));
    return shown;
}

// The names A and B give "A", "B": the comma is added before each name but the first.
std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : shownNames(names))
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

// The reason of a run whose bounce file has a header no bounce has: which file, and what is
// wrong with it.
std::string badBounceFileReason(const std::string& name, const std::string& problem) {
    return "Quorvelle Pro can't use the bounce of \"" + shownNameText(name) + "\". " + problem;
}

}  // namespace

// What runClient, its line callback and the delayed checks share about one run. They hold it by
// shared pointer, so a check that fires after the run still finds it.
struct WaveformViewModel::BounceStallWatch {
    std::string folder;
    // The length of the bounced range, quoted in the message to the user; it is not the time
    // without progress.
    double seconds = 0;
    // Not owned. runClient clears it once the client has ended, before the process object goes.
    BounceClientProcess* process = nullptr;
    // On the main executor's clock; moved forward by a larger folder or by a higher whole percent.
    int64_t lastProgressNs = 0;
    // Starts below 0 so that a first report of 0 percent counts as progress.
    double bestPercent = -1;
    uintmax_t bytes = 0;
    // The run is over: the next look does nothing.
    bool over = false;
    // Set before the client is terminated, so that runClient can tell this end from an ordinary
    // failure.
    bool stalled = false;
};

// Each call arranges one look, which arranges the next while the client still progresses. The
// chain stops when the run is over or has stalled.
void WaveformViewModel::armBounceStallCheck(std::shared_ptr<BounceStallWatch> watch) {
    afterDelay(kBounceStallCheckNs, [watch](WaveformViewModel& model) {
        if (watch->over) return;
        const int64_t now = model.main_.now();
        const uintmax_t bytes = folderBytes(watch->folder);
        // Only growth beyond the largest size seen counts; a folder that shrinks and refills to
        // the same size is no progress.
        if (bytes > watch->bytes) {
            watch->bytes = bytes;
            watch->lastProgressNs = now;
        }
        // With the last progress at 10 s, the look at 69 s goes on (59 s) and the one at 70 s ends
        // the client.
        if (now - watch->lastProgressNs < kBounceStallNs) {
            model.armBounceStallCheck(watch);
            return;
        }
        ScrubDiagLog::log("BOUNCE sans progrès depuis " +
                          std::to_string((now - watch->lastProgressNs) / kNsPerSecond) +
                          " s → client arrêté");
        watch->stalled = true;
        watch->over = true;
        // The comparison keeps the check from clearing the process of another run. Clearing before
        // terminate means a cancel that follows has no process left to end.
        if (model.learnProcess_ == watch->process) model.learnProcess_ = nullptr;
        if (watch->process) watch->process->terminate();
    });
}

void WaveformViewModel::sendLine(const std::string& line) const {
    // Without a send function the line is dropped.
    if (sendToPlugin) sendToPlugin(line);
}

SerialQueue& WaveformViewModel::learnWorker() {
    // Created at the first analysis and then reused. Being serial, the queue runs one analysis at
    // a time.
    if (!learnWorker_) learnWorker_ = scheduler_.makeQueue("com.quorvelleapp.learn.analysis");
    return *learnWorker_;
}

// Runs `work` on the worker queue while the coroutine is suspended, then hands the result back
// through main_, so that the callers can go on to change the model. `work` must therefore not
// touch the model itself.
template <typename T>
QCoro::Task<T> WaveformViewModel::onLearnWorker(std::function<T()> work) {
    SerialQueue* queue = &learnWorker();
    const typename MainExecutorCompletion<T>::Start start = [queue, work](auto complete) {
        queue->async([work, complete] { complete(work()); });
    };
    T result = co_await awaitCompletion<T>(main_, start);
    co_return result;
}

void WaveformViewModel::cancelLearnFromPlugin() {
    assertMainThread();
    // Set before the client is ended, because runClient reads it afterwards to report a
    // cancellation rather than a failure. With no client running it just stays set until
    // beginBounceRun clears it.
    learnCancelRequested_ = true;
    if (!learnProcess_) return;
    BounceClientProcess* process = learnProcess_;
    learnProcess_ = nullptr;
    process->terminate();
}

// Called before a run changes anything, so a refusal leaves no folder behind and sends the
// plug-ins nothing.
std::optional<WaveformViewModel::BounceOutcome> WaveformViewModel::bounceRefusal(
    const std::optional<PtslExecutable>& client) const {
    if (!client) return failed(kMissingComponent);
    if (learnProcess_) return failed("A learn is already running");
    return std::nullopt;
}

std::string WaveformViewModel::beginBounceRun(const std::string& workDirectory,
                                              LearnBounds bounds, int fileCount) {
    // A cancel left over from earlier would otherwise make runClient report this new run as
    // cancelled.
    learnCancelRequested_ = false;
    // Must be set before runClient, which takes the length of the range from it.
    learnCurrentBounds_ = bounds;
    sendLine(pluginlines::learnStarted());
    // A random name gives each run a folder of its own, so the WAV files found there belong to
    // this run and deleting it touches no other.
    const std::string folder =
        workDirectory + "/" + std::string(kLearnWorkFolderPrefix) + Uuid::random().text();
    // The parent is made with its missing levels; the run's folder is then made separately with
    // mode 0700, which gives access to its owner alone.
    std::error_code ignored;
    // A folder that cannot be made fails the client, and so the run.
    fs::create_directories(workDirectory, ignored);
    ::mkdir(folder.c_str(), 0700);
    // Started once the folder has been made, with the length of the range and the number of files
    // expected.
    startBounceFileWatch(folder, bounds.end - bounds.start, fileCount);
    return folder;
}

// Runs the client to its end and gathers how it ended, without deciding what that means;
// endOfFailedClient does so. The arguments are taken by value because the coroutine still needs
// them after its caller's expressions are gone.
QCoro::Task<WaveformViewModel::ClientEnd> WaveformViewModel::runClient(
    PtslExecutable client, std::vector<std::string> arguments, std::string workFolder) {
    auto watch = std::make_shared<BounceStallWatch>();
    watch->folder = std::move(workFolder);
    watch->seconds = learnCurrentBounds_ ? learnCurrentBounds_->end - learnCurrentBounds_->start : 0;
    // The minute counts from here, so a client that prints and writes nothing at all is ended too.
    watch->lastProgressNs = main_.now();
    // Lines go to the plug-ins through the send function in force when the run started.
    const auto send = sendToPlugin;
    // A line may arrive when the model no longer exists. The callback therefore holds no `this`
    // and checks both the weak pointer and the pointer inside it.
    std::weak_ptr<WaveformViewModel*> weak = alive_;
    MainExecutor* main = &main_;
    const auto onLine = [send, weak, watch, main](const std::string& line) {
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        // Anything the client prints that is not a JSON object with a text "type" is passed over,
        // as are types other than the two below.
        if (!json.isObject()) return;
        const QJsonValue type = json.object().value(QStringLiteral("type"));
        if (!type.isString()) return;
        if (type.toString() == QStringLiteral("learn_offline_end")) {
            if (send) send(line);
        } else if (type.toString() == QStringLiteral("bounce_progress")) {
            const QJsonValue pct = json.object().value(QStringLiteral("pct"));
            if (!pct.isDouble()) return;
            // Whole percents up to 100, so that no number of lines can go on progressing.
            const double whole = std::trunc(std::clamp(pct.toDouble(), 0.0, 100.0));
            // Reports of 42.3 and 42.9 both count as 42, so the second does not restart the
            // minute; 43 does.
            if (whole > watch->bestPercent) {
                watch->bestPercent = whole;
                watch->lastProgressNs = main->now();
            }
            const auto alive = weak.lock();
            // The display receives the figure as the client gave it, without the rounding and
            // limits used for the stall test.
            if (alive && *alive) (*alive)->noteBounceProgress(pct.toDouble());
        }
    };

    std::unique_ptr<BounceClientProcess> process;
    // The coroutine frame owns the process, so it lives across the suspension; the start function
    // fills it in through this pointer.
    std::unique_ptr<BounceClientProcess>* held = &process;
    const std::function<void(QProcess&)> configure = [client, arguments](QProcess& p) {
        configurePtslProcess(p, client, arguments);
    };
    const MainExecutorCompletion<BounceClientProcess::End>::Start start =
        [this, held, configure, onLine, watch](auto complete) {
            *held = std::make_unique<BounceClientProcess>(
                main_, configure, BounceClientProcess::Callbacks{onLine, std::move(complete)});
            // The process is registered and the stall check armed before start(), so that a client
            // which ends at once already finds them in place.
            learnProcess_ = held->get();
            watch->process = held->get();
            armBounceStallCheck(watch);
            (*held)->start();
        };
    const BounceClientProcess::End end =
        co_await awaitCompletion<BounceClientProcess::End>(main_, start);
    // A check may still be waiting in the executor. This makes it do nothing, and clearing the
    // pointer keeps it from reaching a process about to be destroyed.
    watch->over = true;
    watch->process = nullptr;

    ClientEnd result;
    result.ok = end.ok;
    result.errText = end.errText;
    result.failedToStart = end.failedToStart;
    result.errorLine = process->errorLine();
    // Copied before the flag is reset just below, so that the request applies to this run alone.
    result.cancelled = learnCancelRequested_;
    if (watch->stalled) result.stalledSeconds = watch->seconds;
    learnCancelRequested_ = false;
    // A cancel or a stall has already cleared the pointer; the comparison leaves any other process
    // registered.
    if (learnProcess_ == process.get()) learnProcess_ = nullptr;
    learnCurrentBounds_.reset();
    // Stops watching the files before the callers delete the folder or hand it to the analysis.
    bounceFileWatch_.cancel();
    co_return result;
}

// Nothing means the client succeeded and its folder is kept for the analysis; every other path
// deletes the folder here. `track` is null for a mix export, whose failures are then not logged
// here.
std::optional<WaveformViewModel::BounceOutcome> WaveformViewModel::endOfFailedClient(
    const ClientEnd& end, const std::string& workFolder, const std::string* track) {
    // Comes first because a terminated client does not normally end well either: tested later, the
    // user's own cancel would be shown as an error. No line goes to the plug-ins.
    if (end.cancelled) {
        removeFolder(workFolder);
        return BounceOutcome{BounceOutcome::Kind::cancelled, {}};
    }
    // Tested before `ok`, so a client ended for stalling is a failure whatever its exit says.
    if (end.stalledSeconds) {
        removeFolder(workFolder);
        const std::string reason =
            "The bounce of " + numberText(*end.stalledSeconds) +
            " seconds made no progress for a minute, so Quorvelle Pro ended it. Check that " +
            SystemWording::current().daw() + " is not waiting on a dialog, then learn again.";
        if (track) ScrubDiagLog::log("BounceTrack « " + *track + " » en échec : " + reason);
        sendLine(pluginlines::offlineError(reason));
        return failed(reason);
    }
    if (end.ok) return std::nullopt;
    removeFolder(workFolder);
    // A client that never ran printed nothing: say what is missing.
    const SystemWording words = SystemWording::current();
    // From the most certain to the least: the client did not start, its own error line, a reason
    // found in its error text, and at last the general wording.
    const std::string reason = end.failedToStart ? kMissingComponent
                               : end.errorLine   ? words.learnClientFailure(*end.errorLine)
                                                 : extractErrorReason(end.errText, 1).value_or(
                                                       words.bounceUnfinished());
    if (track) ScrubDiagLog::log("BounceTrack « " + *track + " » en échec : " + reason);
    sendLine(pluginlines::offlineError(reason));
    return failed(reason);
}

// Bounces one track and installs its envelope: refusals, client, analysis on the worker, then the
// result on the main thread. An outcome built with no arguments is the success.
QCoro::Task<WaveformViewModel::BounceOutcome> WaveformViewModel::runTrackBounce(
    std::string track, int band, int bandIndex, int bandCount, double startSeconds,
    double endSeconds) {
    const auto client = findPtslScript(ptsl::kClientName);
    if (auto refusal = bounceRefusal(client)) co_return *refusal;
    const auto workDirectory = bounceWorkDirectory();
    // Also decided before beginBounceRun, so the plug-ins are not told of a learn that cannot
    // start.
    if (!workDirectory) co_return failed(kNoWorkFolder);

    const std::string folder = beginBounceRun(
        *workDirectory, LearnBounds{startSeconds, endSeconds, bandIndex, bandCount}, 1);
    std::vector<std::string> arguments =
        ptsl::trackBounceArguments(folder + "/" + kWavName, track, startSeconds, endSeconds);
    const ClientEnd end = co_await runClient(*client, std::move(arguments), folder);
    if (auto ended = endOfFailedClient(end, folder, &track)) co_return *ended;

    const int64_t analysisStart = main_.now();
    // Captures copies because it runs on another thread. The folder is deleted right after the
    // analysis, whether that succeeded or not.
    const std::function<std::optional<Analysed>()> work = [folder, band, startSeconds] {
        auto analysed = analyseTrackFolder(folder, band, startSeconds);
        removeFolder(folder);
        return analysed;
    };
    const std::optional<Analysed> result = co_await onLearnWorker<std::optional<Analysed>>(work);
    // Nanoseconds to seconds, added up over the runs. The wait for the worker is included.
    learnAnalysisSeconds_ += double(main_.now() - analysisStart) / 1e9;

    // Comes before the next test: a file with a problem also has an empty envelope, and would get
    // the vaguer message.
    if (result && result->problem) {
        const std::string reason = badBounceFileReason(track, *result->problem);
        sendLine(pluginlines::offlineError(reason));
        co_return failed(reason);
    }
    if (!result || result->envelope.empty()) {
        sendLine(pluginlines::offlineDone());
        co_return failed(
            "Quorvelle Pro couldn't read anything from the bounce of " + quotedList({track}) +
            ". If that track is muted or inactive, that explains it; otherwise the bounce file "
            "may be unreadable or the work folder may have gone away. Help > Debug shows the "
            "folder in use.");
    }
    const float peak = peakOf(result->envelope);
    // Strictly louder: a peak of exactly 0.001 is silent.
    if (peak > kSilencePeak) {
        ScrubDiagLog::log("BOUNCE « " + track + " » → bande " + std::to_string(band) + ", " +
                          std::to_string(result->envelope.size()) + " points");
        // The band gets the envelope first, then the plug-ins receive the same data as a line if
        // one could be made.
        loadPluginCache(result->envelope, kEnvelopeRate, startSeconds, band);
        if (result->line) sendLine(*result->line);
        co_return BounceOutcome{};
    }
    ScrubDiagLog::log("BOUNCE « " + track + " » → bande " + std::to_string(band) +
                      " MUETTE (pic " + floatText(peak) + " ≤ 0.001), rien rangé");
    // Nothing was stored, so this line, rather than a waveform, tells the plug-ins that the learn
    // is over.
    sendLine(pluginlines::offlineDone());
    co_return failed(silentLearnReason(shownNames({track})));
}

// Exports several buses in one client run, hence position 0 of 1 in the bounds however many bands
// are fed.
QCoro::Task<WaveformViewModel::BounceOutcome> WaveformViewModel::runExportMixPair(
    std::vector<BandBus> pairs, double startSeconds, double endSeconds) {
    const auto client = findPtslScript(ptsl::kClientName);
    if (auto refusal = bounceRefusal(client)) co_return *refusal;
    const auto workDirectory = bounceWorkDirectory();
    if (!workDirectory) co_return failed(kNoWorkFolder);

    const std::string folder = beginBounceRun(
        *workDirectory, LearnBounds{startSeconds, endSeconds, 0, 1}, int(pairs.size()));
    std::vector<std::string> buses;
    for (const BandBus& pair : pairs) buses.push_back(pair.bus);
    std::vector<std::string> arguments =
        ptsl::mixExportArguments(folder + "/" + kWavName, startSeconds, endSeconds, buses);
    const ClientEnd end = co_await runClient(*client, std::move(arguments), folder);
    if (auto ended = endOfFailedClient(end, folder, nullptr)) co_return *ended;
    const BounceOutcome outcome = co_await analyseAndInstallMix(folder, std::move(pairs),
                                                                startSeconds,
                                                                AfterAnalysis::removeFolder);
    co_return outcome;
}

// Serves both a fresh export and files that already exist. It installs the bands one by one, so a
// failed outcome can still leave a louder band installed.
QCoro::Task<WaveformViewModel::BounceOutcome> WaveformViewModel::analyseAndInstallMix(
    std::string workFolder, std::vector<BandBus> pairs, double startSeconds,
    AfterAnalysis after) {
    const int64_t analysisStart = main_.now();
    const std::function<std::optional<std::vector<Analysed>>()> work = [workFolder, pairs,
                                                                          startSeconds, after] {
        auto analysed = analyseMixFolder(workFolder, pairs, startSeconds);
        // Files from ingestBounce are not this run's to delete, so their folder stays.
        if (after == AfterAnalysis::removeFolder) removeFolder(workFolder);
        return analysed;
    };
    const auto results = co_await onLearnWorker<std::optional<std::vector<Analysed>>>(work);
    learnAnalysisSeconds_ += double(main_.now() - analysisStart) / 1e9;

    if (!results) {
        std::vector<std::string> buses;
        for (const BandBus& pair : pairs) buses.push_back(pair.bus);
        sendLine(pluginlines::offlineDone());
        co_return failed(
            "Quorvelle Pro couldn't read anything from the bounce of " + quotedList(buses) +
            ". If those tracks are muted or inactive, that explains it; otherwise the bounce file "
            "may be unreadable or the work folder may have gone away. Help > Debug shows the "
            "folder in use.");
    }
    // A first pass over all the files, so that a bad one in the second band stops the run before
    // the first band is changed.
    for (const Analysed& result : *results) {
        if (!result.problem) continue;
        const std::string reason = badBounceFileReason(result.bus, *result.problem);
        sendLine(pluginlines::offlineError(reason));
        co_return failed(reason);
    }
    std::vector<std::string> silent;
    // Silence is judged per band. With one loud bus and one silent, the loud one is installed and
    // sent, and the outcome fails naming the other.
    for (const Analysed& result : *results) {
        const float peak = peakOf(result.envelope);
        if (peak > kSilencePeak) {
            ScrubDiagLog::log("EXPORTMIX rapide « " + result.bus + " » → bande " +
                              std::to_string(result.band) + ", " +
                              std::to_string(result.envelope.size()) + " points");
            loadPluginCache(result.envelope, kEnvelopeRate, startSeconds, result.band);
            if (result.line) sendLine(*result.line);
        } else {
            ScrubDiagLog::log("EXPORTMIX rapide « " + result.bus + " » → bande " +
                              std::to_string(result.band) + " MUETTE (pic " + floatText(peak) +
                              " ≤ 0.001), rien rangé");
            silent.push_back(result.bus);
        }
    }
    if (silent.empty()) co_return BounceOutcome{};
    // Needed just when every bus is silent, as no band was then installed or sent.
    if (silent.size() == results->size()) sendLine(pluginlines::offlineDone());
    co_return failed(silentLearnReason(shownNames(silent)));
}

void WaveformViewModel::ingestBounce(const std::string& directory,
                                     const std::vector<std::string>& sources,
                                     double startSeconds) {
    assertMainThread();
    // Each source feeds the band of its position; a third has no band.
    std::vector<BandBus> pairs;
    // Position 0 feeds band 1 and position 1 feeds band 2.
    for (size_t i = 0; i < sources.size() && i < 2; ++i)
        pairs.push_back(BandBus{int(i) + 1, sources[i]});
    // A QCoro task starts at once and goes on after its handle is dropped, so this returns before
    // the analysis is done and the outcome is not passed on.
    analyseAndInstallMix(directory, std::move(pairs), startSeconds, AfterAnalysis::keepFolder);
}

}  // namespace qv
