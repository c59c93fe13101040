#pragma once

#include "engine/FrameDecoding.h"
#include "engine/MediaTime.h"
#include "engine/base/Result.h"
#include "engine/media/FormatDescription.h"
#include "engine/media/SampleCursor.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::media {

// The movie's first video track: its loaded properties and the cursors over its samples.
// Thread: any (immutable).
class Track {
public:
    float nominalFrameRate() const { return nominalFrameRate_; }
    Size naturalSize() const { return naturalSize_; }
    const std::vector<FormatDescription>& formatDescriptions() const { return formats_; }

    // A cursor at the sample shown at `presentationTime` (the last sample for a time past the
    // end, the first for a time before the start); nothing for a time that is not a number or a
    // track without samples.
    std::optional<SampleCursor> makeSampleCursor(MediaTime presentationTime) const;

private:
    friend class Asset;
    float nominalFrameRate_ = 0;
    Size naturalSize_;
    std::vector<FormatDescription> formats_;
    std::shared_ptr<const SampleIndex> index_;
};

// A movie opened the way the platform framework opens one: only QuickTime and MPEG-4 files
// (mov, mp4, m4v) whose first video track is H.264, HEVC, ProRes, DNxHD/DNxHR or Motion JPEG;
// anything else is refused here. Only absolute paths of local regular files are opened.
// Every property is read once at opening (the container's header holds them all).
// Thread: any (immutable after open()).
class Asset {
public:
    // `cancelled`, when given, abandons the opening's reads once it is true.
    static Result<std::shared_ptr<const Asset>> open(const std::string& path,
                                                     const std::atomic<bool>* cancelled = nullptr);

    const std::string& path() const { return path_; }
    // The movie's duration as its header gives it.
    MediaTime duration() const { return duration_; }
    // The first video track; nothing for a movie without one.
    const std::optional<Track>& firstVideoTrack() const { return track_; }

private:
    std::string path_;
    MediaTime duration_ = MediaTime::zero();
    std::optional<Track> track_;
};

}  // namespace qv::media
