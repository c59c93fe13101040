#include "app/model/SystemWording.h"

namespace qv {
namespace {

// Main thread only.
WordingSystem& systemInUse() {
    static WordingSystem system = WordingSystem::Linux;
    return system;
}

}  // namespace

SystemWording SystemWording::current() { return SystemWording(systemInUse()); }

SystemWording::Scope::Scope(WordingSystem system) : previous_(systemInUse()) {
    systemInUse() = system;
}

SystemWording::Scope::~Scope() { systemInUse() = previous_; }

std::string SystemWording::daw() const {
    return system_ == WordingSystem::macOS ? "Pro Tools" : "your DAW";
}

std::string SystemWording::dawAtStart() const {
    return system_ == WordingSystem::macOS ? "Pro Tools" : "Your DAW";
}

std::string SystemWording::openASession() const {
    return system_ == WordingSystem::macOS ? "Open a Pro Tools session"
                                           : "Open a session in your DAW";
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

std::string SystemWording::openSessionStep() const {
    return system_ == WordingSystem::macOS ? "Open Pro Tools and load a session."
                                           : "Open your DAW and load a session.";
}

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

std::optional<std::string> SystemWording::connectMachineControl() const {
    if (system_ == WordingSystem::macOS) return std::nullopt;
    return "While your DAW is stopped, the video follows its locates through MIDI Machine "
           "Control. Send your DAW's MMC output to the MIDI port \u201CQuorvelle Pro\u201D: turn "
           "on MMC output in its MIDI settings (in Ardour: Preferences \u2192 MIDI, \u201CSend "
           "MIDI Machine Control commands\u201D) and connect its MMC output to \u201CQuorvelle "
           "Pro\u201D in its MIDI connections, or from a terminal: aconnect -l lists the ports, "
           "aconnect <DAW client>:<port> QuorvelleProMMC:0 connects them.";
}

}  // namespace qv
