/*
 * Runs a set-up's flows once the gate, the permission, the running process and the check for
 * blocking windows have let it through, in that order. The pass and the lowered curtain belong to
 * locals of the coroutine, so any co_return gives them back by leaving scope.
 */
#include "app/automation/SetupRunFrame.h"

#include "engine/base/MainExecutorAwait.h"

namespace qv::automation {

namespace {

// Lowers the curtain for its lifetime; its end raises it, whichever way the run leaves.
class CurtainDown {
public:
    explicit CurtainDown(WindowCurtain& curtain) : curtain_(curtain) { curtain_.lower(); }
    ~CurtainDown() { curtain_.raise(); }
    CurtainDown(const CurtainDown&) = delete;
    CurtainDown& operator=(const CurtainDown&) = delete;

private:
    WindowCurtain& curtain_;
};

}  // namespace

QCoro::Task<SetupOutcome> SetupRunFrame::run(SetupEnvironment environment, std::stop_token stop,
                                             std::string blockingStep, Flows flows) {
    const std::optional<SetupGate::Pass> pass = co_await environment.gate.enter(stop);
    if (!pass) co_return SetupOutcome::cancelled();

    ax::Accessibility& accessibility = environment.services.accessibility;
    if (!accessibility.isProcessTrusted(ax::TrustPrompt::none))
        co_return SetupOutcome::failed(ConfigError::AccessibilityNotGranted{});
    const std::optional<ax::RunningApplication> proTools =
        ax::firstRunningApplication(accessibility, ax::kProToolsBundleIdentifier);
    if (!proTools) co_return SetupOutcome::failed(ConfigError::ProToolsNotRunning{});

    // Declared after the pass and so destroyed before it: the curtain is raised again before the
    // gate lets the next run in to lower it.
    const CurtainDown curtain(environment.curtain);
    // Whether the activation took is not looked at: the checks below find out soon enough.
    (void)accessibility.activate(proTools->pid);
    if (co_await waitFor(environment.services.main, kSettleNs, stop) == WaitEnd::stopped)
        co_return SetupOutcome::cancelled();

    SetupToolkit toolkit(environment.services, stop);
    const ax::Element application = accessibility.applicationElement(proTools->pid);
    if (SetupStatus blocked = toolkit.ensureNoBlockingDialog(application, blockingStep))
        co_return SetupOutcome::failed(std::move(*blocked));
    // The flows get the toolkit, a local, by reference. Awaiting them here keeps it alive until
    // they have ended.
    co_return co_await flows(toolkit, application);
}

}  // namespace qv::automation
