/*
 * Composes the interface's sentences that differ between macOS and Linux. Process-wide state holds
 * the system in use and the DAW name last reported; current() builds a wording from both, and its
 * methods pick their text from those two values. On macOS the texts name Pro Tools and ignore a
 * reported host; otherwise they use the host's name, or a general phrase while none is known.
 * Scope swaps the shared state for a while and puts it back.
 */
#include "app/model/SystemWording.h"

#include <utility>

namespace qv {
namespace {

// Main thread only.
WordingSystem& systemInUse() {
    // Linux is what holds until a Scope sets another system. The methods compare with macOS only,
    // so anything else gets the Linux wording.
    static WordingSystem system = WordingSystem::Linux;
    return system;
}

// Empty means that no host has been named yet, which the methods turn into phrases such as "your
// DAW".
std::optional<std::string>& reportedHost() {
    static std::optional<std::string> host;
    return host;
}

// How the DAW's MIDI output reaches the application's port from a terminal.
constexpr const char* kConnectCommands =
    "aconnect -l lists the ports, aconnect <DAW client>:<port> QuorvelleProMMC:0 connects them.";

// "your DAW's", "Ardour's", "Pro Tools'".
std::string possessive(const std::string& name) {
    // The empty test guards back(), which is undefined on an empty string.
    return name + (!name.empty() && (name.back() == 's' || name.back() == 'S') ? "'" : "'s");
}

}  // namespace

SystemWording SystemWording::current() { return SystemWording(systemInUse(), reportedHost()); }

// An empty name leaves the earlier one standing; forgetting it takes clearReportedHost(). So a
// host stored here is never the empty string, and the sentences need not check for one.
void SystemWording::setReportedHost(std::string host) {
    if (host.empty()) return;
    reportedHost() = std::move(host);
}

void SystemWording::clearReportedHost() { reportedHost().reset(); }

// The exchange saves the reported host and empties it in one step, so the scope begins with no
// host, whatever was reported before. The old system is read in the initialiser list, before the
// body overwrites it.
SystemWording::Scope::Scope(WordingSystem system)
    : previous_(systemInUse()), previousHost_(std::exchange(reportedHost(), std::nullopt)) {
    systemInUse() = system;
}

// A host reported during the scope is dropped here in favour of the saved one. Nested scopes must
// end in reverse order, or an outer state would be overwritten by an inner one.
SystemWording::Scope::~Scope() {
    systemInUse() = previous_;
    reportedHost() = std::move(previousHost_);
}

// Form for the middle of a sentence; dawAtStart() differs only in the capital of its fallback,
// since a host's name keeps its own spelling in both.
std::string SystemWording::daw() const {
    if (system_ == WordingSystem::macOS) return "Pro Tools";
    return host_ ? *host_ : "your DAW";
}

std::string SystemWording::dawAtStart() const {
    if (system_ == WordingSystem::macOS) return "Pro Tools";
    return host_ ? *host_ : "Your DAW";
}

std::string SystemWording::openASession() const {
    return system_ == WordingSystem::macOS ? "Open a Pro Tools session"
                                           : "Open a session in " + daw();
}

// `atStart` only changes the capital of the article. With the host Ardour, true gives "The session
// in Ardour"; with no host, false gives "the session in your DAW".
std::string SystemWording::theSession(bool atStart) const {
    if (system_ == WordingSystem::macOS)
        return atStart ? "The Pro Tools session" : "the Pro Tools session";
    return (atStart ? "The session in " : "the session in ") + daw();
}

std::string SystemWording::yourSession() const {
    return system_ == WordingSystem::macOS ? "your Pro Tools session" : "your session";
}

std::string SystemWording::dawTracking() const {
    return system_ == WordingSystem::macOS ? "Pro Tools tracking" : "following " + daw();
}

std::string SystemWording::dawConnectionTitle() const {
    if (system_ == WordingSystem::macOS) return "Pro Tools Connection";
    // Falls back to a bare "DAW" rather than daw(), which would make the title "your DAW
    // Connection".
    return (host_ ? *host_ : std::string("DAW")) + " Connection";
}

// `what` must read well both after the name and before "in": "markers" becomes "Pro Tools markers"
// on macOS and "markers in Ardour" with that host on Linux.
std::string SystemWording::dawOwn(std::string_view what) const {
    if (system_ == WordingSystem::macOS) return "Pro Tools " + std::string(what);
    return std::string(what) + " in " + daw();
}

std::string SystemWording::selectionTitle() const {
    // A button's title: the DAW's name would make it too long, its hint names the DAW.
    return system_ == WordingSystem::macOS ? "Pro Tools Selection" : "Selection";
}

// Rewrites one known failure and passes every other line through unchanged. The match depends on
// the exact English phrase, so a client that words it differently gets its own line shown.
std::string SystemWording::learnClientFailure(const std::string& clientLine) const {
    // The client's line when it finds no Pro Tools to talk to.
    constexpr std::string_view kNoProTools = "Pro Tools is not running";
    const size_t at = clientLine.find(kNoProTools);
    if (system_ == WordingSystem::macOS || at == std::string::npos) return clientLine;
    // The client's error mark before it stays.
    return clientLine.substr(0, at) + "Learning reads the session through Pro Tools' scripting client, which " +
           (host_ ? *host_ + " doesn't have" : std::string("no Linux DAW has")) +
           ": on Linux, Learn runs only against the stand-in client and its simulated session.";
}

std::string SystemWording::learnStep() const {
    if (system_ == WordingSystem::macOS) {
        return "Click Learn in the Quorvelle Pro app once your video is loaded, or the small "
               "waveform button next to a single reel to learn that one only.";
    }
    // Gives the same reason as learnClientFailure(), ahead of the attempt instead of after it;
    // keep the two in step when the wording changes.
    return "Learn (in the Quorvelle Pro app, once your video is loaded) reads the session "
           "through Pro Tools' scripting client, which " +
           (host_ ? *host_ + " doesn't have" : std::string("no Linux DAW has")) +
           ": on Linux it runs only against the stand-in client and its simulated session.";
}

std::string SystemWording::dawDetected() const {
    if (system_ == WordingSystem::macOS) return "Pro Tools: not detected";
    // On Linux the name comes from a plug-in's report, so its absence is worded as not named, not
    // as not detected.
    return "DAW: " + (host_ ? *host_ : std::string("not named by a plug-in"));
}

std::string SystemWording::bounceUnfinished() const {
    if (system_ == WordingSystem::macOS)
        return "The bounce didn't finish. If you cancelled it in Pro Tools, that's expected.";
    // On Linux the learn is cancelled from the console, not from the DAW.
    return "The bounce didn't finish. If you cancelled the learn, that's expected.";
}

std::string SystemWording::followingDaw() const { return "Following " + daw(); }

std::string SystemWording::waitingForDaw() const { return "Waiting for " + daw() + "\u2026"; }

std::string SystemWording::stopBounceHint() const {
    if (system_ == WordingSystem::macOS) {
        return "To stop the current bounce, press Esc, then click Cancel in the Pro Tools window "
               "underneath.";
    }
    // On Linux the bounce has no window of the DAW's: the console's Cancel stops the learn.
    return "To stop learning, press Esc, then click Cancel in the console's Learn row.";
}

// Needs no branch, because daw() already yields "Pro Tools" on macOS.
std::string SystemWording::openSessionStep() const {
    return "Open " + daw() + " and load a session.";
}

std::string SystemWording::insertPluginStep() const {
    if (system_ == WordingSystem::macOS) {
        return "Insert Quorvelle on the Audio track or stem bus (Aux, Routing folder, Master bus) "
               "you want to get the waveform from. What you insert it on is what you see.\n"
               "For a second waveform, insert a second instance on another track or stem bus.";
    }
    return "In " + daw() + ", insert the Quorvelle plug-in (VST3 or LV2) on the track or bus you "
           "want to get the waveform from: an audio track, a bus or the master bus. What you "
           "insert it on is what you see.\n"
           "For a second waveform, insert a second instance on another track or bus.";
}

// Ends in a colon because the steps come after it. Only the macOS text mentions a button, so the
// Linux one must stand without it.
std::string SystemWording::setupStepsLead() const {
    return system_ == WordingSystem::macOS
               ? "Click the button below to have Quorvelle Pro do it for you, or do it yourself:"
               : "Do it yourself:";
}

std::string SystemWording::statusIconTitle() const {
    return system_ == WordingSystem::macOS ? "Menu bar icon" : "Tray icon";
}

std::string SystemWording::statusIconText() const {
    if (system_ == WordingSystem::macOS) {
        return "Quorvelle Pro also lives in the menu bar. Use it to bring the console back, or to "
               "quit the app, even when no window is visible.";
    }
    // Many Linux desktops show no tray; a second launch brings the console back there.
    return "Quorvelle Pro also has an icon in the system tray when your desktop shows one. Use "
           "it to bring the console back, or to quit the app, even when no window is visible. "
           "Without a tray, start Quorvelle Pro again: the console comes back, with its menus "
           "(Quorvelle Pro, Window, Help).";
}

// Holds nothing on macOS, so a caller must check before showing this step. Elsewhere the host is
// named twice, plain and possessive: "While Ardour is stopped", then "Send Ardour's MMC output".
// The Ardour menu path is given as an example whichever host was reported.
std::optional<std::string> SystemWording::connectMachineControl() const {
    if (system_ == WordingSystem::macOS) return std::nullopt;
    const std::string name = daw();
    return "While " + name + " is stopped, the video follows its locates through MIDI Machine "
           "Control. Send " + possessive(name) + " MMC output to the MIDI port \u201CQuorvelle "
           "Pro\u201D: turn on MMC output in its MIDI settings (in Ardour: Preferences \u2192 "
           "MIDI, \u201CSend MIDI Machine Control commands\u201D) and connect its MMC output to "
           "\u201CQuorvelle Pro\u201D in its MIDI connections, or from a terminal: " +
           kConnectCommands;
}

std::string SystemWording::ownVideoOff() const {
    if (system_ == WordingSystem::macOS) return "Disable Avid Video Engine in Pro Tools.";
    // With no host this reads "Close your DAW's own video window, if it shows one."
    return "Close " + possessive(daw()) + " own video window, if it shows one.";
}

std::string SystemWording::cardHeldByOwnVideo() const {
    if (system_ == WordingSystem::macOS) {
        return "If you output to an external video card it's required: while Avid's engine is "
               "running it holds onto the card, and Quorvelle Pro can't output to it.";
    }
    return "If you output to an external video card it's required: while another program plays "
           "video through the card, it holds onto the card, and Quorvelle Pro can't output to it.";
}

std::string SystemWording::timeCodeFollows() const {
    if (system_ == WordingSystem::macOS) {
        return "This only lets Quorvelle Pro follow Pro Tools' Half-Speed Playback "
               "(Shift+Spacebar) instead of assuming normal speed.";
    }
    // daw() stands mid-sentence here, so the lower-case fallback fits: "follow your DAW when it
    // plays slower".
    return "This only lets Quorvelle Pro follow " + daw() +
           " when it plays slower than normal speed (varispeed) instead of assuming normal "
           "speed.";
}

// Counterpart of connectMachineControl() for time code: also empty on macOS, and ending in the
// same terminal commands, so a change to kConnectCommands shows in both texts.
std::optional<std::string> SystemWording::connectTimeCode() const {
    if (system_ == WordingSystem::macOS) return std::nullopt;
    return "Send " + possessive(daw()) + " MIDI Time Code to the MIDI port \u201CQuorvelle "
           "Pro\u201D: turn on its MTC generator (in Ardour: Preferences \u2192 Transport "
           "\u2192 Generate, \u201CEnable MTC Generator\u201D) and connect its MTC output to "
           "\u201CQuorvelle Pro\u201D in its MIDI connections, or from a terminal: " +
           kConnectCommands;
}

}  // namespace qv
