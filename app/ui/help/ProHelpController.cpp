#include "app/ui/help/ProHelpController.h"

#include <QVariantMap>

#include "app/ui/kit/AppActivation.h"
#include "app/ui/kit/ProTheme.h"
#include "app/ui/sheets/AccessibilityExplanationPresenter.h"
#include "app/ui/sheets/AutoConfigResultPresenter.h"
#include "platform/accessibility/Accessibility.h"

namespace qv::ui {

struct ProHelpController::RowParts {
    AutoConfigureRow& row;
    const Configure& configure;
    AccessibilityRequestSource source;
};

ProHelpController::ProHelpController(Services services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      // Where the accessibility layer can never be trusted (Linux), the rows are manual: no
      // explanation sheet promises a permission that can never be granted.
      midiRow_([this] { runMIDIAutoConfigure(); },
               services_.accessibility.canEverBeTrusted() ? QString()
                                                          : machineControlManualSteps()),
      mtcRow_([this] { runMTCAutoConfigure(); },
              services_.accessibility.canEverBeTrusted() ? QString() : mtcManualSteps()),
      self_(std::make_shared<ProHelpController*>(this)) {
    // After the rows: whether they are manual decides what the steps list.
    steps_ = buildSteps();
    connect(&sheets_, &SheetPresentation::dismissed, this, [this] { shownSheet_ = Sheet::none; });
}

QVariantList ProHelpController::buildSteps() const {
    const int side = StyledText::symbolSide(kBodyPointSize);
    QVariantList steps;
    for (const StepText& step : stepTexts(midiRow_.automatic() ? SetupRows::automatic
                                                                : SetupRows::manual)) {
        steps.append(QVariantMap{
            {QStringLiteral("number"), step.number},
            {QStringLiteral("title"), step.title},
            {QStringLiteral("body"), StyledText::build(step.body, ProTheme::textSecondary(), side)},
            {QStringLiteral("bodyText"), StyledText::plain(step.body)},
            {QStringLiteral("hasBody"), !step.body.empty()},
        });
    }
    return steps;
}

void ProHelpController::refreshWording() {
    midiRow_.setManualSteps(machineControlManualSteps());
    mtcRow_.setManualSteps(mtcManualSteps());
    QVariantList steps = buildSteps();
    if (steps == steps_) return;
    steps_ = std::move(steps);
    emit stepsChanged();
}

ProHelpController::~ProHelpController() = default;

ProHelpController::RowParts ProHelpController::parts(Row row) {
    if (row == Row::machineControl)
        return {midiRow_, services_.configureMachineControl,
                AccessibilityRequestSource::machineControl};
    return {mtcRow_, services_.configureMTC, AccessibilityRequestSource::mtc};
}

void ProHelpController::runMIDIAutoConfigure() { run(Row::machineControl); }

void ProHelpController::runMTCAutoConfigure() { run(Row::mtc); }

void ProHelpController::run(Row row) {
    const RowParts p = parts(row);
    if (!p.row.automatic()) return;
    if (!services_.accessibility.isProcessTrusted(ax::TrustPrompt::none)) {
        // The row keeps its status line from an earlier run.
        requestSource_ = p.source;
        presentExplanation();
        return;
    }
    runFlow(row);
}

QCoro::Task<> ProHelpController::runFlow(Row row) {
    const RowParts p = parts(row);
    const MIDIConfigStatus before = p.row.status();
    p.row.setStatus(MIDIConfigStatus::running());
    const std::weak_ptr<ProHelpController*> alive = self_;
    if (!p.configure) {
        p.row.setStatus(before);
        co_return;
    }
    // A named result, not a conditional around the co_await: GCC 12 destroys the temporaries
    // of such an expression twice.
    const automation::SetupOutcome outcome = co_await p.configure();
    if (alive.expired()) co_return;
    if (outcome.isCancelled()) {
        // Nothing here cancels a set-up; a run that was cancelled all the same shows nothing
        // and leaves the row as it found it, with its button usable again.
        p.row.setStatus(before);
        co_return;
    }
    p.row.setStatus(outcome.isDone() ? MIDIConfigStatus::success()
                                     : MIDIConfigStatus::failure(QString::fromStdString(
                                           outcome.error()->message())));
    // The set-up has shown the application's windows again; the sheet comes up over Pro Tools.
    services_.activation.activate();
    presentResult(row);
}

void ProHelpController::presentExplanation() {
    ax::Accessibility& accessibility = services_.accessibility;
    present(std::make_unique<AccessibilityExplanationPresenter>(
                accessibilityPurpose(requestSource_), accessibilityDetail(requestSource_),
                // The system's prompt, which leads to its settings; its answer does not matter.
                [&accessibility] { accessibility.isProcessTrusted(ax::TrustPrompt::show); }),
            Sheet::accessibility);
}

void ProHelpController::presentResult(Row row) {
    const MIDIConfigStatus& status = parts(row).row.status();
    const bool failed = status.kind == MIDIConfigStatus::Kind::failure;
    const std::optional<QString> message =
        failed ? std::optional<QString>(status.message) : std::nullopt;
    if (row == Row::machineControl) {
        present(std::make_unique<AutoConfigResultPresenter>(
                    failed ? QStringLiteral("Machine Control setup failed")
                           : QStringLiteral("Machine Control configured"),
                    !failed, message, machineControlReminder(), services_.accessibility),
                Sheet::midiResult);
    } else {
        present(std::make_unique<AutoConfigResultPresenter>(
                    failed ? QStringLiteral("Half-Speed Playback setup failed")
                           : QStringLiteral("Half-Speed Playback configured"),
                    !failed, message,
                    failed ? std::nullopt : std::optional<QString>(mtcReminder()),
                    services_.accessibility),
                Sheet::mtcResult);
    }
}

void ProHelpController::present(std::unique_ptr<SheetPresenter> presenter, Sheet sheet) {
    // A sheet still up gives way to the new one.
    sheets_.present(std::move(presenter));
    shownSheet_ = sheet;
}

void ProHelpController::reportScrollBottom(qreal bottom) {
    if (bottom == lastBottom_) return;
    lastBottom_ = bottom;
    const bool needs = bottom > containerHeight_ + kCueSlack;
    if (needs == needsScroll_) return;
    needsScroll_ = needs;
    emit needsScrollChanged();
}

void ProHelpController::reportContainerHeight(qreal height) { containerHeight_ = height; }

void ProHelpController::close() {
    if (services_.onClose) services_.onClose();
}

}  // namespace qv::ui
