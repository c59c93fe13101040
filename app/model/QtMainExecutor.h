#pragma once

#include <QObject>
#include <QPointer>

#include "engine/base/HostClock.h"
#include "engine/base/MainExecutor.h"

namespace qv {

// The application's main thread: tasks run on the Qt event loop of `context`'s thread.
// post() and postAfter() may be called from any thread; a delayed task's timer is started on
// the main thread, so callers need no event loop of their own. Tasks still pending when
// `context` is destroyed never run.
// Thread: any.
class QtMainExecutor final : public MainExecutor {
public:
    explicit QtMainExecutor(QObject* context, const HostClock& clock = HostClock::system());

    void post(std::function<void()> task) override;
    TaskHandle postAfter(int64_t delayNs, std::function<void()> task) override;
    int64_t now() const override;
    bool isMainThread() const override;

private:
    QPointer<QObject> context_;
    const HostClock& clock_;
};

}  // namespace qv
