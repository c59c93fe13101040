#pragma once

// What the plug-in's message handling needs of its link: the three routes, the link state and
// the track name. IPCClient implements it; tests record the lines.
// Thread: any, unless the implementation says otherwise.

#include <string>

#include "plugin/core/TransportTracker.h"

namespace quorvelle {

class LinkOutbound : public PositionSink {
public:
    // To every established connection.
    virtual void sendRaw(const std::string& line) = 0;
    // To the first established connection in target order; false when none is.
    virtual bool sendCommand(const std::string& line) = 0;
    virtual bool isConnected() const = 0;
    // Announced in "hello" on every established connection when it changes.
    virtual void setTrackName(const std::string& name) = 0;
};

}  // namespace quorvelle
