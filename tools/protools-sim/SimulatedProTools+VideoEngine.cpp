// The video engine's process: its picture windows in the accessibility tree and in the window
// server's list (which may place them apart), moved by writes of their position, and the faults
// a set-up meets when it moves them out of the way.

#include <algorithm>

#include "tools/protools-sim/SimulatedProTools.h"

namespace qv::sim {

// Builds one picture window: a window element, a picture child with the same frame, and a record
// in videoWindows_ that both published lists are rebuilt from. The first call also launches the
// process and installs its write handler; later calls reuse both.
ax::Element SimulatedProTools::addVideoWindow(const VideoWindowSpec& spec) {
    ax::SimulatedAccessibility& ax = desktop_.accessibility;
    if (!videoEngineLaunched_) {
        videoEngineLaunched_ = true;
        ax.launch(std::string(kVideoEngineBundleIdentifier), kVideoEnginePid);
        ax.setWriteHandler(kVideoEnginePid, [this](const ax::Element&, const std::string&,
                                                   const ax::Value&) {
            // A window that moved moves in the window server's list too.
            publishWindowList();
        });
    }
    const ax::Element window = ax.addElement(kVideoEnginePid);
    ax.setAttribute(window, std::string(ax::kRoleAttribute), std::string(kWindowRole));
    ax.setAttribute(window, std::string(ax::kPositionAttribute), spec.frame.origin);
    ax.setAttribute(window, std::string(ax::kSizeAttribute), spec.frame.size);
    // The picture fills the window; a hit test finds it, and it names its window.
    const ax::Element picture = ax.addElement(kVideoEnginePid);
    ax.setAttribute(picture, std::string(ax::kRoleAttribute), std::string("AXGroup"));
    ax.setAttribute(picture, std::string(ax::kPositionAttribute), spec.frame.origin);
    ax.setAttribute(picture, std::string(ax::kSizeAttribute), spec.frame.size);
    // This link leads from the picture, which a hit test returns, back to the window whose
    // position is to be written.
    ax.setAttribute(picture, std::string(kWindowAttribute), window);
    ax.setAttribute(window, std::string(ax::kChildrenAttribute), std::vector<ax::Element>{picture});

    // The record must be in place before the two lists below are built, since both walk
    // videoWindows_; added later, the new window would be left out of them.
    videoWindows_.push_back(VideoWindow{window, spec});
    std::vector<ax::Element> listed;
    for (const VideoWindow& video : videoWindows_) listed.push_back(video.window);
    ax.setAttribute(ax::Element{kVideoEnginePid, 0}, std::string(ax::kWindowsAttribute), listed);
    publishWindowList();
    return window;
}

// Answers null for an element that is not a video window, the picture child included. The pointer
// goes into videoWindows_, so it holds only until the next addVideoWindow() may reallocate the
// vector.
SimulatedProTools::VideoWindow* SimulatedProTools::videoWindow(const ax::Element& window) {
    auto found = std::find_if(videoWindows_.begin(), videoWindows_.end(),
                              [&](const VideoWindow& video) { return video.window == window; });
    return found == videoWindows_.end() ? nullptr : &*found;
}

const SimulatedProTools::VideoWindow* SimulatedProTools::videoWindow(
    const ax::Element& window) const {
    return const_cast<SimulatedProTools*>(this)->videoWindow(window);
}

// Faults are set per window, and an unknown window is ignored.
void SimulatedProTools::setVideoFault(const ax::Element& window, VideoFault fault) {
    VideoWindow* video = videoWindow(window);
    if (!video) return;
    switch (fault) {
        case VideoFault::moveRefused:
            desktop_.accessibility.setWriteError(window, std::string(ax::kPositionAttribute),
                                                 ax::ReadError::cannotComplete);
            return;
        case VideoFault::putBackRefused:
            video->putBackRefused = true;
            // A process has one write handler, so this one replaces the handler set at launch and
            // must publish the window list itself. It serves every video window, which is why the
            // fault is a flag on the window's record.
            desktop_.accessibility.setWriteHandler(
                kVideoEnginePid, [this](const ax::Element& element, const std::string& attribute,
                                        const ax::Value&) {
                    VideoWindow* moved = videoWindow(element);
                    // The write being reported has already gone through; the error set here meets
                    // the next one. Writes of other attributes do not use up the one move allowed.
                    if (moved && moved->putBackRefused && attribute == ax::kPositionAttribute) {
                        desktop_.accessibility.setWriteError(
                            element, std::string(ax::kPositionAttribute),
                            ax::ReadError::cannotComplete);
                    }
                    publishWindowList();
                });
            return;
        case VideoFault::coveredAtCentre: {
            // A small Pro Tools window floats over the middle of the picture.
            const ax::Point centre = video->spec.frame.center();
            // With a centre of (500, 400) the cover starts at (450, 380) and reaches (550, 420).
            // The centre comes from the frame the window was built with, not from where it has
            // been moved since.
            const ax::Element cover =
                addWindow({std::string("Transport"),
                           ax::Rect{{centre.x - 50, centre.y - 20}, {100, 40}}, false});
            addControl(cover, {"AXGroup", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               ax::Rect{{centre.x - 50, centre.y - 20}, {100, 40}}});
            return;
        }
    }
}

// Extra entries are kept in their own vector because each publish replaces the whole list; entries
// put straight into the window server's list would be lost at the next move.
void SimulatedProTools::addWindowListEntry(ax::WindowDescription entry) {
    extraListEntries_.push_back(std::move(entry));
    publishWindowList();
}

// Reads the position back from the accessibility tree, so it reflects moves made by the client. A
// failed read, or a value that is not a point, gives an empty result.
std::optional<ax::Point> SimulatedProTools::videoWindowPosition(const ax::Element& window) const {
    Result<ax::Value> value = desktop_.accessibility.attributeValue(window, ax::kPositionAttribute);
    const ax::Point* point = value ? std::get_if<ax::Point>(&value.value()) : nullptr;
    return point ? std::optional(*point) : std::nullopt;
}

void SimulatedProTools::publishWindowList() {
    std::vector<ax::WindowDescription> list;
    for (const VideoWindow& video : videoWindows_) {
        // An origin of (100, 50) with a server offset of (5, -3) is listed at (105, 47). If the
        // position cannot be read, the frame the window was built with stands in. The size always
        // comes from that frame.
        const ax::Point origin = videoWindowPosition(video.window).value_or(video.spec.frame.origin);
        list.push_back(ax::WindowDescription{kVideoEnginePid, std::string(kVideoEngineOwnerName),
                                             origin.x + video.spec.serverOffset.x,
                                             origin.y + video.spec.serverOffset.y,
                                             video.spec.frame.size.width,
                                             video.spec.frame.size.height});
    }
    list.insert(list.end(), extraListEntries_.begin(), extraListEntries_.end());
    desktop_.windows.setWindows(std::move(list));
}

}  // namespace qv::sim
