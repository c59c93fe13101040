#pragma once

// Reads, from Pro Tools' own windows through the accessibility layer, what each wanted track's
// row shows: its audio input and its track type. The walk is bounded (elements per window,
// elements per row, a deadline tested every 64 elements) and pruned (menus and track rows are
// never entered); a read that runs out of budget answers what it found. The learn plan decides
// what a partial answer means.
//
// Thread: any; blocks the calling thread on accessibility requests (the learn calls read() from
// a thread of its own). No state: concurrent calls are independent. Its only other output is
// diagnostic lines in ScrubDiagLog.

#include <map>
#include <string>
#include <vector>

#include "app/learn/TrackInput.h"
#include "engine/base/HostClock.h"
#include "platform/accessibility/Accessibility.h"

namespace qv {

struct TrackInputReader {
    static constexpr int kMaxElementsPerWindow = 60000;
    static constexpr int kDeadlineTestEvery = 64;
    static constexpr int kMaxElementsPerRow = 4000;

    // The inputs of the wanted tracks found before the deadline (now + budgetSeconds on `clock`);
    // empty without trust (no request made then), without names, without Pro Tools or its
    // window list.
    static std::map<std::string, TrackInput> read(ax::Accessibility& ax, const HostClock& clock,
                                                  const std::vector<std::string>& tracks,
                                                  double budgetSeconds);
    // Whether reading Pro Tools works now: trusted, and Pro Tools' window list answers (or Pro
    // Tools is not running). At most one request to Pro Tools.
    static bool canReadProTools(ax::Accessibility& ax);

private:
    struct Walk;
    static int searchWindow(Walk& walk, const ax::Element& window);
    static std::optional<std::string> inputSelectorValue(Walk& walk, const ax::Element& row);
    static std::map<std::string, std::string> attrs(ax::Accessibility& ax,
                                                    const ax::Element& element,
                                                    const std::vector<std::string_view>& names);
    static std::optional<std::string> attr(ax::Accessibility& ax, const ax::Element& element,
                                           std::string_view name);
    static std::vector<ax::Element> children(ax::Accessibility& ax, const ax::Element& element);
};

}  // namespace qv
