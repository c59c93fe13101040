#pragma once

// The console as the reel flows see it: the timecode convention its read-outs follow, the reel
// card that has the focus and the cards folded open, the batch-import rows and whether their
// sheet is up, and the questions the flows put to the user, each answered through one of the
// console's sheets. The console's shared state implements it; the flows know nothing else of the
// console.
//
// A flow may outlive the console: it holds `presence()` and stops at its next resumption once
// that has expired. A question still waiting when the console goes is answered with its neutral
// answer (no timecode, OK), so no flow waits forever.
// Thread: main.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/ui/reels/BatchImportRow.h"
#include "app/ui/sheets/ReelAlertRequest.h"
#include "engine/Uuid.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace qv::ui {

class ReelFlowsConsole {
public:
    ReelFlowsConsole() = default;
    virtual ~ReelFlowsConsole() = default;
    ReelFlowsConsole(const ReelFlowsConsole&) = delete;
    ReelFlowsConsole& operator=(const ReelFlowsConsole&) = delete;

    // ---- The timecode convention of the console's read-outs ----
    virtual int tcQuanta() const = 0;
    virtual void setTcQuanta(int value) = 0;
    virtual bool tcDropFrame() const = 0;
    virtual void setTcDropFrame(bool value) = 0;
    virtual bool tcPullDown() const = 0;
    virtual void setTcPullDown(bool value) = 0;

    // ---- The reel cards ----
    virtual const std::optional<Uuid>& focusedReelId() const = 0;
    virtual void setFocusedReelId(const std::optional<Uuid>& value) = 0;
    virtual const std::set<Uuid>& expandedReelIds() const = 0;
    virtual void setExpandedReelIds(const std::set<Uuid>& value) = 0;

    // ---- The batch import ----
    virtual bool showBatchImport() const = 0;
    virtual void setShowBatchImport(bool value) = 0;
    virtual const std::vector<BatchImportRow>& batchImportRows() const = 0;
    virtual void setBatchImportRows(std::vector<BatchImportRow> rows) = 0;

    // ---- The questions ----
    // Each waits its turn behind the questions of its kind asked before, and resumes the caller
    // in a main-thread task after the sheet's handler has returned.
    // The confirmed text, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> promptStartTimecode(QString defaultValue,
                                                                    int64_t quanta) = 0;
    // Returns once the user has answered the alert.
    virtual QCoro::Task<void> showReelAlert(QString title, QString message, QString okLabel) = 0;
    // The exclusion list, with an empty message and "OK"; returns once answered.
    virtual QCoro::Task<void> showReelExclusions(QString title, std::vector<ReelExclusion> items,
                                                 std::optional<QString> footer) = 0;

    // Expires when the console goes.
    std::weak_ptr<const void> presence() const { return presence_; }

private:
    std::shared_ptr<const int> presence_ = std::make_shared<const int>(0);
};

}  // namespace qv::ui
