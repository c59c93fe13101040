#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/base/HostClock.h"
#include "platform/accessibility/SimulatedAccessibility.h"
#include "platform/accessibility/SyntheticInput.h"

namespace qv::ax {

// Synthetic input on the simulated desktop: every event goes to the application that
// SimulatedAccessibility has in front (none when no application is), whose registered handler,
// if any, receives it; every event is recorded with its receiver and the clock's time. Mouse
// events move the pointer.
// Thread: any (one lock inside, never held while a handler runs).
class SimulatedSyntheticInput final : public SyntheticInput {
public:
    struct PostedEvent {
        InputEvent event;
        std::optional<pid_t> receiver;
        int64_t timeNs = 0;
        bool operator==(const PostedEvent&) const = default;
    };
    using Handler = std::function<void(const InputEvent&)>;

    // The pointer starts at `pointer`; nothing: its place cannot be read.
    SimulatedSyntheticInput(SimulatedAccessibility& desktop, const HostClock& clock,
                            std::optional<Point> pointer = Point{});

    // Whether events can be made on the HID system state's source (true by default).
    void setHidSourceAvailable(bool available);
    void setPointerLocation(std::optional<Point> pointer);
    // Receives the events posted while the application is in front.
    void setHandler(pid_t pid, Handler handler);

    std::vector<PostedEvent> events() const;
    void clearEvents();

    EventSource eventSource() override;
    std::optional<Point> pointerLocation() override;
    void post(const InputEvent& event) override;

private:
    SimulatedAccessibility& desktop_;
    const HostClock& clock_;
    mutable std::mutex mutex_;
    // guarded by mutex_
    bool hidSourceAvailable_ = true;
    std::optional<Point> pointer_;
    std::map<pid_t, Handler> handlers_;
    std::vector<PostedEvent> events_;
};

}  // namespace qv::ax
