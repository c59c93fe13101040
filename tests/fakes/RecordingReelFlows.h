#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/ui/reels/ReelFlowsPort.h"
#include "engine/base/NumberText.h"

namespace qv::test {

// Reel flows that record each call as one line ("confirmBatchImport", "restoreReelsFromSession
// a.mov@0.0 b.mov@60.0"); `onConfirm` and `onCancel`, when set, run at the call (to play what
// the real flows do to the console's state).
class RecordingReelFlows final : public ui::ReelFlowsPort {
public:
    std::vector<std::string> calls;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;

    void confirmBatchImport() override {
        calls.push_back("confirmBatchImport");
        if (onConfirm) onConfirm();
    }
    void cancelBatchImport() override {
        calls.push_back("cancelBatchImport");
        if (onCancel) onCancel();
    }
    void restoreReelsFromSession(const std::vector<SavedReelEntry>& reels) override {
        std::string line = "restoreReelsFromSession";
        for (const SavedReelEntry& reel : reels)
            line += " " + reel.path + "@" + numberText(reel.startSeconds);
        calls.push_back(line);
    }
    void loadVideo() override { calls.push_back("loadVideo"); }
    void removeReelFlow(const Uuid& id) override { calls.push_back("removeReelFlow " + id.text()); }
    void repositionReelFlow(const Uuid& id) override {
        calls.push_back("repositionReelFlow " + id.text());
    }
    void relinkOfflineReels() override { calls.push_back("relinkOfflineReels"); }
};

}  // namespace qv::test
