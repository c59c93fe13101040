/*
 * Turns a snapshot of the plug-in's state into the words of its window. editorStatus() takes the
 * first case that applies: a failed learn, a refused waveform, learning in progress, and only then
 * the connection, which readyStatus() words when a waveform is ready and idleStatus() otherwise.
 * Both of these check in the same order, from connecting to stalled, so a later check can rely on
 * the earlier ones having failed. learnButtonState() and splitAtSentence() stand apart and share
 * no state with the rest.
 */
#include "plugin/core/EditorStatus.h"

#include <cmath>
#include <limits>

#include "plugin/core/LinkConversation.h"

namespace quorvelle {

namespace {

constexpr const char* kAnotherInstance =
    "Another Quorvelle plug-in is connected. This one stays idle.";
constexpr const char* kProTools = "Pro Tools";
constexpr const char* kStalledProTools =
    "Pro Tools has stopped calling this insert - check Bypass, track Active, and Dynamic "
    "Plug-in Processing";

// The host inside a sentence.
std::string hostName(const StatusInputs& in) { return in.host.empty() ? "your DAW" : in.host; }

std::string stalledText(const StatusInputs& in) {
    // What to check is Pro Tools' own; other hosts get the checks that apply to every host.
    if (in.host == kProTools) return kStalledProTools;
    // This name begins the sentence, so the unknown host gets a capital; hostName() gives the form
    // for the middle of one.
    const std::string host = in.host.empty() ? "Your DAW" : in.host;
    return host + " has stopped calling this insert - check that it is not bypassed and that "
                  "its track is active";
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

StatusText idleStatus(const StatusInputs& in) {
    // The tone follows the connection alone; bypass and stall change only the text.
    const StatusTone tone = in.stillConnecting ? StatusTone::connecting
                            : in.connected     ? StatusTone::linked
                                               : StatusTone::attention;
    if (in.stillConnecting) return {"Connecting...", tone};
    if (!in.connected) {
        // This instance has no connection, so a process-wide count above zero comes from another
        // instance.
        return {in.liveConnections > 0 ? kAnotherInstance
                                       : "App not connected - click the logo to open it",
                tone};
    }
    if (in.bypassed) return {"Bypassed in " + hostName(in) + " - the waveform will not follow", tone};
    if (in.stalled) return {stalledText(in), tone};
    return {"App connected", tone};
}

StatusText readyStatus(const StatusInputs& in) {
    if (in.stillConnecting) return {"Connecting...", StatusTone::connecting};
    if (!in.connected) {
        return {in.liveConnections > 0
                    ? kAnotherInstance
                    : "Waveform ready, but app not connected - click the logo to open it",
                StatusTone::attention};
    }
    if (in.bypassed) {
        return {"Waveform ready, but bypassed in " + hostName(in) + " - it will not follow",
                StatusTone::attention};
    }
    if (in.stalled) return {stalledText(in), StatusTone::attention};
    return {"App connected - Waveform ready", StatusTone::linked};
}

}  // namespace

StatusText editorStatus(const StatusInputs& in) {
    // The selection error is recognised by its text, so learnError must hold exactly
    // kSelectionErrorText to get this wording; other errors are shown as they stand.
    if (in.learnError == LinkConversation::kSelectionErrorText)
        return {"Select a range in " + hostName(in) + ", then Learn", StatusTone::attention};
    if (!in.learnError.empty()) return {in.learnError, StatusTone::attention};
    if (!in.storeRefusal.empty()) return {in.storeRefusal, StatusTone::attention};
    if (in.learnState == 1) return {"Learning...", StatusTone::plain};
    if (in.learnState == 2) return readyStatus(in);
    return idleStatus(in);
}

LearnButtonState learnButtonState(bool connectedToLite, bool connectedToPro, int32_t learnState,
                                  size_t segmentCount) {
    // The default state is hidden, disabled and without text.
    if (!connectedToLite || connectedToPro) return {};
    LearnButtonState state;
    state.shown = true;
    state.enabled = learnState != 1;
    state.text = learnState == 1      ? "Learning..."
                 : segmentCount == 0 ? "Learn Selection"
                                     : "Learn & Insert Selection";
    return state;
}

std::vector<std::string> splitAtSentence(const std::string& text, float maxWidth,
                                         const std::function<float(std::string_view)>& width) {
    if (width(text) <= maxWidth || text.size() < 2) return {text};
    const std::string_view all(text);
    const double length = static_cast<double>(text.size());
    double bestScore = std::numeric_limits<double>::infinity();
    size_t best = 0;
    // i is where the second half starts. The gap in "one. two" is tried twice: at 4, after the
    // stop, with score 0, and at 5, after the blank, with score 1 + 4.8.
    for (size_t i = 1; i < text.size(); ++i) {
        const char before = text[i - 1];
        const bool punctuation =
            (before == '.' || before == ',' || before == ':' || before == ';') && text[i] == ' ';
        if (before != ' ' && !punctuation) continue;
        const std::string_view head = trimBlanks(all.substr(0, i));
        const std::string_view tail = trimBlanks(all.substr(i));
        if (width(head) > maxWidth || width(tail) > maxWidth) continue;
        // The distance from the middle is at most half the length, so a fitting split after a full
        // stop beats one after a plain blank. A comma can beat a full stop: in 60 characters, a
        // comma split at 32 scores 2 + 15 = 17, a full stop split at 50 scores 20, and a blank
        // split at 30 scores 36.
        const double penalty = before == '.' ? 0.0 : before == ' ' ? 0.6 * length : 0.25 * length;
        const double score = std::fabs(static_cast<double>(i) - length / 2.0) + penalty;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    // The search starts at 1, so 0 means that no split made both halves fit.
    if (best == 0) return {text};
    return {std::string(trimBlanks(all.substr(0, best))),
            std::string(trimBlanks(all.substr(best)))};
}

}  // namespace quorvelle
