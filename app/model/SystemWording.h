#pragma once

// The words that depend on the system the application runs on. Where the DAW acts (it plays,
// feeds the plug-in, opens a session), the texts name it the way the user of that system knows
// it: Pro Tools on macOS, "your DAW" on Linux, where Pro Tools does not run, or the host's own
// name ("Ardour") once a plug-in has reported it. What is Pro Tools' own (its scripting client,
// its menus that the set-ups drive) keeps its name, and is shown where it applies: where the
// set-ups cannot run (Linux), the steps to do by hand are the DAW's own equivalent.
//
// Every view takes its system-dependent texts from here, so one view never mixes the two
// wordings. The system is this build's (Linux); tests switch it with `Scope`.
// Thread: main (the system is set before any window is built, or by a test).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

enum class WordingSystem { macOS, Linux };

class SystemWording {
public:
    explicit SystemWording(WordingSystem system, std::optional<std::string> host = std::nullopt)
        : system_(system), host_(std::move(host)) {}

    // The wording of the system in use.
    static SystemWording current();

    // The name of the program that hosts the plug-in, as the last plug-in reported it; the
    // wording of the system in use names it on Linux. An empty name changes nothing.
    static void setReportedHost(std::string host);
    // No plug-in names its host any more (the one that did has gone): the generic wording again.
    static void clearReportedHost();

    // Uses `system` and no reported host while it lives (tests), then the ones before.
    class Scope {
    public:
        explicit Scope(WordingSystem system);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WordingSystem previous_;
        std::optional<std::string> previousHost_;
    };

    WordingSystem system() const { return system_; }

    // The DAW inside a sentence ("Pro Tools", "your DAW", "Ardour") and at its start ("Your
    // DAW").
    std::string daw() const;
    std::string dawAtStart() const;
    // "Open a Pro Tools session", "Open a session in your DAW" (or "in Ardour").
    std::string openASession() const;
    // The DAW's session: "the Pro Tools session", "the session in your DAW"; at a sentence's
    // start with a capital.
    std::string theSession(bool atStart = false) const;
    // "your Pro Tools session", "your session".
    std::string yourSession() const;
    // What keeps the picture with the DAW: "Pro Tools tracking", "following your DAW".
    std::string dawTracking() const;
    // The debug sheet's section on the link with the DAW.
    std::string dawConnectionTitle() const;

    // Something of the DAW's inside a sentence: "Pro Tools selection", "selection in your DAW"
    // (or "in Ardour").
    std::string dawOwn(std::string_view what) const;
    // What the Learn row's second button learns: "Pro Tools Selection" (macOS), "Selection".
    std::string selectionTitle() const;
    // The debug sheet's line on the DAW: "Pro Tools: not detected", "DAW: Ardour".
    std::string dawDetected() const;
    // A bounce that ended without a reason from the scripting client.
    std::string bounceUnfinished() const;
    // What a learn that the scripting client failed says, from the client's own line. On Linux
    // no DAW has Pro Tools' scripting client (the stand-in with its simulated session aside):
    // the client's "Pro Tools is not running" says that instead, naming the host where a plug-in
    // did. Any other line, and every line on macOS, as the client wrote it.
    std::string learnClientFailure(const std::string& clientLine) const;
    // Getting Started's learn step: where Learn is and what it reads (on Linux, that no DAW has
    // the scripting client it reads through).
    std::string learnStep() const;

    // The console's follow pill.
    std::string followingDaw() const;
    std::string waitingForDaw() const;
    // The learning overlay's line under a running bounce: how to stop it.
    std::string stopBounceHint() const;
    // Getting Started: the first step, and the last step's title and text (where the
    // application waits when no window is shown).
    std::string openSessionStep() const;
    // Getting Started's plug-in step: where to insert the plug-in, in the DAW's own kinds of track
    // (Pro Tools' audio tracks and stem buses; a Linux DAW's tracks, buses and master bus).
    std::string insertPluginStep() const;
    // Getting Started: what leads the steps of a set-up that a button can do (macOS) or that
    // only the user can do (Linux, where the set-up rows list the steps instead).
    std::string setupStepsLead() const;
    std::string statusIconTitle() const;
    std::string statusIconText() const;
    // The Machine Control warning: what to do by hand where the automatic set-up cannot run
    // (Linux: connect the DAW's MMC output to the application's MIDI port); nothing on macOS,
    // where the warning offers the automatic set-up.
    std::optional<std::string> connectMachineControl() const;
    // Getting Started's video step: the video playback of the DAW's own to turn off, and why a
    // video card needs it.
    std::string ownVideoOff() const;
    std::string cardHeldByOwnVideo() const;
    // Getting Started's Half-Speed Playback step: what the Time Code lets the application follow.
    std::string timeCodeFollows() const;
    // The Half-Speed Playback step's set-up by hand where the automatic one cannot run (Linux:
    // send the DAW's MIDI Time Code to the application's MIDI port); nothing on macOS.
    std::optional<std::string> connectTimeCode() const;

private:
    WordingSystem system_;
    std::optional<std::string> host_;  // on Linux only, where Pro Tools is not the host
};

}  // namespace qv
