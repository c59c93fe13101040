#pragma once

// What the console's sheets, reactions and source cards ask of the reel flows: the batch
// import's two actions, the restoring of the reels that a Pro Tools session offers, the open
// panel of the load buttons, removing and moving a reel, and the relink of offline reels. The
// reel flows implement it; tests give a recording one.
// Thread: main.

#include <vector>

#include "app/link/SessionRecords.h"
#include "engine/Uuid.h"

namespace qv::ui {

class ReelFlowsPort {
public:
    virtual ~ReelFlowsPort() = default;

    // The batch sheet's Import: every row that can be placed becomes a reel; the list keeps the
    // refused rows, and the sheet closes when none was refused.
    virtual void confirmBatchImport() = 0;
    // The batch sheet's Cancel: stops the rows' decoding, empties the list, closes the sheet.
    virtual void cancelBatchImport() = 0;
    // Reopens the reels a session offered.
    virtual void restoreReelsFromSession(const std::vector<SavedReelEntry>& reels) = 0;
    // The open panel of "Load video(s)…" and "Add reel…"; the chosen files go to the import.
    virtual void loadVideo() = 0;
    virtual void removeReelFlow(const Uuid& id) = 0;
    virtual void repositionReelFlow(const Uuid& id) = 0;
    virtual void relinkOfflineReels() = 0;
};

}  // namespace qv::ui
