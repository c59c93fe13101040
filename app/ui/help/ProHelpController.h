#pragma once

// What the Getting Started window (ProHelpView) shows and does: the eight set-up steps with
// their styled bodies, the two automatic Pro Tools set-up rows under steps 2 and 7 with their
// three sheets (the Accessibility explanation and the two result sheets), the cue on the bottom
// edge while more of the list lies below, and the window's closing ("Done" and Escape).
//
// The shell makes it once with the window and keeps it, so its state (the rows' status lines)
// survives between showings; nothing resets it.
//
// A row's click asks, without the system's prompt, whether the application may drive Pro Tools.
// Not trusted: the explanation sheet (whose Continue asks again with the prompt and does nothing
// more). Trusted: the row runs its set-up, then shows how it ended in its status line, brings
// the application forward over Pro Tools and presents the result sheet. The rows do not hold
// each other back: the set-ups' own gate makes a second run wait for the first.
//
// Thread: main. The accessibility layer, the activation and whatever the set-ups reach must
// outlive the controller; a run still under way when the controller goes ends unseen.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/automation/SetupOutcome.h"
#include "app/ui/help/AutoConfigureRow.h"
#include "app/ui/kit/StyledText.h"
#include "app/ui/sheets/SheetPresentation.h"

namespace qv::ax {
class Accessibility;
}

namespace qv::ui {

class AppActivation;

class ProHelpController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell with the Getting Started window")
    // The eight steps in order, each a map: number (int), title, body (styled text built from
    // constants and the DAW's name), bodyText (its words as plain text, for screen readers),
    // hasBody (false for step 1).
    Q_PROPERTY(QVariantList steps READ steps NOTIFY stepsChanged)
    Q_PROPERTY(qv::ui::AutoConfigureRow* midiAutoConfigureRow READ midiAutoConfigureRow CONSTANT)
    Q_PROPERTY(qv::ui::AutoConfigureRow* mtcAutoConfigureRow READ mtcAutoConfigureRow CONSTANT)
    Q_PROPERTY(bool needsScroll READ needsScroll NOTIFY needsScrollChanged)
    Q_PROPERTY(qv::ui::SheetPresentation* sheets READ sheets CONSTANT)

public:
    static constexpr qreal kWidth = 485;
    // The cue shows while the end of the list lies more than this below the visible bottom.
    static constexpr qreal kCueSlack = 8;
    static constexpr qreal kBodyPointSize = 14;

    enum class AccessibilityRequestSource { machineControl, mtc };
    // Which sheet is up (the three sheets' presentation flags as one value: one sheet at a time).
    enum class Sheet { none, accessibility, midiResult, mtcResult };

    using Configure = std::function<QCoro::Task<automation::SetupOutcome>()>;

    struct Services {
        ax::Accessibility& accessibility;
        // Brings the Getting Started window forward after a run.
        AppActivation& activation;
        // The Machine Control and Half-Speed Playback set-ups. Each call starts one run; what
        // the task runs must outlive the run.
        Configure configureMachineControl;
        Configure configureMTC;
        // Asks the window's owner to close it.
        std::function<void()> onClose;
    };

    explicit ProHelpController(Services services, QObject* parent = nullptr);
    ~ProHelpController() override;

    // The texts of the steps, in order, one run list each (step 1's is empty).
    struct StepText {
        int number;
        QString title;
        std::vector<StyledRun> body;
    };
    // Whether the set-up rows under steps 2 and 7 list their own steps (manual rows): the
    // steps' bodies then leave theirs out, so the window shows them once.
    enum class SetupRows { automatic, manual };
    static std::vector<StepText> stepTexts(SetupRows rows = SetupRows::automatic);
    static std::vector<StyledRun> machineControlText(SetupRows rows = SetupRows::automatic);
    static std::vector<StyledRun> setUpVideoText();
    // The explanation sheet's texts for a source.
    static QString accessibilityPurpose(AccessibilityRequestSource source);
    static QString accessibilityDetail(AccessibilityRequestSource source);
    static QString machineControlReminder();
    static QString mtcReminder();
    // What each set-up does in the DAW, as steps for doing it by hand (one a line): what a
    // manual row shows where the system can never let this application drive the DAW.
    static QString machineControlManualSteps();
    static QString mtcManualSteps();

    QVariantList steps() const { return steps_; }
    AutoConfigureRow* midiAutoConfigureRow() { return &midiRow_; }
    AutoConfigureRow* mtcAutoConfigureRow() { return &mtcRow_; }
    const MIDIConfigStatus& midiConfigStatus() const { return midiRow_.status(); }
    const MIDIConfigStatus& mtcConfigStatus() const { return mtcRow_.status(); }
    bool needsScroll() const { return needsScroll_; }
    SheetPresentation* sheets() { return &sheets_; }
    Sheet shownSheet() const { return shownSheet_; }
    AccessibilityRequestSource accessibilityRequestSource() const { return requestSource_; }

    // The rows' buttons; they return at once, a run goes on in its own task.
    Q_INVOKABLE void runMIDIAutoConfigure();
    Q_INVOKABLE void runMTCAutoConfigure();

    // The bottom edge of the list's end marker, measured from the top of the visible scroll
    // area (it shrinks as the user scrolls down). needsScroll is decided again only when it
    // differs from the last report.
    Q_INVOKABLE void reportScrollBottom(qreal bottom);
    // The scroll area's height; read at the next bottom report, never decides by itself.
    Q_INVOKABLE void reportContainerHeight(qreal height);
    // "Done" and Escape: the owner's close action, once per call.
    Q_INVOKABLE void close();

    // The texts again, in the wording in use now (a plug-in has named its DAW).
    void refreshWording();

signals:
    void needsScrollChanged();
    void stepsChanged();

private:
    enum class Row { machineControl, mtc };
    struct RowParts;
    RowParts parts(Row row);
    void run(Row row);
    QCoro::Task<> runFlow(Row row);
    void presentExplanation();
    void presentResult(Row row);
    void present(std::unique_ptr<SheetPresenter> presenter, Sheet sheet);
    QVariantList buildSteps() const;

    Services services_;
    QVariantList steps_;
    AutoConfigureRow midiRow_;
    AutoConfigureRow mtcRow_;
    SheetPresentation sheets_;
    Sheet shownSheet_ = Sheet::none;
    AccessibilityRequestSource requestSource_ = AccessibilityRequestSource::machineControl;
    bool needsScroll_ = false;
    qreal containerHeight_ = 0;
    // Nothing reported yet: the largest finite value.
    qreal lastBottom_ = std::numeric_limits<qreal>::max();
    // Runs still under way hold it weakly: a run that ends after the controller touches nothing.
    std::shared_ptr<ProHelpController*> self_;
};

}  // namespace qv::ui
