/*
 * Opens a local QuickTime or MPEG-4 movie and reduces it to an immutable asset: duration, first
 * video track, format description and a sample index. Everything needed later is copied out of the
 * FFmpeg container, which is open only while Asset::open runs. Track::makeSampleCursor then finds
 * a sample by time in the copied index, and the cursor steps on from there. openCodec builds a
 * decoder from the copied codec parameters, without the container.
 */
#include "engine/media/Asset.h"

#include "engine/FFmpegDecoderRules.h"
#include "engine/VideoInfo.h"
#include "engine/ffmpeg/LocalMovieInput.h"
#include "engine/ffmpeg/PictureBuffers.h"
#include "engine/media/CodecConfig.h"
#include "engine/media/MediaError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace qv::media {

namespace {

// The QuickTime/MPEG-4 demuxer of FFmpeg; its name lists the family's extensions.
constexpr std::string_view kQuickTimeDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";

// The codecs Asset::open accepts. This is checked by ID only; whether the linked FFmpeg has a
// decoder for it shows in openCodec.
bool isSupportedCodec(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_H264:
        case AV_CODEC_ID_HEVC:
        case AV_CODEC_ID_PRORES:
        case AV_CODEC_ID_DNXHD:
        case AV_CODEC_ID_MJPEG:
            return true;
        default:
            return false;
    }
}

Error mediaError(MediaErrorCode code, const std::string& path, std::string_view reason) {
    return Error{static_cast<int>(code), std::string(reason) + ": " + path};
}

// The declared colour description in the platform's names; nothing for what it has no name for.
std::optional<std::string> transferName(AVColorTransferCharacteristic transfer) {
    // The 10-bit and 12-bit BT.2020 curves share one name. An unspecified or unlisted value gives
    // nothing instead of a default, so callers can tell it from a declared BT.709.
    switch (transfer) {
        case AVCOL_TRC_BT709:
            return std::string(TransferFunction::kItuR709_2);
        case AVCOL_TRC_SMPTE2084:
            return std::string(TransferFunction::kSmpteSt2084Pq);
        case AVCOL_TRC_ARIB_STD_B67:
            return std::string(TransferFunction::kItuR2100Hlg);
        case AVCOL_TRC_SMPTE428:
            return std::string(TransferFunction::kSmpteSt428_1);
        case AVCOL_TRC_LINEAR:
            return std::string(TransferFunction::kLinear);
        case AVCOL_TRC_IEC61966_2_1:
            return std::string(TransferFunction::kSrgb);
        case AVCOL_TRC_BT2020_10:
        case AVCOL_TRC_BT2020_12:
            return std::string(TransferFunction::kItuR2020);
        case AVCOL_TRC_SMPTE240M:
            return std::string("SMPTE_240M_1995");
        default:
            return std::nullopt;
    }
}

std::optional<std::string> primariesName(AVColorPrimaries primaries) {
    switch (primaries) {
        case AVCOL_PRI_BT709:
            return std::string(ColorPrimaries::kItuR709_2);
        case AVCOL_PRI_BT2020:
            return std::string(ColorPrimaries::kItuR2020);
        case AVCOL_PRI_SMPTE432:
            return std::string(ColorPrimaries::kP3D65);
        case AVCOL_PRI_SMPTE431:
            return std::string(ColorPrimaries::kDciP3);
        // BT.470 BG and EBU 3213 are both reported under the EBU name.
        case AVCOL_PRI_BT470BG:
        case AVCOL_PRI_EBU3213:
            return std::string(ColorPrimaries::kEbu3213);
        case AVCOL_PRI_SMPTE170M:
            return std::string(ColorPrimaries::kSmpteC);
        default:
            return std::nullopt;
    }
}

// An unspecified range stays empty and is not taken for video range; the choice is left to the
// reader of the format.
std::optional<bool> fullRange(AVColorRange range) {
    if (range == AVCOL_RANGE_JPEG) return true;
    if (range == AVCOL_RANGE_MPEG) return false;
    return std::nullopt;
}

