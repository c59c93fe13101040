// The texts that name the DAW where the DAW acts: Pro Tools on macOS, "your DAW" on Linux, each
// view taking its words from the one place that decides them, so no view mixes the two.

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <functional>

#include "app/link/InstalledPluginProbe.h"
#include "app/model/ProToolsQueries.h"
#include "app/model/SystemWording.h"
#include "app/ui/console/ConsolePreviewController.h"
#include "app/ui/console/FollowPillPresenter.h"
#include "app/ui/console/LearnRowPresenter.h"
#include "app/ui/help/ProHelpController.h"
#include "app/ui/overlay/LearningOverlayPresenter.h"
#include "app/ui/reels/ReelAlertTexts.h"
#include "app/ui/sheets/TimecodeEntryPresenter.h"

namespace qv::ui {
namespace {

// Checks the user-facing texts that name the DAW, on both systems and with or without a host name
// reported by a plug-in. Small helpers build one text apiece from a view or from SystemWording,
// and a table pairs such a text with a system, an optional host and the expected words. The
// table's loop opens a SystemWording::Scope, reports the host inside it, and then asks for the
// text, in that order, because the wording is shared state read at the moment of the call. Two
// further tests cover the scope itself: nesting, restoring the system, and keeping a host name
// from passing in or out.
QString stalledMessage() {
    // The other inputs keep their defaults, so the stalled position is the one condition this
    // helper sets before asking for the status.
    ConsolePreviewController::StatusInputs inputs;
    inputs.positionStalled = true;
    // The result can be empty when there is nothing to report, hence the test before it is
    // dereferenced.
    const auto message = ConsolePreviewController::statusFor(inputs);
    // An absent message becomes an empty string, which matches no expected text of the preview
    // rows, so the row fails with a readable comparison instead of dereferencing nothing.
    return message ? message->text : QString();
}

// The two rates differ on purpose, since the alert is about a mismatch. The expected texts show
// which is which: the first convention, 24, is the session's rate and the second, 25, is the
// video's. Swapping them would swap the numbers in the message.
QString sessionAlert() {
    // The path is given in full, yet the rows expect the bare file name "a.mov" in the message, so
    // the folder must stay out of the text.
    return ReelAlertTexts::sessionFrameRateBlocked(QStringLiteral("/media/a.mov"),
                                                   TimecodeConvention{24, false, false},
                                                   TimecodeConvention{25, false, false})
        .message;
}

// The part of `text` from `first` to the end of the next `last` (the whole text when either is
// missing, so that the comparison shows it).
QString between(const QString& text, const char* first, const char* last) {
    // A missing `first` gives -1, which the next line tests before it searches for `last`; from
    // there both failures share one path.
    const qsizetype from = text.indexOf(QString::fromUtf8(first));
    // The search for `last` begins at `from`, so an earlier occurrence is skipped. With "playback"
    // and ".", full stops in the sentences before "playback" don't end the cut too soon.
    const qsizetype to = from < 0 ? -1 : text.indexOf(QString::fromUtf8(last), from);
    // The length takes in `last` itself. In "abc playback x." with "playback" and ".", from is 4
    // and to is 14, so mid(4, 11) gives "playback x.". strlen counts bytes while QString counts
    // UTF-16 units, so `last` has to be plain ASCII, as it is in the calls here.
    return to < 0 ? text : text.mid(from, to - from + qsizetype(strlen(last)));
}

// Compares the stretch of the card warning that names the DAW. What comes before "the pop-out
// window" or after the first "session." that follows is left out, so rewording those parts doesn't
// break these rows, while moving or renaming either marker does.
QString cardAlertMiddle() {
    VideoInfo info;
    // The rate is the one field set on the video's information; the others keep their defaults.
    info.frameRate = 48;
    // If either marker is gone from the message, `between` hands back the whole message, and the
    // failed comparison then prints what the warning says now.
    return between(
        ReelAlertTexts::cardFrameRateWarning(QStringLiteral("/media/a.mov"), info, std::nullopt)
            .message,
        "the pop-out window", "session.");
}

// The presenter is a temporary that lives just long enough to give its explanation. Its callback
// does nothing because no timecode is submitted here; the start timecode and the 25 are there to
// construct it, and the expected texts contain neither.
QString timecodeExplanation() {
    return TimecodeEntryPresenter(QStringLiteral("01:00:00:00"), 25, [](std::optional<QString>) {})
        .explanation();
}

// The index counts from 0 while the row names count from 1, so step(7, false) is the title of step
// 8. `body` chooses between the title and the running text.
QString step(size_t index, bool body) {
    // The texts are fetched anew on each call, so they follow the scope open at that moment.
    // Keeping them in a local also keeps the runs alive for the loop below, which refers into
    // them.
    const auto steps = ProHelpController::stepTexts();
    if (!body) return steps.at(index).title;
    QString text;
    // The runs are joined with nothing between them, so line breaks in the result come from the
    // texts themselves. Rows rely on this when they cut by line: section(u'\n', 0, 0) takes the
    // first line and section(u'\n', -1) the last.
    for (const StyledRun& run : steps.at(index).body) text += run.text;
    return text;
}

// fromStdString reads the bytes as UTF-8, the same encoding the expected texts are decoded from,
// so signs such as the cross at the start of a failure line compare equal.
QString wordText(const std::string& text) { return QString::fromStdString(text); }

// The scripting client's line when it finds no Pro Tools, as the learn reports it.
std::string noProToolsFailure() {
    // The input is the client's own sentence, and the result depends on it: on macOS it comes back
    // unchanged, on Linux it is replaced by an explanation that no such client exists there. The
    // row for another failure, "No session is open", shows that Linux passes the other lines
    // through. If the client's sentence changes, this literal has to change with it.
    return SystemWording::current().learnClientFailure(
        "\u2717 Pro Tools is not running. Open Pro Tools and try again.");
}

// Getting Started's video step up to its first sentence in grey.
QString videoStepLead() {
    // The text comes as a list of styled runs, and the helper depends on their order: inserting or
    // splitting a run before the third one shifts what is compared.
    const auto runs = ProHelpController::setUpVideoText();
    // The run between these two is left out of the comparison. The third run ends with a space,
    // which is why the full expected texts of these rows end with one too; trimming it would break
    // them.
    return runs.at(0).text + runs.at(2).text;
}

// The probe gets a ready-made finding, so the result doesn't depend on which plug-ins the test
// machine has. The DAW's name is passed in as an argument, read from the current wording when the
// helper runs.
QString pluginMissingNote() {
    // The note is optional. If none is given, the helper returns "none", which no row expects, so
    // a lost note shows up as an ordinary mismatch.
    return wordText(InstalledPluginProbe::learnFailureNote(
                       {InstalledPluginProbe::Finding::Kind::notInstalled, ""},
                       SystemWording::current().daw())
                       .value_or("none"));
}

// One table drives the whole test. To cover a new text, add a row for macOS, one for Linux without
// a host, and one for Linux with a host if the text uses the host's name.
TEST(SystemWording, EachViewNamesTheDawTheWayItsSystemDoes) {
    using Presence = LearnRowPresenter::PluginPresence;
    // Rows are filled in by position, so the order of the fields matters. `host` stands last with
    // a null default, which lets most rows leave it out.
    struct Case {
        const char* view;
        // A callable rather than a finished string: the table is built before a row's scope is
        // open, so a text taken at that point would carry the build's own wording. It accepts the
        // lambdas, the helpers above and the addresses of static methods alike.
        std::function<QString()> text;
        // The system put in force while the text is fetched, whatever system the test runs on.
        // This is how the macOS words are checked in a Linux build.
        WordingSystem system;
        // The complete text, compared exactly, line breaks and trailing spaces included, unless
        // the row's callable cuts out a part. It is held as UTF-8 and decoded at the comparison.
        const char* expected;
        // The host a plug-in reported, if any.
        const char* host = nullptr;
    };
    // Many views appear several times: on macOS, on Linux with "your DAW", and on Linux with a
    // reported host. A macOS row with the host "Ardour" still expects "Following Pro Tools", which
    // shows that a report doesn't change the name there. Rows don't depend on one another, since
    // the loop opens a new scope for every one, so their order is free.
    const Case cases[] = {
        {"follow pill", [] { return FollowPillPresenter::pillFor(true, false).text; },
         WordingSystem::macOS, "Following Pro Tools"},
        {"follow pill", [] { return FollowPillPresenter::pillFor(true, false).text; },
         WordingSystem::Linux, "Following your DAW"},
        {"follow pill, plug-in lost", [] { return FollowPillPresenter::pillFor(true, true).text; },
         WordingSystem::macOS, "Waiting for Pro Tools\u2026"},
        {"follow pill, plug-in lost", [] { return FollowPillPresenter::pillFor(true, true).text; },
         WordingSystem::Linux, "Waiting for your DAW\u2026"},
        {"learn row", [] { return LearnRowPresenter::learnHintFor(Presence::none, true, false); },
         WordingSystem::macOS,
         "Open a Pro Tools session with the Quorvelle plug-in inserted: Learn bounces its tracks."},
        {"learn row", [] { return LearnRowPresenter::learnHintFor(Presence::none, true, false); },
         WordingSystem::Linux,
         "Open a session in your DAW with the Quorvelle plug-in inserted: Learn bounces its "
         "tracks."},
        {"learn row, selection",
         [] { return LearnRowPresenter::selectionHintFor(Presence::none, true, false); },
         WordingSystem::Linux,
         "Open a session in your DAW with the Quorvelle plug-in inserted first."},
        {"preview", stalledMessage, WordingSystem::macOS,
         "Pro Tools has stopped feeding this track.\nCheck it isn't inactive, muted or bypassed."},
        {"preview", stalledMessage, WordingSystem::Linux,
         "Your DAW has stopped feeding this track.\nCheck it isn't inactive, muted or bypassed."},
        {"learning overlay", &LearningOverlayPresenter::stopHintText, WordingSystem::macOS,
         "To stop the current bounce, press Esc, then click Cancel in the Pro Tools window "
         "underneath."},
        {"learning overlay", &LearningOverlayPresenter::stopHintText, WordingSystem::Linux,
         "To stop learning, press Esc, then click Cancel in the console's Learn row."},
        {"getting started, step 1", [] { return step(0, false); }, WordingSystem::macOS,
         "Open Pro Tools and load a session."},
        {"getting started, step 1", [] { return step(0, false); }, WordingSystem::Linux,
         "Open your DAW and load a session."},
        {"getting started, step 8", [] { return step(7, false); }, WordingSystem::macOS,
         "Menu bar icon"},
        {"getting started, step 8", [] { return step(7, false); }, WordingSystem::Linux,
         "Tray icon"},
        {"getting started, step 8 text", [] { return step(7, true); }, WordingSystem::macOS,
         "Quorvelle Pro also lives in the menu bar. Use it to bring the console back, or to quit "
         "the app, even when no window is visible."},
        {"getting started, step 8 text", [] { return step(7, true); }, WordingSystem::Linux,
         "Quorvelle Pro also has an icon in the system tray when your desktop shows one. Use it "
         "to bring the console back, or to quit the app, even when no window is visible. Without "
         "a tray, start Quorvelle Pro again: the console comes back, with its menus (Quorvelle "
         "Pro, Window, Help)."},
        {"getting started, step 2", [] { return step(1, true).section(u'\n', 0, 0); },
         WordingSystem::macOS,
         "Click the button below to have Quorvelle Pro do it for you, or do it yourself:"},
        {"getting started, step 2", [] { return step(1, true).section(u'\n', 0, 0); },
         WordingSystem::Linux, "Do it yourself:"},
        {"getting started, step 7", [] { return step(6, true).section(u'\n', 0, 0); },
         WordingSystem::macOS,
         "Optional. Everything else works without it. Click the button below to have Quorvelle "
         "Pro do it for you, or do it yourself:"},
        {"getting started, step 7", [] { return step(6, true).section(u'\n', 0, 0); },
         WordingSystem::Linux, "Optional. Everything else works without it. Do it yourself:"},
        {"learn row, selection title", [] { return LearnRowPresenter::selectionTitleFor(false); },
         WordingSystem::macOS, "Learn Pro Tools Selection"},
        {"learn row, selection title", [] { return LearnRowPresenter::selectionTitleFor(true); },
         WordingSystem::macOS, "Learn & Insert Pro Tools Selection"},
        // A button: its hint names the DAW.
        {"learn row, selection title", [] { return LearnRowPresenter::selectionTitleFor(false); },
         WordingSystem::Linux, "Learn Selection"},
        {"learn row, selection title", [] { return LearnRowPresenter::selectionTitleFor(true); },
         WordingSystem::Linux, "Learn & Insert Selection", "Ardour"},
        {"learn row, selection hint",
         [] { return LearnRowPresenter::selectionHintFor(Presence::trackAnnounced, true, false); },
         WordingSystem::macOS,
         "Learns only the current Pro Tools timeline selection, inside its reel."},
        {"learn row, selection hint",
         [] { return LearnRowPresenter::selectionHintFor(Presence::trackAnnounced, true, false); },
         WordingSystem::Linux,
         "Learns only the current timeline selection in your DAW, inside its reel."},
        {"learn row, selection hint",
         [] { return LearnRowPresenter::selectionHintFor(Presence::trackAnnounced, true, false); },
         WordingSystem::Linux,
         "Learns only the current timeline selection in Ardour, inside its reel.", "Ardour"},
        {"learn row, selection hint once learned",
         [] { return LearnRowPresenter::selectionHintFor(Presence::trackAnnounced, true, true); },
         WordingSystem::macOS,
         "Learns the current Pro Tools selection and inserts it into the existing waveform, "
         "leaving the rest untouched."},
        {"learn row, selection hint once learned",
         [] { return LearnRowPresenter::selectionHintFor(Presence::trackAnnounced, true, true); },
         WordingSystem::Linux,
         "Learns the current selection in Ardour and inserts it into the existing waveform, "
         "leaving the rest untouched.",
         "Ardour"},
        {"selection learn, no selection", [] { return wordText(noSelectionRefusal()); },
         WordingSystem::macOS,
         "No timeline selection in Pro Tools. Select the part to learn there first, then try "
         "again."},
        {"selection learn, no selection", [] { return wordText(noSelectionRefusal()); },
         WordingSystem::Linux,
         "No timeline selection in your DAW. Select the part to learn there first, then try "
         "again."},
        {"selection learn, no selection", [] { return wordText(noSelectionRefusal()); },
         WordingSystem::Linux,
         "No timeline selection in REAPER. Select the part to learn there first, then try "
         "again.",
         "REAPER"},
        {"selection learn, across reels", [] { return wordText(acrossReelsRefusal()); },
         WordingSystem::macOS,
         "The Pro Tools selection doesn't fit inside a single reel. Select within one reel and "
         "try again."},
        {"selection learn, across reels", [] { return wordText(acrossReelsRefusal()); },
         WordingSystem::Linux,
         "The selection in your DAW doesn't fit inside a single reel. Select within one reel "
         "and try again."},
        {"selection learn, across reels", [] { return wordText(acrossReelsRefusal()); },
         WordingSystem::Linux,
         "The selection in Ardour doesn't fit inside a single reel. Select within one reel and "
         "try again.",
         "Ardour"},
        {"learn, plug-in missing", pluginMissingNote, WordingSystem::macOS,
         "No Quorvelle plug-in is installed on this computer. Run the Quorvelle Pro installer "
         "again, then restart Pro Tools."},
        {"learn, plug-in missing", pluginMissingNote, WordingSystem::Linux,
         "No Quorvelle plug-in is installed on this computer. Run the Quorvelle Pro installer "
         "again, then restart your DAW."},
        {"learn, plug-in missing", pluginMissingNote, WordingSystem::Linux,
         "No Quorvelle plug-in is installed on this computer. Run the Quorvelle Pro installer "
         "again, then restart Ardour.",
         "Ardour"},
        // No Linux DAW has Pro Tools' scripting client: the client's "not running" says so, in
        // the host's words; its other lines, and every line on macOS, stay the client's.
        {"learn, no scripting client", [] { return wordText(noProToolsFailure()); },
         WordingSystem::macOS, "\u2717 Pro Tools is not running. Open Pro Tools and try again."},
        {"learn, no scripting client", [] { return wordText(noProToolsFailure()); },
         WordingSystem::Linux,
         "\u2717 Learning reads the session through Pro Tools' scripting client, which no Linux "
         "DAW has: on Linux, Learn runs only against the stand-in client and its simulated "
         "session."},
        {"learn, no scripting client", [] { return wordText(noProToolsFailure()); },
         WordingSystem::Linux,
         "\u2717 Learning reads the session through Pro Tools' scripting client, which Ardour "
         "doesn't have: on Linux, Learn runs only against the stand-in client and its simulated "
         "session.",
         "Ardour"},
        {"learn, other client failure",
         [] {
             // A different failure from the one in noProToolsFailure. Even with Linux and a host
             // in force the client's words must come back untouched, "Pro Tools" included, so the
             // replacement must not catch more than the "not running" line.
             return wordText(SystemWording::current().learnClientFailure(
                 "\u2717 No session is open in Pro Tools."));
         },
         WordingSystem::Linux, "\u2717 No session is open in Pro Tools.", "Ardour"},
        {"getting started, step 5", [] { return step(4, true).section(u'\n', 0, 0); },
         WordingSystem::macOS,
         "Click Learn in the Quorvelle Pro app once your video is loaded, or the small waveform "
         "button next to a single reel to learn that one only."},
        {"getting started, step 5", [] { return step(4, true).section(u'\n', 0, 0); },
         WordingSystem::Linux,
         "Learn (in the Quorvelle Pro app, once your video is loaded) reads the session through "
         "Pro Tools' scripting client, which no Linux DAW has: on Linux it runs only against the "
         "stand-in client and its simulated session."},
        {"getting started, step 5", [] { return step(4, true).section(u'\n', 0, 0); },
         WordingSystem::Linux,
         "Learn (in the Quorvelle Pro app, once your video is loaded) reads the session through "
         "Pro Tools' scripting client, which Ardour doesn't have: on Linux it runs only against "
         "the stand-in client and its simulated session.",
         "Ardour"},
        // The learn is cancelled from the console on Linux, never in the DAW.
        {"learn, bounce unfinished",
         [] { return wordText(SystemWording::current().bounceUnfinished()); },
         WordingSystem::macOS,
         "The bounce didn't finish. If you cancelled it in Pro Tools, that's expected."},
        {"learn, bounce unfinished",
         [] { return wordText(SystemWording::current().bounceUnfinished()); },
         WordingSystem::Linux,
         "The bounce didn't finish. If you cancelled the learn, that's expected.", "Ardour"},
        {"debug sheet, DAW line", [] { return wordText(SystemWording::current().dawDetected()); },
         WordingSystem::macOS, "Pro Tools: not detected"},
        {"debug sheet, DAW line", [] { return wordText(SystemWording::current().dawDetected()); },
         WordingSystem::Linux, "DAW: not named by a plug-in"},
        {"debug sheet, DAW line", [] { return wordText(SystemWording::current().dawDetected()); },
         WordingSystem::Linux, "DAW: Bitwig Studio", "Bitwig Studio"},
        {"getting started, step 3 lead", videoStepLead, WordingSystem::macOS,
         "Disable Avid Video Engine in Pro Tools. If you output to an external video card it's "
         "required: while Avid's engine is running it holds onto the card, and Quorvelle Pro "
         "can't output to it. "},
        {"getting started, step 3 lead", videoStepLead, WordingSystem::Linux,
         "Close your DAW's own video window, if it shows one. If you output to an external video "
         "card it's required: while another program plays video through the card, it holds onto "
         "the card, and Quorvelle Pro can't output to it. "},
        {"getting started, step 3 lead", [] { return videoStepLead().section(u'.', 0, 0); },
         WordingSystem::Linux, "Close Ardour's own video window, if it shows one", "Ardour"},
        {"getting started, step 7", [] { return step(6, true).section(u'\n', -1); },
         WordingSystem::macOS,
         "This only lets Quorvelle Pro follow Pro Tools' Half-Speed Playback (Shift+Spacebar) "
         "instead of assuming normal speed."},
        {"getting started, step 7", [] { return step(6, true).section(u'\n', -1); },
         WordingSystem::Linux,
         "This only lets Quorvelle Pro follow your DAW when it plays slower than normal speed "
         "(varispeed) instead of assuming normal speed."},
        {"getting started, step 7",
         [] { return step(6, true).section(u'\n', -1); },
         WordingSystem::Linux,
         "This only lets Quorvelle Pro follow Ardour when it plays slower than normal speed "
         "(varispeed) instead of assuming normal speed.",
         "Ardour"},
        {"getting started, step 2 by hand", &ProHelpController::machineControlManualSteps,
         WordingSystem::macOS,
         "- In Pro Tools, Setup \u2192 Preferences\u2026: tick \"Audio During Fast "
         "Forward/Rewind\" (Operation tab), \"Machine Chases Memory Location\" and \"Machine "
         "Follows Edit Insertion/Scrub\" (Synchronization tab), set the non-linear devices "
         "pop-up to \"Non-Linear Devices (cue)\" if it is there, then OK.\n"
         "- Setup \u2192 Peripherals\u2026: enable the MIDI Machine Control master, choose "
         "\"Quorvelle Pro\" under \"Predefined\" as its port, then OK."},
        {"getting started, step 2 by hand", &ProHelpController::machineControlManualSteps,
         WordingSystem::Linux,
         "- While your DAW is stopped, the video follows its locates through MIDI Machine "
         "Control. Send your DAW's MMC output to the MIDI port \u201CQuorvelle Pro\u201D: turn "
         "on MMC output in its MIDI settings (in Ardour: Preferences \u2192 MIDI, \u201CSend "
         "MIDI Machine Control commands\u201D) and connect its MMC output to \u201CQuorvelle "
         "Pro\u201D in its MIDI connections, or from a terminal: aconnect -l lists the ports, "
         "aconnect <DAW client>:<port> QuorvelleProMMC:0 connects them."},
        {"getting started, step 2 by hand",
         [] { return ProHelpController::machineControlManualSteps().section(u':', 0, 0); },
         WordingSystem::Linux,
         "- While Ardour is stopped, the video follows its locates through MIDI Machine "
         "Control. Send Ardour's MMC output to the MIDI port \u201CQuorvelle Pro\u201D",
         "Ardour"},
        {"getting started, step 7 by hand", &ProHelpController::mtcManualSteps,
         WordingSystem::macOS,
         "- In Pro Tools' Edit window, show the Synchronization section of the toolbar.\n"
         "- Setup \u2192 Peripherals\u2026 \u2192 Synchronization tab: choose \"Quorvelle "
         "Pro\" as the MIDI Time Code Generator Port, then OK.\n"
         "- Arm Generate MTC (the MTC button in the Edit window's Synchronization section)."},
        {"getting started, step 7 by hand", &ProHelpController::mtcManualSteps,
         WordingSystem::Linux,
         "- Send your DAW's MIDI Time Code to the MIDI port \u201CQuorvelle Pro\u201D: turn on "
         "its MTC generator (in Ardour: Preferences \u2192 Transport \u2192 Generate, "
         "\u201CEnable MTC Generator\u201D) and connect its MTC output to \u201CQuorvelle "
         "Pro\u201D in its MIDI connections, or from a terminal: aconnect -l lists the ports, "
         "aconnect <DAW client>:<port> QuorvelleProMMC:0 connects them."},
        {"getting started, step 7 by hand",
         [] { return ProHelpController::mtcManualSteps().section(u':', 0, 0); },
         WordingSystem::Linux,
         "- Send Ardour's MIDI Time Code to the MIDI port \u201CQuorvelle Pro\u201D", "Ardour"},
        {"framerate mismatch alert", sessionAlert, WordingSystem::macOS,
         "The Pro Tools session runs at 24 fps, but \u201Ca.mov\u201D is 25 fps. Set the Pro "
         "Tools session to 25 fps and import the video again."},
        {"framerate mismatch alert", sessionAlert, WordingSystem::Linux,
         "The session in your DAW runs at 24 fps, but \u201Ca.mov\u201D is 25 fps. Set the "
         "session in your DAW to 25 fps and import the video again."},
        {"card rate alert", cardAlertMiddle, WordingSystem::macOS,
         "the pop-out window and Pro Tools tracking are unaffected. Only the card output stays "
         "dark.\n\nTo get picture on the card, conform this reel to a frame rate your card "
         "accepts, at the same rate as your Pro Tools session."},
        {"card rate alert", cardAlertMiddle, WordingSystem::Linux,
         "the pop-out window and following your DAW are unaffected. Only the card output stays "
         "dark.\n\nTo get picture on the card, conform this reel to a frame rate your card "
         "accepts, at the same rate as your session."},
        {"start timecode sheet", timecodeExplanation, WordingSystem::macOS,
         "Enter the timecode of the video's first frame. Quorvelle Pro uses it to track "
         "playback in sync with Pro Tools."},
        {"start timecode sheet", timecodeExplanation, WordingSystem::Linux,
         "Enter the timecode of the video's first frame. Quorvelle Pro uses it to track "
         "playback in sync with your DAW."},
        {"getting started, step 3", [] { return between(step(2, true), "playback", "."); },
         WordingSystem::macOS, "playback stays in sync with Pro Tools."},
        {"getting started, step 3", [] { return between(step(2, true), "playback", "."); },
         WordingSystem::Linux, "playback stays in sync with your DAW."},
        // The host's own name where a plug-in reported it, on Linux only.
        {"framerate mismatch alert", sessionAlert, WordingSystem::Linux,
         "The session in Ardour runs at 24 fps, but \u201Ca.mov\u201D is 25 fps. Set the "
         "session in Ardour to 25 fps and import the video again.",
         "Ardour"},
        {"follow pill", [] { return FollowPillPresenter::pillFor(true, false).text; },
         WordingSystem::Linux, "Following Ardour", "Ardour"},
        {"follow pill", [] { return FollowPillPresenter::pillFor(true, false).text; },
         WordingSystem::macOS, "Following Pro Tools", "Ardour"},
        {"follow pill, plug-in lost", [] { return FollowPillPresenter::pillFor(true, true).text; },
         WordingSystem::Linux, "Waiting for Bitwig Studio\u2026", "Bitwig Studio"},
        {"learn row", [] { return LearnRowPresenter::learnHintFor(Presence::none, true, false); },
         WordingSystem::Linux,
         "Open a session in REAPER with the Quorvelle plug-in inserted: Learn bounces its "
         "tracks.",
         "REAPER"},
        {"preview", stalledMessage, WordingSystem::Linux,
         "Ardour has stopped feeding this track.\nCheck it isn't inactive, muted or bypassed.",
         "Ardour"},
        {"getting started, step 1", [] { return step(0, false); }, WordingSystem::Linux,
         "Open Ardour and load a session.", "Ardour"},
        // Where to insert the plug-in: the DAW's own kinds of track.
        {"getting started, step 4", [] { return step(3, true); }, WordingSystem::macOS,
         "Insert Quorvelle on the Audio track or stem bus (Aux, Routing folder, Master bus) you "
         "want to get the waveform from. What you insert it on is what you see.\nFor a second "
         "waveform, insert a second instance on another track or stem bus."},
        {"getting started, step 4", [] { return step(3, true); }, WordingSystem::Linux,
         "In your DAW, insert the Quorvelle plug-in (VST3 or LV2) on the track or bus you want to "
         "get the waveform from: an audio track, a bus or the master bus. What you insert it on "
         "is what you see.\nFor a second waveform, insert a second instance on another track or "
         "bus."},
        {"getting started, step 4", [] { return step(3, true).section(u'.', 0, 0); },
         WordingSystem::Linux,
         "In Ardour, insert the Quorvelle plug-in (VST3 or LV2) on the track or bus you want to "
         "get the waveform from: an audio track, a bus or the master bus",
         "Ardour"},
    };
    // The scope is declared inside the loop body, so it closes at the end of each pass and the
    // next row starts from the state before the loop.
    for (const Case& c : cases) {
        // Several rows share a view name, so a failure also needs the system and host to be
        // identified, for example "follow pill, plug-in lost on Linux, host Bitwig Studio". The
        // host is tested first because a std::string can't be built from a null pointer.
        SCOPED_TRACE(std::string(c.view) +
                     (c.system == WordingSystem::macOS ? " on macOS" : " on Linux") +
                     (c.host ? std::string(", host ") + c.host : std::string()));
        // Must come before the host is reported: a new scope begins without a host, so a name
        // reported earlier would not be seen inside it. The object needs a name too, as an unnamed
        // temporary would end on this line and the text would be read outside it.
        const SystemWording::Scope scope(c.system);
        // A row without a host makes no report at all, which leaves Linux on its general words,
        // "your DAW". The name reported here goes when the scope closes, so it can't reach the
        // next row.
        if (c.host) SystemWording::setReportedHost(c.host);
        // The text is produced here, with system and host both in place. EXPECT rather than ASSERT
        // lets the remaining rows run after a mismatch, so one run shows all the texts that
        // differ.
        EXPECT_EQ(c.text(), QString::fromUtf8(c.expected));
    }
}

// Nests two scopes for different systems and reads the wording at each level, on the way in and on
// the way out.
TEST(SystemWording, TheBuildsSystemIsLinuxAndAScopeRestoresIt) {
    // Read with no scope open in this test, so it shows the build's own system. The expectation
    // holds for a Linux build.
    EXPECT_EQ(SystemWording::current().system(), WordingSystem::Linux);
    {
        // Differs from the build's system, so a scope that had no effect would be noticed at the
        // next line.
        const SystemWording::Scope outer(WordingSystem::macOS);
        EXPECT_EQ(SystemWording::current().daw(), "Pro Tools");
        {
            // Goes back to Linux inside macOS, which shows that the innermost scope decides.
            const SystemWording::Scope inner(WordingSystem::Linux);
            EXPECT_EQ(SystemWording::current().daw(), "your DAW");
        }
        // The inner scope has just ended, and the outer one's macOS must be back, not the build's
        // Linux: a scope restores what it found rather than a fixed default. The name reads the
        // same at the start of a sentence as inside one.
        EXPECT_EQ(SystemWording::current().dawAtStart(), "Pro Tools");
    }
    // With both scopes closed, the build's Linux is back. The form for the start of a sentence has
    // a capital, "Your DAW" against "your DAW". This also needs no host to have been reported
    // outside a scope earlier in the same process, as a host's name would take the place of these
    // words.
    EXPECT_EQ(SystemWording::current().dawAtStart(), "Your DAW");
}

// Follows the host's name through nested scopes. Both are Linux, so a change in the words can come
// from the host alone and not from the system.
TEST(SystemWording, AScopeStartsWithoutAHostAndGivesTheOneBeforeBack) {
    // Besides setting the system, this outer scope holds the reports made below, so "Ardour"
    // doesn't remain for tests that run later in the same process.
    const SystemWording::Scope outer(WordingSystem::Linux);
    SystemWording::setReportedHost("Ardour");
    EXPECT_EQ(SystemWording::current().daw(), "Ardour");
    {
        const SystemWording::Scope inner(WordingSystem::Linux);
        // The general words show that "Ardour", still known to the outer scope, is hidden in here
        // and not inherited.
        EXPECT_EQ(SystemWording::current().daw(), "your DAW");
        // Reported inside the inner scope, so it must end with it; the check after the block
        // relies on this second name being different from the first.
        SystemWording::setReportedHost("REAPER");
        // A host's name is given as it was reported at the start of a sentence too, where the
        // general words would take a capital.
        EXPECT_EQ(SystemWording::current().dawAtStart(), "REAPER");
    }
    // Neither "REAPER" from the inner scope nor the general "your DAW": closing a scope brings
    // back the host that was known when it opened.
    EXPECT_EQ(SystemWording::current().daw(), "Ardour");
    SystemWording::setReportedHost("");  // an empty report keeps the name known
    // The same answer as before the empty report. Had the report replaced the name, the result
    // here would no longer be "Ardour".
    EXPECT_EQ(SystemWording::current().daw(), "Ardour");
}

}  // namespace
}  // namespace qv::ui
