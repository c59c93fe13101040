/*
 * Runs tasks on the thread of a QObject by queuing them on its event loop, with the context held
 * weakly so that its destruction drops them. A delayed task goes through post() first and gets its
 * timer there.
 */
#include "app/model/QtMainExecutor.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace qv {

QtMainExecutor::QtMainExecutor(QObject* context, const HostClock& clock)
    : context_(context), clock_(clock) {}

void QtMainExecutor::post(std::function<void()> task) {
    QObject* context = context_.data();
    if (!context) return;
    // Queued even when the caller is already on that thread, so a task never runs inside post().
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

TaskHandle QtMainExecutor::postAfter(int64_t delayNs, std::function<void()> task) {
    auto [handle, wrapped] = cancellable(std::move(task));
    // Round up, so a task never runs before its delay has passed.
    const int64_t delayMs = delayNs > 0 ? (delayNs + kNsPerMs - 1) / kNsPerMs : 0;
    const int msec = delayMs > INT32_MAX ? INT32_MAX : int(delayMs);
    // The context is tested again here because it may have been destroyed while the call was
    // queued.
    post([context = context_, msec, wrapped = std::move(wrapped)]() mutable {
        if (context) QTimer::singleShot(msec, Qt::PreciseTimer, context, std::move(wrapped));
    });
    return handle;
}

int64_t QtMainExecutor::now() const { return clock_.nowNs(); }

bool QtMainExecutor::isMainThread() const {
    QObject* context = context_.data();
    return context && QThread::currentThread() == context->thread();
}

}  // namespace qv