// The sample entry's code, most significant byte first (the container stores it the other way).
uint32_t mediaSubType(uint32_t codecTag) {
    // Reverses the four bytes. For "avc1" FFmpeg's tag is 0x31637661, and the terms give
    // 0x61000000, 0x760000, 0x6300 and 0x31, together 0x61766331.
    return ((codecTag & 0xFF) << 24) | ((codecTag & 0xFF00) << 8) | ((codecTag >> 8) & 0xFF00) |
           (codecTag >> 24);
}

// Copies the demuxer's index entries in their order, with times measured against the start
// timestamp in config. The entries FFmpeg returns belong to the stream and go with it.
std::shared_ptr<const SampleIndex> copyIndex(AVStream* stream, const CodecConfig& config) {
    auto index = std::make_shared<SampleIndex>();
    const int count = avformat_index_get_entries_count(stream);
    // A negative count would turn into a huge size_t, hence the lower bound of 0.
    index->entries.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // Samples that an edit list cuts away are never shown.
        if (entry == nullptr || (entry->flags & AVINDEX_DISCARD_FRAME) != 0) continue;
        index->entries.push_back(
            SampleEntry{entry->pos, entry->size,
                        FFmpegDecoderRules::relativeTime(entry->timestamp, config.startTimestamp,
                                                         config.timeBase.num, config.timeBase.den),
                        (entry->flags & AVINDEX_KEYFRAME) != 0});
    }
    return index;
}

}  // namespace

// Binary search, so the entries have to be in ascending time order. NaN is refused first because
// it compares false with everything and would break the search.
std::optional<SampleCursor> Track::makeSampleCursor(MediaTime presentationTime) const {
    if (!index_ || index_->entries.empty() || std::isnan(presentationTime.seconds())) {
        return std::nullopt;
    }
    const auto& entries = index_->entries;
    // The last sample that starts at or before the time.
    auto after = std::upper_bound(
        entries.begin(), entries.end(), presentationTime,
        [](const MediaTime& time, const SampleEntry& entry) { return time < entry.time; });
    // With samples at 0, 1 and 2 s, a time of 1.5 s makes upper_bound point at entry 2, so the
    // position is 1. A time before the first sample gives the first, a time past the end the last,
    // and among equal times the last one is taken.
    const size_t position =
        after == entries.begin() ? 0 : static_cast<size_t>(after - entries.begin()) - 1;
    return SampleCursor(index_, position);
}

// Moves forward only and returns the steps really taken. At position 97 of 100 samples a step of 5
// moves 2, to 99, and returns 2; a result below count tells the caller that the end was reached.
int64_t SampleCursor::stepInDecodeOrder(int64_t count) {
    if (count <= 0) return 0;
    // Relies on a non-empty index, since size() - 1 would wrap around at zero. makeSampleCursor
    // gives no cursor for an empty one.
    const size_t last = index_->entries.size() - 1;
    const size_t moved = std::min(static_cast<size_t>(count), last - position_);
    position_ += moved;
    return static_cast<int64_t>(moved);
}

