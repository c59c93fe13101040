/*
 * Searches Pro Tools' windows breadth first for the rows of the wanted tracks, and below each such
 * row for the button that holds its input. read() orders the windows and passes a Walk to
 * searchWindow for one after another; the Walk carries the shared results and deadline, so a track
 * found in one window is not looked for in the next. The helpers at the end turn a failed or
 * unexpected answer into an absent or empty one, so an unreadable element is passed over instead
 * of ending the search.
 */
#include "app/learn/TrackInputReader.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "engine/ScrubDiagLog.h"
#include "engine/base/NumberText.h"

namespace qv {
namespace {

constexpr std::string_view kStandardWindowSubrole = "AXStandardWindow";
constexpr std::string_view kMenuRolePrefix = "AXMenu";
constexpr std::string_view kTrackRowRole = "AXGroup";
constexpr std::string_view kTrackRowMark = " Track";
constexpr std::string_view kNameTypeSeparator = " - ";
constexpr std::string_view kPopUpButtonRole = "AXPopUpButton";
constexpr std::string_view kInputSelectorPrefix = "Audio Input Path selector";
constexpr std::string_view kUntitledWindow = "sans titre";

std::optional<ax::RunningApplication> findProTools(ax::Accessibility& ax) {
    // An application without a localized name is passed over; the first match wins.
    for (ax::RunningApplication& application : ax.runningApplications()) {
        if (application.localizedName && *application.localizedName == ax::kProToolsName)
            return std::move(application);
    }
    return std::nullopt;
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Holds references to the arguments and locals of read(), so it must not outlive that call. read()
// fills it by position, so the order of the fields matters.
struct TrackInputReader::Walk {
    ax::Accessibility& ax;
    const HostClock& clock;
    const std::vector<std::string>& wanted;
    std::map<std::string, TrackInput>& found;
    int64_t deadlineNs;

    // Comparing sizes is enough because the keys of found come only from wanted. It relies on the
    // wanted names being distinct, as the map keeps one entry per name.
    bool complete() const { return found.size() >= wanted.size(); }
};

std::map<std::string, TrackInput> TrackInputReader::read(ax::Accessibility& ax,
                                                         const HostClock& clock,
                                                         const std::vector<std::string>& tracks,
                                                         double budgetSeconds) {
    if (tracks.empty() || !ax.isProcessTrusted(ax::TrustPrompt::none)) return {};
    const auto proTools = findProTools(ax);
    if (!proTools) return {};
    // The clock starts before the window list is requested, so listing and counting the windows
    // use up the budget too. A negative budget counts as zero; 1.5 s adds 1,500,000,000 ns.
    const int64_t deadlineNs =
        clock.nowNs() + static_cast<int64_t>(std::llround(std::max(budgetSeconds, 0.0) * 1e9));

    const Result<ax::Value> windowList =
        ax.attributeValue(ax.applicationElement(proTools->pid), ax::kWindowsAttribute);
    if (!windowList) return {};
    const auto* windows = std::get_if<std::vector<ax::Element>>(&windowList.value());
    if (!windows) return {};

    // Standard windows, fewest direct children first (a stable sort: ties keep their order);
    // each window's children are counted once.
    std::vector<std::pair<ax::Element, size_t>> kept;
    for (const ax::Element& window : *windows) {
        // A window whose subrole cannot be read gives nullopt, which equals no text, so it is left
        // out.
        if (attr(ax, window, ax::kSubroleAttribute) == kStandardWindowSubrole)
            kept.emplace_back(window, 0);
    }
    // A window whose children cannot be read counts 0 and is therefore searched among the first.
    for (auto& [window, count] : kept) count = children(ax, window).size();
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

    std::map<std::string, TrackInput> found;
    Walk walk{ax, clock, tracks, found, deadlineNs};
    for (size_t i = 0; i < kept.size(); ++i) {
        const ax::Element& window = kept[i].first;
        const int64_t startNs = clock.nowNs();
        const size_t before = found.size();
        const int visited = searchWindow(walk, window);
        const std::string title =
            attr(ax, window, ax::kTitleAttribute).value_or(std::string(kUntitledWindow));
        ScrubDiagLog::log("AX fenêtre " + std::to_string(i + 1) + "/" +
                          std::to_string(kept.size()) + " « " + title +
                          " » : " + std::to_string(visited) + " noeuds, " +
                          fixedText(double(clock.nowNs() - startNs) / 1e9, 2) + " s, " +
                          std::to_string(found.size() - before) + " piste(s) trouvée(s)");
        if (walk.complete()) break;
        // The element limit starts afresh in each window, but the deadline is common to them all.
        if (clock.nowNs() >= deadlineNs) break;
    }
    // This only logs the shortfall; the tracks that were found are still returned.
    if (found.size() < tracks.size()) {
        ScrubDiagLog::log("AX : budget épuisé ou pistes introuvables (" +
                          std::to_string(found.size()) + "/" + std::to_string(tracks.size()) +
                          ") → le Learn repart sur le chemin universel");
    }
    return found;
}

bool TrackInputReader::canReadProTools(ax::Accessibility& ax) {
    if (!ax.isProcessTrusted(ax::TrustPrompt::none)) return false;
    const auto proTools = findProTools(ax);
    if (!proTools) return true;
    // Only the success of the request counts here, not the type of its value, whereas read() also
    // needs a list of elements.
    return ax.attributeValue(ax.applicationElement(proTools->pid), ax::kWindowsAttribute).ok();
}

int TrackInputReader::searchWindow(Walk& walk, const ax::Element& window) {
    std::deque<ax::Element> queue{window};
    int visited = 0;
    while (!queue.empty() && visited < kMaxElementsPerWindow) {
        // The test also runs at 0 visited, so a deadline already past ends the search before any
        // request for this window. The next tests come at 64, 128 and so on.
        if (visited % kDeadlineTestEvery == 0 && walk.clock.nowNs() >= walk.deadlineNs) break;
        const ax::Element element = queue.front();
        queue.pop_front();
        const auto read = attrs(walk.ax, element, {ax::kRoleAttribute, ax::kTitleAttribute});
        ++visited;
        const auto roleEntry = read.find(std::string(ax::kRoleAttribute));
        const std::string role = roleEntry != read.end() ? roleEntry->second : std::string();
        // Skipping before the children are queued prunes the whole menu subtree. An element with
        // an unreadable role has an empty one here, so its children are still searched.
        if (role.starts_with(kMenuRolePrefix)) continue;

        const auto titleEntry = read.find(std::string(ax::kTitleAttribute));
        if (role == kTrackRowRole && titleEntry != read.end() &&
            titleEntry->second.find(kTrackRowMark) != std::string::npos) {
            // A track row: never entered beyond the search for its selector.
            const std::string& title = titleEntry->second;
            const std::string* name = nullptr;
            for (const std::string& candidate : walk.wanted) {
                if (walk.found.count(candidate)) continue;
                // The separator must follow the name at once, so "Kick" takes "Kick - Audio Track"
                // but not "Kick 2 - Audio Track".
                if (title.size() >= candidate.size() + kNameTypeSeparator.size() &&
                    title.starts_with(candidate) &&
                    std::string_view(title).substr(candidate.size(), kNameTypeSeparator.size()) ==
                        kNameTypeSeparator) {
                    name = &candidate;
                    break;
                }
            }
            // Leaving without queueing the children is what keeps the search out of rows nobody
            // asked for.
            if (!name) continue;
            // For "Kick - Audio Track" the type starts at byte 4 + 3 = 7, giving "Audio Track".
            const std::string type = trimmedSpacesAndTabs(
                std::string_view(title).substr(name->size() + kNameTypeSeparator.size()));
            const auto input = inputSelectorValue(walk, element);
            // The name stays unfound, so another row with the same name, here or in a later
            // window, can still supply the input.
            if (!input) continue;
            walk.found[*name] = TrackInput{*input, type};
            // Stops at once, without reading the elements still queued.
            if (walk.complete()) break;
            continue;
        }
        for (const ax::Element& child : children(walk.ax, element)) queue.push_back(child);
    }
    return visited;
}

std::optional<std::string> TrackInputReader::inputSelectorValue(Walk& walk,
                                                                const ax::Element& row) {
    // The queue starts with the row's children, as the row itself has already been read. This
    // search is bounded by kMaxElementsPerRow alone; the deadline is tested again only back in
    // searchWindow.
    std::deque<ax::Element> queue;
    for (const ax::Element& child : children(walk.ax, row)) queue.push_back(child);
    int taken = 0;
    while (!queue.empty() && taken < kMaxElementsPerRow) {
        const ax::Element element = queue.front();
        queue.pop_front();
        ++taken;
        const std::string role = attr(walk.ax, element, ax::kRoleAttribute).value_or("");
        if (role.starts_with(kMenuRolePrefix)) continue;
        if (role == kPopUpButtonRole) {
            const auto description = attr(walk.ax, element, ax::kDescriptionAttribute);
            // The first selector found decides: if its value is not text the answer is nullopt,
            // and no further button is tried. A pop-up button with another description is searched
            // like any other element.
            if (description && description->starts_with(kInputSelectorPrefix))
                return attr(walk.ax, element, ax::kValueAttribute);
        }
        for (const ax::Element& child : children(walk.ax, element)) queue.push_back(child);
    }
    return std::nullopt;
}

std::map<std::string, std::string> TrackInputReader::attrs(
    ax::Accessibility& ax, const ax::Element& element, const std::vector<std::string_view>& names) {
    const auto values = ax.attributeValues(element, names);
    // Answers are paired with names by position, so a list of another length is dropped whole.
    if (!values || values.value().size() != names.size()) return {};
    std::map<std::string, std::string> texts;
    for (size_t i = 0; i < names.size(); ++i) {
        const Result<ax::Value>& value = values.value()[i];
        // One failed attribute leaves only its own entry out; a title can still be returned
        // without a role.
        if (!value) continue;
        if (const auto* text = std::get_if<std::string>(&value.value()))
            texts.emplace(std::string(names[i]), *text);
    }
    return texts;
}

std::optional<std::string> TrackInputReader::attr(ax::Accessibility& ax, const ax::Element& element,
                                                  std::string_view name) {
    const Result<ax::Value> value = ax.attributeValue(element, name);
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&value.value())) return *text;
    return std::nullopt;
}

std::vector<ax::Element> TrackInputReader::children(ax::Accessibility& ax,
                                                    const ax::Element& element) {
    const Result<ax::Value> value = ax.attributeValue(element, ax::kChildrenAttribute);
    // A failed request looks the same as an element without children, so the search goes on with
    // the rest of its queue.
    if (!value) return {};
    if (const auto* list = std::get_if<std::vector<ax::Element>>(&value.value())) return *list;
    return {};
}

}  // namespace qv
