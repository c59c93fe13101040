// The Getting Started window's constant texts: the steps, the explanation sheet's phrases and
// the result sheets' reminders.

#include "app/ui/help/ProHelpController.h"
#include "app/model/SystemWording.h"
#include "app/ui/kit/ProTheme.h"

namespace qv::ui {

namespace {

// Body words take this colour. Symbol runs are given the same grey by their callers, so an icon
// matches the words around it.
StyledRun secondary(QString text) {
    return StyledRun::words(std::move(text), ProTheme::textSecondary());
}

// A step's body is a list of runs, so text in one colour with no icon becomes a list of one. Steps
// 4 to 8 are built this way.
std::vector<StyledRun> plainBody(const QString& text) { return {secondary(text)}; }

}  // namespace

// Builds step 2's body from two blocks: the Pro Tools settings, left out for manual rows, and the
// start-order advice, which both kinds get. Automatic rows give five runs; manual rows give four,
// beginning directly with the semibold sentence.
std::vector<StyledRun> ProHelpController::machineControlText(SetupRows rows) {
    const QColor grey = ProTheme::textSecondary();
    // Read at each call, so a rebuild through refreshWording picks up a DAW name that has changed
    // since the steps were first built.
    const QString daw = QString::fromStdString(SystemWording::current().daw());
    std::vector<StyledRun> runs;
    if (rows == SetupRows::automatic) {
        // The bullets name Pro Tools outright, as that is what the automatic rows set up; the
        // advice below uses daw() instead. The opening line break parts the first bullet from the
        // lead, and the two closing ones leave an empty line before the advice.
        runs.push_back(secondary(
            QString::fromStdString(SystemWording::current().setupStepsLead()) + QStringLiteral(
            "\n- Setup \u2192 Peripherals \u2192 Machine Control tab \u2192 MIDI Machine Control "
            "Master: check \"Enable\" and select \"Quorvelle Pro\".\n"
            "- Setup \u2192 Preferences \u2192 Synchronization tab, enable \"Machine Follows Edit "
            "Insertion/Scrub\" and \"Machine Chases Memory Location\", and, if your Pro Tools "
            "shows it, choose \"Non-Linear Devices (cue)\" (Pro Tools Studio does not have this "
            "menu, and Machine Control works without it).\n"
            "- Setup \u2192 Preferences \u2192 Operation tab, enable \"Audio During Fast "
            "Forward/Rewind\".\n\n")));
    }
    // Each run carries its own spaces at the joins. With "Pro Tools" as the name, the first reads
    // "Start Quorvelle Pro before Pro Tools. ", and its last space keeps the next sentence apart.
    runs.insert(runs.end(), {
        StyledRun::words(QStringLiteral("Start Quorvelle Pro before ") + daw + QStringLiteral(". "),
                         ProTheme::textPrimary(), StyledRun::Weight::semibold),
        secondary(QStringLiteral(
            "These settings point at a MIDI port that Quorvelle Pro creates itself: if ") + daw +
            QStringLiteral(" starts first, it cannot find it and quietly falls back to none. To "
            "never think about it again, open Settings ")),
        StyledRun::symbol(QStringLiteral("gearshape"), grey),
        secondary(QStringLiteral(" and turn on \"Launch Quorvelle Pro at login\".")),
    });
    return runs;
}

// Takes no SetupRows because step 3 has no set-up row beneath it: its body varies with the wording
// alone.
std::vector<StyledRun> ProHelpController::setUpVideoText() {
    const QColor grey = ProTheme::textSecondary();
    const QColor red = ProTheme::playheadRed();
    const SystemWording words = SystemWording::current();
    // Both red phrases get a space appended so that the grey sentence after them does not run into
    // them. Icons sit in mid-sentence: the run before one ends with a space and the run after one
    // begins with a space, which an edit has to keep.
    return {
        StyledRun::words(QString::fromStdString(words.ownVideoOff()) + u' ', red,
                         StyledRun::Weight::bold),
        secondary(QStringLiteral("Running it alongside Quorvelle Pro only uses up resources. ")),
        StyledRun::words(QString::fromStdString(words.cardHeldByOwnVideo()) + u' ', red),
        secondary(QStringLiteral(
            "Drag & drop one or more video files onto the preview, or use \"Load "
            "video(s)\u2026\". Select several at once to import multiple reels. Enter the start "
            "timecode for each one (prefilled from the file when available) so playback stays "
            "in sync with ") + QString::fromStdString(words.daw()) +
            QStringLiteral(". No card yet, or want a quick preview on a second screen? "
            "Click the pop-out icon ")),
        StyledRun::symbol(QStringLiteral("rectangle.on.rectangle"), grey),
        secondary(QStringLiteral(" above the preview to open the video in its own window. You "
                                 "can drag it to another display and use the fullscreen icon ")),
        StyledRun::symbol(QStringLiteral("arrow.up.left.and.arrow.down.right"), grey),
        secondary(QStringLiteral(" inside that window to fill the screen. The pin ")),
        StyledRun::symbol(QStringLiteral("pin"), grey),
        secondary(QStringLiteral(" keeps that window above everything else.")),
    };
}

// Builds the whole list afresh at each call. buildSteps turns every entry into a map for QML, and
// refreshWording compares the result with the old list before it notifies. Only steps 2 and 7
// depend on the kind of row.
std::vector<ProHelpController::StepText> ProHelpController::stepTexts(SetupRows rows) {
    const SystemWording words = SystemWording::current();
    // A manual row under the step lists the set-up's steps itself.
    const QString halfSpeedSteps =
        rows == SetupRows::manual
            ? QString()
            : QString::fromStdString(words.setupStepsLead()) + QStringLiteral("\n"
              "- Setup \u2192 Peripherals \u2192 Synchronization tab \u2192 MIDI Time Code "
              "Generator Port: select \"Quorvelle Pro\".\n");
    // Step 1's empty run list is what makes buildSteps set hasBody to false. Step 7 joins three
    // pieces: for automatic rows, the bullet's closing line break puts timeCodeFollows() on its
    // own line; for manual rows the middle piece is empty, and that text follows the space after
    // "works without it.".
    return {
        {1, QString::fromStdString(words.openSessionStep()), {}},
        {2, QStringLiteral("Set up Machine Control"), machineControlText(rows)},
        {3, QStringLiteral("Set up video"), setUpVideoText()},
        {4, QStringLiteral("Insert the plug-in"),
         plainBody(QString::fromStdString(words.insertPluginStep()))},
        {5, QStringLiteral("Learning the waveform"),
         plainBody(QString::fromStdString(words.learnStep()) +
                   QStringLiteral("\n\nQuorvelle Pro reads the tracks that hold its plug-in. The "
                                  "first one inserted drives waveform 1, the second waveform "
                                  "2."))},
        {6, QStringLiteral("Position the waveform"),
         plainBody(QStringLiteral(
             "Drag anywhere on the waveform band to move it vertically, or drag the handle at its "
             "top edge to resize its height. It always spans the full width of the video."))},
        {7, QStringLiteral("Half-Speed Playback"),
         plainBody(QStringLiteral(
             "Optional. Everything else works without it. ") +
             halfSpeedSteps + QString::fromStdString(words.timeCodeFollows()))},
        {8, QString::fromStdString(words.statusIconTitle()),
         plainBody(QString::fromStdString(words.statusIconText()))},
    };
}

// presentExplanation pairs this with accessibilityDetail for the same source. Both return phrases
// without a capital or a full stop, a form to keep when editing. Only machineControl is compared,
// so a source added to the enum would get the Time Code text until it is handled in both methods.
QString ProHelpController::accessibilityPurpose(AccessibilityRequestSource source) {
    return source == AccessibilityRequestSource::machineControl
               ? QStringLiteral("configure Pro Tools' MIDI Machine Control settings")
               : QStringLiteral("configure Pro Tools' MIDI Time Code settings");
}

// The menus named here match the manual steps: Preferences and Peripherals for Machine Control,
// the toolbar and Peripherals for Time Code.
QString ProHelpController::accessibilityDetail(AccessibilityRequestSource source) {
    return source == AccessibilityRequestSource::machineControl
               ? QStringLiteral("click through Setup \u2192 Preferences and Setup \u2192 "
                                "Peripherals on your behalf")
               : QStringLiteral("open the toolbar options menu and Setup \u2192 Peripherals on "
                                "your behalf");
}

// The option names also appear in machineControlText and machineControlManualSteps, so a setting
// renamed in Pro Tools has to change in all three.
QString ProHelpController::machineControlReminder() {
    return QStringLiteral(
        "Pro Tools loses this Machine Control setup if it's already running when Quorvelle Pro "
        "starts. Always launch Quorvelle Pro first. You can make this automatic with \"Launch "
        "Quorvelle Pro at login\" in the main app window.\n\n"
        "This setup also turned on \"Audio During Fast Forward/Rewind\" in Pro Tools (Setup "
        "\u2192 Preferences \u2192 Operation). Quorvelle Pro needs it to follow rewind and fast "
        "forward. Uncheck it there if you prefer, knowing the picture will stop following those "
        "moves.");
}

// presentResult passes this on only after a run that succeeded; a failed one gets no reminder.
QString ProHelpController::mtcReminder() {
    return QStringLiteral(
        "Remember: the MTC button in the Edit window header must stay enabled for Quorvelle Pro "
        "to follow Half-Speed Playback (Shift+Spacebar).");
}

// Static, so the constructor can call it while the rows are still being initialised. Just one dash
// is put before the wording's own text, so a text of several lines has to bring the dashes for its
// later lines.
QString ProHelpController::machineControlManualSteps() {
    // Pro Tools' dialogs are no use where it does not run: there, the DAW's own equivalent.
    if (const auto steps = SystemWording::current().connectMachineControl())
        return QStringLiteral("- ") + QString::fromStdString(*steps);
    return QStringLiteral(
        "- In Pro Tools, Setup \u2192 Preferences\u2026: tick \"Audio During Fast "
        "Forward/Rewind\" (Operation tab), \"Machine Chases Memory Location\" and \"Machine "
        "Follows Edit Insertion/Scrub\" (Synchronization tab), set the non-linear devices "
        "pop-up to \"Non-Linear Devices (cue)\" if it is there, then OK.\n"
        "- Setup \u2192 Peripherals\u2026: enable the MIDI Machine Control master, choose "
        "\"Quorvelle Pro\" under \"Predefined\" as its port, then OK.");
}

// Chooses as machineControlManualSteps does, but asks for its own text, so one row can show the
// DAW's own step while the other falls back to Pro Tools'.
QString ProHelpController::mtcManualSteps() {
    if (const auto steps = SystemWording::current().connectTimeCode())
        return QStringLiteral("- ") + QString::fromStdString(*steps);
    // The order matters: the toolbar section shown by the first step holds the MTC button that the
    // last one arms.
    return QStringLiteral(
        "- In Pro Tools' Edit window, show the Synchronization section of the toolbar.\n"
        "- Setup \u2192 Peripherals\u2026 \u2192 Synchronization tab: choose \"Quorvelle "
        "Pro\" as the MIDI Time Code Generator Port, then OK.\n"
        "- Arm Generate MTC (the MTC button in the Edit window's Synchronization section).");
}

}  // namespace qv::ui
