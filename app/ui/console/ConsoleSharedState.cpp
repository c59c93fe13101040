/*
 * Holds the values the console's parts share, and carries the reel flows' questions to the sheets
 * and the answers back. Plain values go through `assign`, which stores first and tells afterwards;
 * the flash values also drive flashMotion_, which supplies what is shown on the way. A question is
 * a coroutine: it posts a request with a continuation to one of two queues and suspends, the sheet
 * reads the front of that queue, and the answer runs the continuation, pops the front and signals.
 * A request that lines up behind another signals nothing until it reaches the front.
 */
#include "app/ui/console/ConsoleSharedState.h"

#include <QCoro/QCoroTask>

#include <utility>

#include "app/ui/console/SwapLineKey.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/base/MainExecutorAwait.h"

namespace qv::ui {
namespace {

// Assigns and tells the change; an unchanged value tells nothing.
template <typename T, typename Signal>
void assign(ConsoleSharedState* self, T& member, T value, Signal signal) {
    // The signal goes out after the store, so a handler that calls the getter reads the new value.
    // Returning on equality also ends the loop when a handler writes the same value back.
    if (member == value) return;
    member = std::move(value);
    emit(self->*signal)();
}

QString uuidText(const Uuid& id) { return QString::fromStdString(id.text()); }

}  // namespace

// The callback drops the values it is given, since shownFlashOpacity and shownGlowRadius read them
// from flashMotion_ itself. The curve starts as ease-in-out, which applyPulseStep also uses for a
// step without a curve.
ConsoleSharedState::ConsoleSharedState(MainExecutor& main, QObject* parent)
    : QObject(parent),
      main_(main),
      flashAnimationCurve_(ProTheme::easeInOut()),
      flashMotion_(main, [this](const FlashMotion::Shown&) { emit flashShownChanged(); }) {}

ConsoleSharedState::~ConsoleSharedState() {
    // In the order they were asked; each completion only posts its flow's resumption.
    while (!timecodeEntries_.empty()) {
        // Moved out and popped before its continuation runs, so the request has left the queue by
        // the time it is answered. Unlike the answer methods, this signals no change.
        TimecodeEntryRequest request = std::move(timecodeEntries_.front());
        timecodeEntries_.pop_front();
        request.continuation(std::nullopt);
    }
    while (!reelAlerts_.empty()) {
        ReelAlertRequest request = std::move(reelAlerts_.front());
        reelAlerts_.pop_front();
        request.continuation();
    }
}

void ConsoleSharedState::setIsDropTargeted(bool value) {
    assign(this, isDropTargeted_, value, &ConsoleSharedState::isDropTargetedChanged);
}

// ---- Timecode convention ----------------------------------------------------------------------

void ConsoleSharedState::setTcQuanta(int value) {
    // The three convention setters share one signal but each tells on its own: going from 25
    // without drop-frame to 30 with it tells twice, and the first time the drop-frame flag is
    // still the old one.
    assign(this, tcQuanta_, value, &ConsoleSharedState::timecodeConventionChanged);
}

void ConsoleSharedState::setTcDropFrame(bool value) {
    assign(this, tcDropFrame_, value, &ConsoleSharedState::timecodeConventionChanged);
}

void ConsoleSharedState::setTcPullDown(bool value) {
    assign(this, tcPullDown_, value, &ConsoleSharedState::timecodeConventionChanged);
}

// ---- Connection flash -------------------------------------------------------------------------

void ConsoleSharedState::setFlashOpacity(qreal value) {
    assign(this, flashOpacity_, value, &ConsoleSharedState::flashChanged);
    // Runs even when the value is unchanged, since the shown value may still be on its way there.
    // The step carries both values with duration 0, so a glow still moving jumps to its latest
    // value too.
    flashMotion_.moveTo({flashOpacity_, glowRadius_, 0, ConnectionPulse::Curve::none});
}

void ConsoleSharedState::setGlowRadius(qreal value) {
    assign(this, glowRadius_, value, &ConsoleSharedState::flashChanged);
    flashMotion_.moveTo({flashOpacity_, glowRadius_, 0, ConnectionPulse::Curve::none});
}

void ConsoleSharedState::applyPulseStep(const ConnectionPulse::Step& step) {
    // Whole milliseconds, the rest cut off: 350,000,000 ns gives 350, and anything under 1,000,000
    // ns gives 0.
    flashAnimationMs_ = int(step.durationNs / 1'000'000);
    switch (step.curve) {
        case ConnectionPulse::Curve::none:
        case ConnectionPulse::Curve::easeInOut:
            flashAnimationCurve_ = ProTheme::easeInOut();
            break;
        case ConnectionPulse::Curve::easeOut:
            flashAnimationCurve_ = ProTheme::easeOut();
            break;
    }
    emit flashAnimationChanged();
    // Comes before the comparison below, so a step that repeats the latest values still reaches
    // the motion with its own duration and curve.
    flashMotion_.moveTo(step);
    if (flashOpacity_ == step.flashOpacity && glowRadius_ == step.glowRadius) return;
    // Both values are stored before the single signal, so no handler of it reads the new opacity
    // with the old glow.
    flashOpacity_ = step.flashOpacity;
    glowRadius_ = step.glowRadius;
    emit flashChanged();
}

// ---- The warnings' sheets ---------------------------------------------------------------------

void ConsoleSharedState::setShowMIDIWarning(bool value) {
    assign(this, showMIDIWarning_, value, &ConsoleSharedState::showMIDIWarningChanged);
}

void ConsoleSharedState::setShowPluginLostWarning(bool value) {
    assign(this, showPluginLostWarning_, value, &ConsoleSharedState::showPluginLostWarningChanged);
}

// ---- Reel cards -------------------------------------------------------------------------------

void ConsoleSharedState::setFocusedReelId(const std::optional<Uuid>& value) {
    assign(this, focusedReelId_, value, &ConsoleSharedState::focusedReelIdChanged);
}

QString ConsoleSharedState::focusedReelIdText() const {
    return focusedReelId_ ? uuidText(*focusedReelId_) : QString();
}

void ConsoleSharedState::setExpandedReelIds(const std::set<Uuid>& value) {
    assign(this, expandedReelIds_, value, &ConsoleSharedState::expandedReelIdsChanged);
}

QStringList ConsoleSharedState::expandedReelIdTexts() const {
    QStringList texts;
    // The texts come in the set's order of identifiers, which says nothing about the order of the
    // cards.
    for (const Uuid& id : expandedReelIds_) texts.append(uuidText(id));
    return texts;
}

// ---- Band name editing ------------------------------------------------------------------------

void ConsoleSharedState::setEditingNameSlot(const std::optional<int>& value) {
    assign(this, editingNameSlot_, value, &ConsoleSharedState::editingNameSlotChanged);
}

void ConsoleSharedState::setEditingNameSlotNumber(int slot) {
    // Zero and negative numbers all mean no band, the reverse of editingNameSlotNumber, which
    // gives 0 for none.
    setEditingNameSlot(slot > 0 ? std::optional<int>(slot) : std::nullopt);
}

// ---- Batch import -----------------------------------------------------------------------------

void ConsoleSharedState::setShowBatchImport(bool value) {
    assign(this, showBatchImport_, value, &ConsoleSharedState::showBatchImportChanged);
}

void ConsoleSharedState::setBatchImportRows(std::vector<BatchImportRow> rows) {
    // References to single rows taken earlier through batchImportRows() do not outlast this
    // assignment; read them again on the signal.
    batchImportRows_ = std::move(rows);
    emit batchImportRowsChanged();
}

// ---- Request slots ----------------------------------------------------------------------------

const TimecodeEntryRequest* ConsoleSharedState::timecodeEntryRequest() const {
    // The pointer stays valid while more requests are queued, as a deque's push_back leaves
    // references to its elements intact, but not once this request is popped.
    return timecodeEntries_.empty() ? nullptr : &timecodeEntries_.front();
}

const ReelAlertRequest* ConsoleSharedState::reelAlertRequest() const {
    return reelAlerts_.empty() ? nullptr : &reelAlerts_.front();
}

void ConsoleSharedState::postTimecodeEntry(TimecodeEntryRequest request) {
    timecodeEntries_.push_back(std::move(request));
    // Only a request that lands in an empty queue changes what is on screen; a second one waits
    // without a signal until the answer to the first.
    if (timecodeEntries_.size() == 1) emit timecodeEntryRequestChanged();
}

void ConsoleSharedState::postReelAlert(ReelAlertRequest request) {
    reelAlerts_.push_back(std::move(request));
    if (reelAlerts_.size() == 1) emit reelAlertRequestChanged();
}

void ConsoleSharedState::answerTimecodeEntry(const Uuid& id, std::optional<QString> text) {
    // With A and B queued, a second answer to A finds B at the front, differs in id and is
    // dropped, so it cannot complete B by mistake.
    if (timecodeEntries_.empty() || timecodeEntries_.front().id != id) return;
    // Taken off the slot only after its continuation ran, as the sheet answers it.
    timecodeEntries_.front().continuation(std::move(text));
    // `id` may refer into the request popped here, so it must not be read after this line.
    timecodeEntries_.pop_front();
    emit timecodeEntryRequestChanged();
}

void ConsoleSharedState::answerReelAlert(const Uuid& id) {
    if (reelAlerts_.empty() || reelAlerts_.front().id != id) return;
    reelAlerts_.front().continuation();
    reelAlerts_.pop_front();
    emit reelAlertRequestChanged();
}

// The awaiting is written with named lambdas before each co_await: GCC 12 destroys a capturing
// lambda written inside a co_await expression twice.

QCoro::Task<std::optional<QString>> ConsoleSharedState::promptStartTimecode(QString defaultValue,
                                                                            int64_t quanta) {
    using Answer = std::optional<QString>;
    // Capturing the parameters by reference works because they live in the coroutine's frame,
    // which stays while the caller is suspended. They are moved from, so the lambda is good for
    // one call.
    auto post = [this, &defaultValue, quanta](std::function<void(Answer)> complete) {
        TimecodeEntryRequest request;
        request.defaultValue = std::move(defaultValue);
        request.quanta = quanta;
        request.continuation = OneShot<Answer>(std::move(complete), std::nullopt);
        postTimecodeEntry(std::move(request));
    };
    co_return co_await awaitCompletion<Answer>(main_, std::move(post));
}

QCoro::Task<void> ConsoleSharedState::showReelAlert(QString title, QString message,
                                                    QString okLabel) {
    // An alert has no answer to hand back: the `true` only completes the wait, and the co_await
    // below discards it.
    auto post = [this, &title, &message, &okLabel](std::function<void(bool)> complete) {
        postReelAlert(ReelAlertRequest::alert(std::move(title), std::move(message),
                                              std::move(okLabel),
                                              OneShot<>([complete] { complete(true); })));
    };
    co_await awaitCompletion<bool>(main_, std::move(post));
}

QCoro::Task<void> ConsoleSharedState::showReelExclusions(QString title,
                                                         std::vector<ReelExclusion> items,
                                                         std::optional<QString> footer) {
    // Goes into the same queue as the plain alerts, so both kinds appear one at a time in the
    // order they were asked.
    auto post = [this, &title, &items, &footer](std::function<void(bool)> complete) {
        postReelAlert(ReelAlertRequest::exclusions(std::move(title), std::move(items),
                                                   std::move(footer),
                                                   OneShot<>([complete] { complete(true); })));
    };
    co_await awaitCompletion<bool>(main_, std::move(post));
}

// ---- Swap line --------------------------------------------------------------------------------

void ConsoleSharedState::reportSwapLine(qreal y) {
    // The conversion gives `assign` the same type for member and value, which its template needs.
    // With the line at 120, a report of 0 reduces to 120 again and signals nothing.
    assign(this, swapLineY_, qreal(SwapLineKey::reduce(swapLineY_, y)),
           &ConsoleSharedState::swapLineYChanged);
}

}  // namespace qv::ui
