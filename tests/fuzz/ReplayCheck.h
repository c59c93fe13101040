#pragma once

// Shared by the plug-in fuzzers: replays the session data held by a SessionState the way a new
// connection gets it, and traps when a replayed line could not reach the application: a line
// beyond the link's line limit, or one that is not well-formed for the application's readers (a
// number that is not finite written as "nan" or "inf", malformed UTF-8, a broken escape). Values
// the application's bounds then refuse are its own decision, line by line.

#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/link/PluginMessage.h"
#include "plugin/core/IPCClient.h"
#include "plugin/core/LinkConversation.h"
#include "plugin/core/SessionState.h"
#include "plugin/core/TransportTracker.h"

namespace quorvelle::fuzz {

class RecordingLink final : public LinkOutbound {
public:
    void updatePosition(double, bool, double, double, int, bool) override {}
    void sendRaw(const std::string& line) override { lines.push_back(line); }
    bool sendCommand(const std::string& line) override {
        lines.push_back(line);
        return true;
    }
    bool isConnected() const override { return true; }
    void setTrackName(const std::string&) override {}

    std::vector<std::string> lines;
};

// A conversation whose message thread runs posted work at once.
struct Conversation {
    explicit Conversation(SessionState& session)
        : tracker(link), conversation(link, tracker, session, hooks(session)) {}

    static LinkConversation::Hooks hooks(SessionState& session) {
        LinkConversation::Hooks h;
        h.postToMessageThread = [](std::function<void()> task) { task(); };
        h.tellHost = [] {};
        h.sessionChanged = [&session] { session.noteChanged(); };
        h.nowNs = [] { return int64_t{1'000'000'000}; };
        return h;
    }

    RecordingLink link;
    TransportTracker tracker;
    LinkConversation conversation;
};

inline void checkReplayedLine(const std::string& line) {
    if (line.size() + 1 > IPCClient::kLineLimitBytes) __builtin_trap();
    if (line.rfind(qv::kCacheLinePrefix, 0) == 0) {
        // Numbers only: the hand parser's own bounds aside, nothing in it may be unreadable.
        if (line.find("nan") != std::string::npos || line.find("inf") != std::string::npos) {
            __builtin_trap();
        }
        return;
    }
    if (!nlohmann::json::accept(line)) __builtin_trap();
    if (line.rfind(R"({"type":"restore_reels")", 0) == 0) {
        const auto message = qv::readPluginMessage(line);
        if (!message || !std::get<qv::RestoreReelsMessage>(*message).reels) __builtin_trap();
    }
}

// Everything the conversation sends to a connection that has just become established.
inline void replayAndCheck(Conversation& c) {
    c.link.lines.clear();
    c.conversation.connectionEstablished();
    c.conversation.timerTick();
    for (const std::string& line : c.link.lines) checkReplayedLine(line);
}

}  // namespace quorvelle::fuzz
