#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv {

// The line that opens each run's part of the engine's log (ScrubDiagLog): application version,
// date, system, graphics renderer, video card and the DAW's version, so every run starts with a
// description of the machine.
struct SessionHeaderFacts {
    std::string appVersion;
    std::string date;
    std::string system;
    std::string gpu;
    std::string card;
    std::string proTools;
};

// "──── SESSION Quorvelle Pro <A> | <T> | Linux <S> | GPU <G> | DeckLink : <D> | Pro Tools <P>
// ────"
std::string sessionHeaderLine(const SessionHeaderFacts& facts);

// Where the facts come from; each is asked only while diagnostic logging is on.
struct SessionHeaderSources {
    std::function<std::string()> appVersion;
    std::function<std::string()> date;
    std::function<std::string()> system;
    // The GL renderer's name; empty when there is no GL.
    std::function<std::string()> gpuRenderer;
    // The card layer: the count of playback devices (-1: no driver) and the name of one, which
    // the caller frees with std::free.
    std::function<int32_t()> cardCount;
    std::function<char*(int32_t)> cardName;
    // The DAW's version, nothing when it is not found.
    std::function<std::optional<std::string>()> proToolsVersion;

    // The application's own sources: the project version, the local date, the system's pretty
    // name, the shared GL renderer, the card layer, and no DAW (there is none on Linux).
    static SessionHeaderSources machine();
};

// The replacement texts for what is missing.
std::string appVersionText(const std::string& version);
std::string gpuText(const std::string& renderer);
std::string cardText(int32_t count, const std::function<char*(int32_t)>& name);
std::string proToolsText(const std::optional<std::string>& version);

// Builds and writes the line when diagnostic logging is on; asks nothing otherwise.
void logSessionHeader(const SessionHeaderSources& sources);

}  // namespace qv
