#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/link/SessionRecords.h"

// The lines the application writes to the plug-in, in the member order and value forms the
// plug-in's readers rely on. Each is the object text without its line feed (the server adds it).
// A line that would carry a non-finite number is not made (nothing): the caller drops it.
namespace qv::pluginlines {

// {"type":"welcome"}
std::string welcome();

std::optional<std::string> setViewState(double x, double y, double w, double h, bool pinned);

// `look` is the model's importSessionWaveformLook; the other fields come from the band's look.
std::optional<std::string> setBandSettings(const SessionBandSettings& band, bool look);

std::optional<std::string> setTcSettings(bool on, double x, double y, double size, double bg);

std::optional<std::string> reelsChanged(std::span<const SavedReelEntry> reels);

// The instance that announced `track` with a name of its own takes `name` (an instance that its
// host names ignores it).
std::string renameInstance(std::string_view track, std::string_view name);

std::string learnStarted();
std::string offlineError(std::string_view reason);
std::string offlineDone();

// Samples at 100 per second from `startSeconds` of the session timeline, written "%.4f".
std::optional<std::string> storeWaveform(int band, double startSeconds,
                                         std::span<const float> samples);

}  // namespace qv::pluginlines
