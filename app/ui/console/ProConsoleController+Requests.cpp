// The console's two request slots and the reel flows' questions that post into them.

#include <QCoro/QCoroTask>

#include <utility>

#include "app/ui/console/ProConsoleController.h"
#include "engine/base/MainExecutorAwait.h"

namespace qv::ui {

// Ends every flow that still waits for an answer. An open timecode entry is answered with no
// value, and an alert is simply completed. Without this the awaiting coroutines would get no
// answer from the console once it is gone.
ProConsoleController::~ProConsoleController() {
    // In the order they were asked; each completion only posts its flow's resumption.
    while (!timecodeEntries_.empty()) {
        TimecodeEntryRequest request = std::move(timecodeEntries_.front());
        // Popped before the continuation runs, so the queue no longer holds a request whose
        // contents were moved out.
        timecodeEntries_.pop_front();
        request.continuation(std::nullopt);
    }
    while (!reelAlerts_.empty()) {
        ReelAlertRequest request = std::move(reelAlerts_.front());
        reelAlerts_.pop_front();
        request.continuation();
    }
}

// The front of the queue is the request on show, and null means nothing is asked. The pointer
// refers to the queue's own element, so it must not be kept past the answer that pops it.
const TimecodeEntryRequest* ProConsoleController::timecodeEntryRequest() const {
    return timecodeEntries_.empty() ? nullptr : &timecodeEntries_.front();
}

const ReelAlertRequest* ProConsoleController::reelAlertRequest() const {
    return reelAlerts_.empty() ? nullptr : &reelAlerts_.front();
}

void ProConsoleController::postTimecodeEntry(TimecodeEntryRequest request) {
    timecodeEntries_.push_back(std::move(request));
    // Only a request that lands in an empty queue changes the front. A second one waits without a
    // signal and shows once the first is answered.
    if (timecodeEntries_.size() == 1) emit timecodeEntryRequestChanged();
}

void ProConsoleController::postReelAlert(ReelAlertRequest request) {
    reelAlerts_.push_back(std::move(request));
    if (reelAlerts_.size() == 1) emit reelAlertRequestChanged();
}

void ProConsoleController::answerTimecodeEntry(const Uuid& id, std::optional<QString> text) {
    // An answer counts only for the request on show. A late or repeated answer carries an older id
    // and is dropped, so it cannot close the request that came next.
    if (timecodeEntries_.empty() || timecodeEntries_.front().id != id) return;
    // Taken off the slot only after its continuation ran, as the sheet answers it.
    timecodeEntries_.front().continuation(std::move(text));
    timecodeEntries_.pop_front();
    // Emitted after the pop, so that a listener reading the slot finds the next request, or null.
    emit timecodeEntryRequestChanged();
}

// Follows the same id check and order as answerTimecodeEntry(), with no value to hand on.
void ProConsoleController::answerReelAlert(const Uuid& id) {
    if (reelAlerts_.empty() || reelAlerts_.front().id != id) return;
    reelAlerts_.front().continuation();
    reelAlerts_.pop_front();
    emit reelAlertRequestChanged();
}

void ProConsoleController::tellSettingsKeptAside(const QString& keptPath) {
    // Sets the flag and reads its old value in one step: the first call gets false and posts,
    // later ones get true and leave.
    if (std::exchange(settingsNoticeGiven_, true)) return;
    postReelAlert(ReelAlertRequest::alert(
        QStringLiteral("Your settings could not be read"),
        QStringLiteral("Quorvelle Pro started with its default settings. The settings file it "
                       "could not read was kept as:\n%1")
            .arg(keptPath),
        QStringLiteral("OK"), OneShot<>()));
}

// The awaiting is written with named lambdas before each co_await: GCC 12 destroys a capturing
// lambda written inside a co_await expression twice.

QCoro::Task<std::optional<QString>> ProConsoleController::promptStartTimecode(QString defaultValue,
                                                                             int64_t quanta) {
    using Answer = std::optional<QString>;
    // The references point at parameters taken by value, which live in the coroutine's frame while
    // it is suspended. Parameters taken by reference could dangle here.
    auto post = [this, &defaultValue, quanta](std::function<void(Answer)> complete) {
        TimecodeEntryRequest request;
        request.defaultValue = std::move(defaultValue);
        request.quanta = quanta;
        request.continuation = OneShot<Answer>(std::move(complete), std::nullopt);
        postTimecodeEntry(std::move(request));
    };
    co_return co_await awaitCompletion<Answer>(model_.mainExecutor(), std::move(post));
}

QCoro::Task<void> ProConsoleController::showReelAlert(QString title, QString message,
                                                      QString okLabel) {
    // An alert has no answer to give back, so the await carries a bool that is only ever true and
    // is discarded. The inner lambda copies `complete`, as it is called long after this one has
    // returned.
    auto post = [this, &title, &message, &okLabel](std::function<void(bool)> complete) {
        postReelAlert(ReelAlertRequest::alert(std::move(title), std::move(message),
                                              std::move(okLabel),
                                              OneShot<>([complete] { complete(true); })));
    };
    co_await awaitCompletion<bool>(model_.mainExecutor(), std::move(post));
}

QCoro::Task<void> ProConsoleController::showReelExclusions(QString title,
                                                           std::vector<ReelExclusion> items,
                                                           std::optional<QString> footer) {
    // Works as in showReelAlert(); the items and the footer are moved into the request, so they
    // must not be read after the await.
    auto post = [this, &title, &items, &footer](std::function<void(bool)> complete) {
        postReelAlert(ReelAlertRequest::exclusions(std::move(title), std::move(items),
                                                   std::move(footer),
                                                   OneShot<>([complete] { complete(true); })));
    };
    co_await awaitCompletion<bool>(model_.mainExecutor(), std::move(post));
}

}  // namespace qv::ui