Result<std::shared_ptr<const Asset>> Asset::open(const std::string& path,
                                                 const std::atomic<bool>* cancelled) {
    const AVIOInterruptCB interrupt = ffmpeg::cancelInterrupt(cancelled);
    auto opened = ffmpeg::openLocalMovie(path, cancelled ? &interrupt : nullptr);
    // Every failure to open is reported as openFailed, with the opener's own message ahead of the
    // path.
    if (!opened) return mediaError(MediaErrorCode::openFailed, path, opened.error().message);
    AVFormatContext* container = opened.value().get();
    if (container->iformat == nullptr || container->iformat->name != kQuickTimeDemuxer) {
        return mediaError(MediaErrorCode::unsupportedContainer, path,
                          "not a QuickTime or MPEG-4 movie");
    }

    auto asset = std::make_shared<Asset>();
    asset->path_ = path;
    // The container's duration counts in AV_TIME_BASE units, microseconds. It remains the result
    // only for a movie without a video track; otherwise it is replaced below.
    if (container->duration > 0) asset->duration_ = MediaTime(container->duration, AV_TIME_BASE);

    AVStream* stream = nullptr;
    for (unsigned i = 0; i < container->nb_streams && stream == nullptr; ++i) {
        AVStream* candidate = container->streams[i];
        // Cover art appears as a video stream with this disposition and must not be mistaken for
        // the movie's picture.
        const bool isPicture = (candidate->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !isPicture) stream = candidate;
    }
    // A movie without video opens successfully, as an asset with no track set. An unsupported
    // codec in the first video stream is an error, even if a later stream could be decoded.
    if (stream == nullptr) return std::shared_ptr<const Asset>(std::move(asset));

    const AVCodecParameters* parameters = stream->codecpar;
    if (!isSupportedCodec(parameters->codec_id)) {
        return mediaError(MediaErrorCode::unsupportedCodec, path,
                          std::string("video codec ") + avcodec_get_name(parameters->codec_id) +
                              " not supported");
    }

    auto config = std::make_shared<CodecConfig>();
    config->parameters.reset(avcodec_parameters_alloc());
    // A deep copy, extradata included, because the stream's parameters are freed with the
    // container.
    if (!config->parameters || avcodec_parameters_copy(config->parameters.get(), parameters) < 0) {
        return mediaError(MediaErrorCode::openFailed, path, "out of memory");
    }
    config->timeBase = stream->time_base;
    // AV_NOPTS_VALUE is the smallest int64_t, so using it as a start would wreck the relative
    // times.
    config->startTimestamp = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    // The video track's duration by the fallback decoder's rule, so that both decoders give one
    // movie the same length: the container's own can disagree with the track's by a factor (a
    // track time scale of 0, which the demuxer replaces, for one).
    if (stream->duration >= 1 && stream->time_base.num == 1 && stream->time_base.den >= 1) {
        // With a time base of 1/n the duration is an exact fraction: 90000 ticks at 1/30000 are 3
        // s, with no rounding through floating point. An unknown duration is negative and takes
        // the other branch.
        asset->duration_ = MediaTime(stream->duration, stream->time_base.den);
    } else {
        asset->duration_ = MediaTime::fromSeconds(
            FFmpegDecoderRules::durationSeconds(stream->duration, stream->time_base.num,
                                                stream->time_base.den, container->duration),
            AV_TIME_BASE);
    }

    Track track;
    track.nominalFrameRate_ =
        FFmpegDecoderRules::frameRate(stream->avg_frame_rate.num, stream->avg_frame_rate.den,
                                      stream->r_frame_rate.num, stream->r_frame_rate.den);
    // The size as the codec parameters state it; no rotation or pixel aspect ratio is applied
    // here.
    track.naturalSize_ =
        Size{static_cast<double>(parameters->width), static_cast<double>(parameters->height)};
    // Has to run before config is moved into the format below, as it reads the time base and start
    // timestamp from it.
    track.index_ = copyIndex(stream, *config);
    FormatDescription format;
    format.mediaSubType = mediaSubType(parameters->codec_tag);
    format.transferFunction = transferName(parameters->color_trc);
    format.colorPrimaries = primariesName(parameters->color_primaries);
    format.fullRangeVideo = fullRange(parameters->color_range);
    format.codecConfig = std::move(config);
    track.formats_.push_back(std::move(format));
    asset->track_ = std::move(track);
    return std::shared_ptr<const Asset>(std::move(asset));
}

// Creates and opens a decoder for a track's parameters. Errors carry FFmpeg's codes, unlike those
// of Asset::open, which are MediaErrorCode values. The context has an owner from its allocation
// on, so each early return frees it.
Result<ffmpeg::CodecContextPtr> openCodec(const CodecConfig& config) {
    const AVCodec* codec = avcodec_find_decoder(config.parameters->codec_id);
    if (codec == nullptr) return Error{AVERROR_DECODER_NOT_FOUND, "no decoder"};
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return Error{AVERROR(ENOMEM), "codec context"};
    int result = avcodec_parameters_to_context(context.get(), config.parameters.get());
    if (result < 0) return Error{result, ffmpeg::errorString(result)};
    // The copied parameters do not include the time base, so it is set separately; it tells the
    // decoder the unit of packet timestamps.
    context->pkt_timebase = config.timeBase;
    // Zero lets FFmpeg choose the number of threads. Count and type are read by avcodec_open2, so
    // they have to be set before it.
    context->thread_count = 0;
    context->thread_type = ffmpeg::fastestThreadType(*codec);
    ffmpeg::usePictureMappings(*context);
    result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) return Error{result, ffmpeg::errorString(result)};
    return context;
}

}  // namespace qv::media
