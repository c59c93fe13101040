#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv::media {

// What a decompression session needs to decode a track's samples (opaque outside the layer).
struct CodecConfig;

// A video track's format description: its media subtype (the sample entry's four-character
// code, most significant byte first) and the colour extensions it declares, in the platform's
// names (engine/VideoInfo.h: TransferFunction, ColorPrimaries).
// Thread: any (a value; the codec configuration is immutable).
struct FormatDescription {
    uint32_t mediaSubType = 0;
    std::optional<std::string> transferFunction;
    std::optional<std::string> colorPrimaries;
    std::optional<bool> fullRangeVideo;
    std::shared_ptr<const CodecConfig> codecConfig;
};

}  // namespace qv::media
