/*
 * Keeps one session's data beside the bytes it was loaded from and decides which of the two the
 * host gets back. While raw bytes are held, save() returns them unchanged; otherwise it serializes
 * the current data. load() sets the raw bytes, and noteChanged(), clearRawState() and
 * changeDroppingRaw() can drop them, so an edit made through withData() reaches a save only once
 * one of these has done so.
 */
#include "plugin/core/SessionState.h"

#include <utility>

namespace quorvelle {

std::vector<uint8_t> SessionState::save() const {
    std::lock_guard lock(dataMutex_);
    if (!rawState_.empty()) return rawState_;
    return statechunk::write(data_);
}

SessionState::LoadOutcome SessionState::load(const void* bytes, size_t size) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    LoadOutcome outcome;
    outcome.header = statechunk::checkHeader(data, size);
    if (outcome.header == statechunk::Header::empty) return outcome;
    // The live data stays as it was. Only the bytes are kept, with a flag that makes noteChanged()
    // leave a newer version's chunk in place.
    if (outcome.header != statechunk::Header::readable) {
        std::lock_guard lock(dataMutex_);
        rawState_.assign(data, data + size);
        rawIsNewer_ = outcome.header == statechunk::Header::newerVersion;
        return outcome;
    }
    {
        std::lock_guard lock(dataMutex_);
        rawState_.clear();
        rawIsNewer_ = false;
    }
    // Parsing runs outside the lock, so a large chunk does not hold up other callers; the result
    // is then committed in one locked step.
    statechunk::BodyRead body = statechunk::readBody(data, size);
    SessionData& read = body.data;
    outcome.notes = std::move(body.notes);

    std::lock_guard lock(dataMutex_);
    // What is past the limits is not loaded but not lost either: the chunk is saved as it came
    // until the session data changes (which the log then says).
    if (body.pastLimits) rawState_.assign(data, data + size);
    // These fields take the chunk's values even when they are defaults, so a chunk without a view
    // clears the one held. Segments and reels are replaced only by a list that is not empty.
    data_.bands = std::move(read.bands);
    data_.hasView = read.hasView;
    data_.viewX = read.viewX;
    data_.viewY = read.viewY;
    data_.viewW = read.viewW;
    data_.viewH = read.viewH;
    data_.viewPinned = read.viewPinned;
    data_.hasLiteSettings = read.hasLiteSettings;
    data_.liteSettings = read.liteSettings;
    data_.hasTimecodeBox = read.hasTimecodeBox;
    data_.tcOn = read.tcOn;
    data_.tcX = read.tcX;
    data_.tcY = read.tcY;
    data_.tcSize = read.tcSize;
    data_.tcBg = read.tcBg;
    // A chunk saved before the instance had a name leaves the one it has.
    if (!read.instanceName.empty()) data_.instanceName = std::move(read.instanceName);
    if (!read.segments.empty()) {
        data_.segments = std::move(read.segments);
        outcome.segmentsReplaced = true;
    }
    if (!read.savedReels.empty()) {
        data_.savedReels = std::move(read.savedReels);
        outcome.reelsReplaced = true;
    }
    outcome.bandsKept = !data_.bands.empty();
    outcome.viewHeld = data_.hasView;
    outcome.liteHeld = data_.hasLiteSettings;
    outcome.timecodeHeld = data_.hasTimecodeBox;
    return outcome;
}

bool SessionState::noteChanged() {
    std::lock_guard lock(dataMutex_);
    if (rawState_.empty() || rawIsNewer_) return false;
    rawState_.clear();
    return true;
}

void SessionState::clearRawState() {
    std::lock_guard lock(dataMutex_);
    rawState_.clear();
    rawIsNewer_ = false;
}

bool SessionState::holdsRawState() const {
    std::lock_guard lock(dataMutex_);
    return !rawState_.empty();
}

}  // namespace quorvelle
