#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include <QCoro/QCoroTask>

#include "app/automation/ConfigError.h"
#include "app/automation/SetupOutcome.h"
#include "app/automation/SetupRunFrame.h"

namespace qv::automation {

// The MIDI Time Code generator set-up of Pro Tools: inside the run frame, with Pro Tools' windows
// other than the Edit window minimised meanwhile, shows the Synchronization section of the Edit
// window's toolbar, makes this application's MIDI port the MTC generator port in Setup >
// Peripherals... > Synchronization, and arms the Edit window's Generate MTC button (a press,
// else a real click). Every way out after the staging puts the minimised windows back and raises
// the window that had the focus, before the curtain rises. Nothing is rolled back after a
// failure; an Edit window the run had to un-minimise stays open.
//
// Only the Getting Started window's Half-Speed Playback row runs it.
// Thread: main.
class ProToolsMTCConfigurator {
public:
    using ConfigError = automation::ConfigError;

    static constexpr int64_t kAfterStagingNs = 250 * kNsPerMs;
    static constexpr int64_t kAfterOptionsNs = 350 * kNsPerMs;
    static constexpr int64_t kAfterEscapeNs = 200 * kNsPerMs;
    static constexpr int64_t kAfterSectionNs = 300 * kNsPerMs;
    static constexpr int64_t kAfterPeripheralsMenuNs = 600 * kNsPerMs;
    static constexpr int64_t kAfterTabNs = 400 * kNsPerMs;
    static constexpr int64_t kAfterOkNs = 300 * kNsPerMs;
    static constexpr int64_t kAfterUnminimiseNs = 400 * kNsPerMs;
    static constexpr int64_t kAfterWindowMenuNs = 500 * kNsPerMs;
    static constexpr int kArmChecks = 8;
    static constexpr int64_t kArmCheckNs = 150 * kNsPerMs;
    static constexpr int kIdentifierDepth = 8;

    explicit ProToolsMTCConfigurator(SetupEnvironment environment)
        : environment_(std::move(environment)) {}

    // Done, failed with the ConfigError the user is shown, or cancelled when `stop` ended one
    // of the waits that pass it on. The configurator must outlive the task.
    QCoro::Task<SetupOutcome> configure(std::stop_token stop = {});

    // Whether Generate MTC reads armed: "AXValue" as the text "selected", "on" or "1" in any
    // letter case, true, or a number other than 0.
    static bool isArmed(const SetupToolkit& toolkit, const ax::Element& button);
    // Checks isArmed up to `attempts` times, `intervalNs` apart (a stop ends the pauses early,
    // not the checks); false after the last failed check and its pause.
    static QCoro::Task<bool> waitForArmed(SetupToolkit& toolkit, ax::Element button, int attempts,
                                          int64_t intervalNs);
    // The element itself or the first below it, down to `maxDepth` levels, whose "AXIdentifier"
    // is `identifier`, a parent before its children.
    static std::optional<ax::Element> findByIdentifier(const SetupToolkit& toolkit,
                                                       const ax::Element& element,
                                                       std::string_view identifier, int maxDepth,
                                                       int depth = 0);

private:
    static QCoro::Task<SetupOutcome> runFlows(SetupToolkit& toolkit, ax::Element application);
    static QCoro::Task<SetupOutcome> showSynchronizationSection(SetupToolkit& toolkit,
                                                                ax::Element application);
    static QCoro::Task<SetupOutcome> selectGeneratorPort(SetupToolkit& toolkit,
                                                         ax::Element application);
    static QCoro::Task<SetupOutcome> armMTCGeneration(SetupToolkit& toolkit,
                                                      ax::Element application);
    // The Edit window, un-minimised, after Window > Edit when none is open; `*editWindow` is set
    // when the outcome is done.
    static QCoro::Task<SetupOutcome> resolveEditWindow(SetupToolkit& toolkit,
                                                       ax::Element application, std::string step,
                                                       ax::Element* editWindow);

    SetupEnvironment environment_;
};

}  // namespace qv::automation
