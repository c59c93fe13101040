/*
 * Turns application state and events into the text of single lines, one function per line type.
 * Each function starts a PluginLine with the type name, chains the members in writing order and
 * ends with text(), which may yield nothing. Functions that pass numbers hand that optional on,
 * and those with only strings or no members go through always() and return a plain string. Values
 * are written as given, with no range checks here.
 */
#include "app/link/PluginLines.h"

#include <vector>

#include "engine/base/PluginLine.h"

namespace qv::pluginlines {

namespace {

// Turns a missing text into an empty string, which a caller cannot tell from a failure. A line
// that gains a number member should therefore return the optional instead.
std::string always(const PluginLine& line) { return line.text().value_or(std::string()); }

}  // namespace

std::string welcome() { return always(PluginLine("welcome")); }

std::optional<std::string> setViewState(double x, double y, double w, double h, bool pinned) {
    return PluginLine("set_view_state")
        .number("x", x)
        .number("y", y)
        .number("w", w)
        .number("h", h)
        .boolean("pinned", pinned)
        .text();
}

// The keys match those readBandSettings looks up, with verticalPosition under "vpos"; "look" has
// no counterpart there.
std::optional<std::string> setBandSettings(const SessionBandSettings& band, bool look) {
    return PluginLine("set_band_settings")
        .integer("band", band.band)
        .boolean("look", look)
        .boolean("expanded", band.expanded)
        .string("label", band.label)
        .number("r", band.r)
        .number("g", band.g)
        .number("b", band.b)
        .number("a", band.a)
        .number("height", band.height)
        .number("vpos", band.verticalPosition)
        .number("gain", band.gain)
        .string("source", band.source)
        .text();
}

std::optional<std::string> setTcSettings(bool on, double x, double y, double size, double bg) {
    return PluginLine("set_tc_settings")
        .boolean("on", on)
        .number("x", x)
        .number("y", y)
        .number("size", size)
        .number("bg", bg)
        .text();
}

std::optional<std::string> reelsChanged(std::span<const SavedReelEntry> reels) {
    std::vector<PluginLine> items;
    items.reserve(reels.size());
    for (const SavedReelEntry& reel : reels) {
        // An entry starts from object(), not from a type name, because it is nested in the "reels"
        // list.
        PluginLine item = PluginLine::object();
        // The chain's result is discarded, so these calls must fill `item` itself before it is
        // moved into the list.
        item.string("path", reel.path)
            .number("startSeconds", reel.startSeconds)
            .number("durationSeconds", reel.durationSeconds);
        items.push_back(std::move(item));
    }
    return PluginLine("reels_changed").objects("reels", items).text();
}

std::string renameInstance(std::string_view track, std::string_view name) {
    return always(PluginLine("rename_instance").string("track", track).string("name", name));
}

std::string learnStarted() { return always(PluginLine("learn_started")); }

std::string offlineError(std::string_view reason) {
    return always(PluginLine("offline_error").string("reason", reason));
}

std::string offlineDone() { return always(PluginLine("offline_done")); }

// The line carries no rate, so the spacing must already be 100 per second: with a start of 10.0,
// sample 250 lies at 12.5 seconds.
std::optional<std::string> storeWaveform(int band, double startSeconds,
                                         std::span<const float> samples) {
    return PluginLine("store_waveform")
        .integer("band", band)
        .number("start", startSeconds)
        .samples("samples", samples)
        .text();
}

}  // namespace qv::pluginlines
