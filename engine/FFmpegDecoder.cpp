/*
 * Opens a movie with FFmpeg and hands out its video pictures one at a time as pixel buffers.
 * open() sets up the container, codec, converter and buffer pool, and stops with an error at the
 * first step that fails. seek() moves the container and empties the codec; nextFrame() then loops
 * between reading packets, feeding the codec and converting what comes out. They share the flags
 * and the pending seek target in Impl, with which nextFrame() repeats a seek that landed too late.
 * After releaseResources(), a seek() must come before further reading, because it reopens the
 * codec.
 */
#include "engine/FFmpegDecoder.h"

#include "engine/FFmpegDecoderRules.h"
#include "engine/FramePool.h"
#include "engine/ScrubDiagLog.h"
#include "engine/base/FrameTrace.h"
#include "engine/ffmpeg/BgraConverter.h"
#include "engine/ffmpeg/FFmpegHandles.h"
#include "engine/ffmpeg/LocalMovieInput.h"
#include "engine/ffmpeg/PictureBuffers.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace qv {

namespace {

constexpr int kDecoderPoolMinimumBuffers = 6;

Error decoderError(FFmpegDecoderErrorCode code, std::string message) {
    return Error{static_cast<int>(code), std::move(message)};
}

// The "timecode" tag of the stream, else of the container.
std::optional<std::string> timecodeTag(const AVStream* stream, const AVFormatContext* container) {
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "timecode", nullptr, 0);
    // The container is asked only when the stream has no such entry; a stream tag that is present
    // wins even if its text is blank.
    if (entry == nullptr) entry = av_dict_get(container->metadata, "timecode", nullptr, 0);
    if (entry == nullptr || entry->value == nullptr) return std::nullopt;
    return FFmpegDecoderRules::trimmedTag(entry->value);
}

std::string colorRangeName(AVColorRange range) {
    switch (range) {
        case AVCOL_RANGE_MPEG:
            return "limited";
        case AVCOL_RANGE_JPEG:
            return "full";
        // An undeclared range gives an empty name, so it isn't mistaken for a declared one.
        default:
            return {};
    }
}

}  // namespace

Error FFmpegDecoderError::openFailed(std::string_view reason) {
    return decoderError(FFmpegDecoderErrorCode::openFailed,
                        "FFmpeg couldn't open the file: " + std::string(reason) + ".");
}

Error FFmpegDecoderError::allocationFailed(std::string_view what) {
    return decoderError(FFmpegDecoderErrorCode::allocationFailed,
                        "FFmpeg allocation failed (" + std::string(what) + ").");
}

Error FFmpegDecoderError::seekFailed(std::string_view reason) {
    return decoderError(FFmpegDecoderErrorCode::seekFailed,
                        "FFmpeg seek failed: " + std::string(reason) + ".");
}

Error FFmpegDecoderError::noVideoStream() {
    return decoderError(FFmpegDecoderErrorCode::noVideoStream,
                        "FFmpeg found no decodable video stream in the file.");
}

Error FFmpegDecoderError::noDecodableFrame(std::string_view path) {
    // Only the file name goes into the message: "/movies/a.mov" gives "a.mov", and a path without
    // a slash is used whole.
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return decoderError(FFmpegDecoderErrorCode::noDecodableFrame,
                        "No picture could be decoded from the movie " + std::string(name) +
                            ": the file may be damaged.");
}

// Members are released in reverse order: conversion, frame, packet, codec, container, pool.
struct FFmpegDecoder::Impl {
    // Asked by FFmpeg before its reads: kept as long as the container.
    std::shared_ptr<const std::atomic<bool>> cancelled;
    std::optional<FramePool> pool;
    ffmpeg::FormatContextPtr fmtCtx;
    ffmpeg::CodecContextPtr codecCtx;
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr frame;
    std::optional<ffmpeg::BgraConverter> converter;  // present with the codec
    int streamIndex = -1;
    AVRational timeBase{1, 25};
    // The stream's first timestamp in timeBase units, or 0 when it declares none. Seek targets and
    // picture times are counted from it.
    int64_t startPTS = 0;
    // The codec has been sent the null packet that ends its input; it takes no further packets
    // until it is flushed.
    bool sentFlush = false;
    // Set only once the codec is empty and no earlier seek is left to try, and cleared by the next
    // seek.
    bool drainedEOF = false;
    // An intra-only codec on frame threads holds one picture per thread back: the first picture
    // after a seek is drained out of its own packet, and the codec is flushed after that drain.
    bool drainsFirstPicture = false;
    // Tells the end of a first picture's drain from the end of the movie, as the codec reports
    // AVERROR_EOF for both.
    bool drainingFirstPicture = false;
    // Set by a seek until its first picture: no picture may lie after this timestamp. Demuxers
    // that seek by timestamp alone (MPEG-TS) can land past the key frame, and the codec then
    // skips to a later key frame or to the end; such a seek is retried further back.
    std::optional<int64_t> seekTarget;
    int64_t seekBackoff = 0;  // how far before the target the last retry went
    bool retriedFromStart = false;
    int width = 0;
    int height = 0;
    // What the codec context is made from, again after releaseResources() gave it back.
    const AVCodec* codec = nullptr;
    int threadCount = 0;
    int threadType = 0;

    // Makes and opens the codec context; FFmpeg's status.
    int openCodec();
    std::optional<DecodedFrame> makeDecodedFrame(const AVFrame& decoded);
    bool seekTo(int64_t timestamp);
    bool retrySeekEarlier();
};

// Needs the container, stream index, codec, threading and picture size to be set already. The
// context is built in a local and moved into codecCtx only after it has opened, so a failure
// leaves the members untouched.
int FFmpegDecoder::Impl::openCodec() {
    ffmpeg::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return AVERROR(ENOMEM);
    int result =
        avcodec_parameters_to_context(context.get(), fmtCtx->streams[streamIndex]->codecpar);
    if (result < 0) return result;
    // FFmpeg sets up its threads while opening the codec, so both fields must be filled in before
    // avcodec_open2.
    context->thread_count = threadCount;
    context->thread_type = threadType;
    ffmpeg::usePictureMappings(*context);
    result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) return result;
    codecCtx = std::move(context);
    converter.emplace(width, height, ffmpeg::conversionThreadsBeside(*codecCtx));
    // active_thread_type says what the opened codec really uses, which may be less than the
    // thread_type asked for.
    drainsFirstPicture = (codecCtx->active_thread_type & FF_THREAD_FRAME) != 0 &&
                         ffmpeg::codecThreading(*codec).intraOnly;
    drainingFirstPicture = false;
    return 0;
}

FFmpegDecoder::FFmpegDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FFmpegDecoder::~FFmpegDecoder() = default;

Result<std::shared_ptr<FFmpegDecoder>> FFmpegDecoder::open(
    const std::string& path, const EngineSettings& settings,
    std::shared_ptr<const std::atomic<bool>> cancelled) {
    auto impl = std::make_unique<Impl>();

    // The interrupt callback gets only a raw pointer to the flag, so Impl takes its share of the
    // ownership first. Without a flag, no callback is passed.
    impl->cancelled = std::move(cancelled);
    const AVIOInterruptCB interrupt = ffmpeg::cancelInterrupt(impl->cancelled.get());
    auto opened = ffmpeg::openLocalMovie(path, impl->cancelled ? &interrupt : nullptr);
    if (!opened) return FFmpegDecoderError::openFailed(opened.error().message);
    impl->fmtCtx = std::move(opened).value();
    AVFormatContext* container = impl->fmtCtx.get();

    int result = avformat_find_stream_info(container, nullptr);
    if (result < 0) return FFmpegDecoderError::openFailed(ffmpeg::errorString(result));

    const AVCodec* codec = nullptr;
    // Chooses the stream and a decoder for it in one call; a negative result means there is no
    // video stream or no decoder for one.
    result = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (result < 0 || codec == nullptr) return FFmpegDecoderError::noVideoStream();
    const AVStream* stream = container->streams[result];
    if (stream == nullptr || stream->codecpar == nullptr) {
        return FFmpegDecoderError::noVideoStream();
    }
    const AVCodecParameters* parameters = stream->codecpar;
    impl->streamIndex = result;
    impl->width = parameters->width;  // the converter that opening the codec makes needs them
    impl->height = parameters->height;
    impl->timeBase = stream->time_base;
    impl->startPTS = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;

    const auto threads = FFmpegDecoderRules::threads(settings);
    impl->codec = codec;
    impl->threadCount = threads.count;
    impl->threadType =
        FFmpegDecoderRules::codecThreadType(settings, ffmpeg::codecThreading(*codec));
    result = impl->openCodec();
    // Lack of memory is kept apart from the other failures, which are reported as a file that
    // couldn't be opened.
    if (result == AVERROR(ENOMEM)) {
        return FFmpegDecoderError::allocationFailed("codec context");
    }
    if (result < 0) return FFmpegDecoderError::openFailed(ffmpeg::errorString(result));

    if (ScrubDiagLog::isEnabled()) {
        ScrubDiagLog::log("FFmpegDecoder ouvert | codec=" + std::string(codec->name) +
                          " | thread_count demandé=" + std::to_string(threads.count) +
                          " effectif=" + std::to_string(impl->codecCtx->thread_count) +
                          " | thread_type=" + std::to_string(impl->codecCtx->thread_type) +
                          " | cœurs machine=" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    }

    impl->frame.reset(av_frame_alloc());
    impl->packet.reset(av_packet_alloc());
    if (!impl->frame || !impl->packet) return FFmpegDecoderError::allocationFailed("frame/packet");

    const int width = impl->width;
    const int height = impl->height;
    // Checked before the pool is made, since its buffers are created at this size.
    if (width < 1 || height < 1) return FFmpegDecoderError::noVideoStream();
    impl->pool = FramePool::create(width, height, kDecoderPoolMinimumBuffers);
    if (!impl->pool) return FFmpegDecoderError::allocationFailed("pixel buffer pool");

    const float frameRate =
        FFmpegDecoderRules::frameRate(stream->avg_frame_rate.num, stream->avg_frame_rate.den,
                                      stream->r_frame_rate.num, stream->r_frame_rate.den);
    const double durationSeconds = FFmpegDecoderRules::durationSeconds(
        stream->duration, impl->timeBase.num, impl->timeBase.den, container->duration);

    const std::string fourCC = FFmpegDecoderRules::fourCCFromTag(parameters->codec_tag);
    auto description = VideoInfo::codecDescription(fourCC);
    // When the code is missing or its description merely repeats it, the name and the intra-only
    // flag both come from FFmpeg's descriptor, so that they describe the same codec.
    if (fourCC.empty() || description.name == fourCC) {
        if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id)) {
            const char* name = descriptor->long_name ? descriptor->long_name : descriptor->name;
            description.name = name ? name : "";
            description.isIntraFrame = (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
        }
    }

    const int transfer = parameters->color_trc;
    // PQ and HLG are the two transfer curves counted as HDR.
    const bool isHDR = transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
    VideoInfo info(description.name, fourCC.empty() ? "----" : fourCC, width, height, frameRate,
                   durationSeconds, description.isIntraFrame, timecodeTag(stream, container),
                   isHDR);
    // Filled in for SMPTE 428 alone and left empty for any other curve; the declared curve goes
    // into colorTransferDeclared whatever it is.
    info.colorTransfer = transfer == AVCOL_TRC_SMPTE428 ? "smpte428" : "";
    info.colorPrimaries = FFmpegDecoderRules::primariesName(parameters->color_primaries);
    info.colorRange = colorRangeName(parameters->color_range);
    info.colorTransferDeclared = FFmpegDecoderRules::transferName(transfer);

    if (ScrubDiagLog::isEnabled()) {
        ScrubDiagLog::log(
            "FFmpegDecoder couleur source | " + info.codecName + " " + std::to_string(width) + "x" +
            std::to_string(height) + " | " + info.colorSummary() + " " + "| interprétée : " +
            (info.colorTransfer == "smpte428" ? "master cinéma P3/428 → conversion carte P3→709"
                                              : "vidéo standard, pas de conversion carte"));
    }

    // impl is empty after this move, so the lines below use the locals read earlier.
    std::shared_ptr<FFmpegDecoder> decoder(new FFmpegDecoder(std::move(impl)));
    decoder->info_ = std::move(info);
    decoder->duration_ = MediaTime::fromSeconds(durationSeconds, 600);
    decoder->frameRate_ = frameRate;
    decoder->naturalSize_ = Size{static_cast<double>(width), static_cast<double>(height)};
    return decoder;
}

// nextFrame() returns nothing both at the end and after a failure; this tells the two apart.
bool FFmpegDecoder::didReachEnd() const { return impl_->drainedEOF; }

// Keeps the container, packet and frame, so a later seek() needs only to open the codec again, not
// the file. Until then nextFrame() returns nothing. The converter goes too, as openCodec() makes a
// new one with each codec.
void FFmpegDecoder::releaseResources() {
    Impl& d = *impl_;
    d.codecCtx.reset();
    d.converter.reset();
    if (d.pool) d.pool->trim();
    d.seekTarget.reset();
}

// Only sets the position; decoding starts with the next nextFrame(). The backward flag asks for a
// key frame at or before the target, so the first picture can be earlier than the time requested.
Result<void> FFmpegDecoder::seek(MediaTime time) {
    Impl& d = *impl_;
    if (!d.fmtCtx) return FFmpegDecoderError::seekFailed("decoder closed");
    if (!d.codecCtx) {
        // Given back while idle: open the codec again.
        const int opened = d.openCodec();
        if (opened < 0) return FFmpegDecoderError::seekFailed(ffmpeg::errorString(opened));
    }
    const auto timestamp =
        FFmpegDecoderRules::seekTimestamp(time, d.startPTS, d.timeBase.num, d.timeBase.den);
    if (!timestamp) return FFmpegDecoderError::seekFailed("invalid time");
    const int result =
        av_seek_frame(d.fmtCtx.get(), d.streamIndex, *timestamp, AVSEEK_FLAG_BACKWARD);
    // Returning before the flush leaves the codec's pictures and the flags as they were when the
    // container couldn't seek.
    if (result < 0) return FFmpegDecoderError::seekFailed(ffmpeg::errorString(result));
    // Drops pictures from the old position and, after an end signal, lets the codec accept packets
    // again.
    avcodec_flush_buffers(d.codecCtx.get());
    d.sentFlush = false;
    d.drainedEOF = false;
    d.drainingFirstPicture = false;
    // Starts a new round of retries: nextFrame() checks its first picture against this target and
    // clears it once a picture is accepted.
    d.seekTarget = *timestamp;
    d.seekBackoff = 0;
    d.retriedFromStart = false;
    return {};
}

// Moves and flushes as seek() does but leaves the target and the backoff alone, since
// retrySeekEarlier() still needs them for a further try.
bool FFmpegDecoder::Impl::seekTo(int64_t timestamp) {
    if (av_seek_frame(fmtCtx.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codecCtx.get());
    sentFlush = false;
    drainedEOF = false;
    drainingFirstPicture = false;
    return true;
}

// Seeks again, twice as far before the target as the last retry (one second the first time),
// at most down to before the stream's start. False when there is nothing earlier to try.
bool FFmpegDecoder::Impl::retrySeekEarlier() {
    if (!seekTarget || retriedFromStart) return false;
    // One second in stream units, for example 90000 for a time base of 1/90000. The lower bound of
    // 1 keeps the step from being zero when a unit is longer than a second.
    const int64_t second = std::max<int64_t>(av_rescale_q(1, AVRational{1, 1}, timeBase), 1);
    seekBackoff = seekBackoff == 0 ? second : seekBackoff;
    int64_t timestamp = 0;
    // With a time base of 1/90000, a start of 0 and a target of 270000, the retries go to 180000,
    // then 90000; the third would be -90000, at or below the start, and so becomes the last. An
    // overflowing subtraction ends the same way.
    if (__builtin_sub_overflow(*seekTarget, seekBackoff, &timestamp) || timestamp <= startPTS) {
        // Below the first timestamp the demuxer goes back to the first packet.
        timestamp =
            startPTS > std::numeric_limits<int64_t>::min() + second ? startPTS - second : startPTS;
        retriedFromStart = true;
    }
    // If the doubled distance doesn't fit, this retry still goes ahead but is the last one.
    if (__builtin_mul_overflow(seekBackoff, int64_t{2}, &seekBackoff)) retriedFromStart = true;
    return seekTo(timestamp);
}

// Asks the codec for a picture first and reads a packet only when it answers EAGAIN, so pictures
// it already holds come out before more input goes in.
std::optional<DecodedFrame> FFmpegDecoder::nextFrame() {
    Impl& d = *impl_;
    if (!d.fmtCtx || !d.codecCtx || !d.frame || !d.packet) return std::nullopt;
    AVCodecContext* codec = d.codecCtx.get();
    for (;;) {
        const int received = avcodec_receive_frame(codec, d.frame.get());
        if (received == AVERROR(EAGAIN)) {
            // Its input is already closed, so reading another packet couldn't help.
            if (d.sentFlush) return std::nullopt;
            if (av_read_frame(d.fmtCtx.get(), d.packet.get()) < 0) {
                // End of file or a read error: drain what the codec still holds.
                avcodec_send_packet(codec, nullptr);
                d.sentFlush = true;
                continue;
            }
            // Packets of other streams, such as sound, are dropped; each must be unreferenced
            // before the packet is reused for the next read.
            if (d.packet->stream_index != d.streamIndex) {
                av_packet_unref(d.packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(codec, d.packet.get());
            av_packet_unref(d.packet.get());
            // Ending the input right after this packet makes a frame-threaded codec give out its
            // picture now instead of waiting for further packets. This lasts while the seek target
            // is set, so if one packet yields no picture, the next is drained too.
            if (sent >= 0 && d.seekTarget && d.drainsFirstPicture) {
                avcodec_send_packet(codec, nullptr);
                d.sentFlush = true;
                d.drainingFirstPicture = true;
            }
            if (sent >= 0 || sent == AVERROR(EAGAIN)) continue;
            // The packet was refused for another reason. drainedEOF stays false, so this doesn't
            // pass for the end of the movie, and the next call can go on with the following
            // packet.
            return std::nullopt;
        }
        // Must come before the general end test below, which would take the end of this short
        // drain for the end of the movie.
        if (received == AVERROR_EOF && d.drainingFirstPicture) {
            // The drain of a seek's first picture is over: the codec reads on.
            avcodec_flush_buffers(codec);
            d.sentFlush = false;
            d.drainingFirstPicture = false;
            continue;
        }
        if (received == AVERROR_EOF) {
            // Nothing came out since the seek: it may have landed past the last key frame.
            if (d.retrySeekEarlier()) continue;
            d.seekTarget.reset();
            d.drainedEOF = true;
            return std::nullopt;
        }
        if (received < 0) return std::nullopt;
        if (d.seekTarget) {
            const int64_t pts = d.frame->best_effort_timestamp;
            // For a target of 270000, a first picture at 300000 lies too late and the seek is
            // repeated further back. If no retry is possible, the late picture is accepted; one
            // without a timestamp can't be judged and is accepted as well.
            if (pts != AV_NOPTS_VALUE && pts > *d.seekTarget && d.retrySeekEarlier()) {
                av_frame_unref(d.frame.get());
                continue;
            }
            d.seekTarget.reset();
        }
        auto converted = d.makeDecodedFrame(*d.frame);
        av_frame_unref(d.frame.get());
        // A picture that couldn't be converted is skipped and the loop goes on to the next, so a
        // single bad one doesn't end the reading.
        if (converted) return converted;
    }
}

std::optional<DecodedFrame> FFmpegDecoder::Impl::makeDecodedFrame(const AVFrame& decoded) {
    // The pool and converter were made for the size found at opening, so a picture of another
    // size, as after a change in mid-stream, is refused.
    if (decoded.width != width || decoded.height != height) return std::nullopt;
    // FFmpeg's best estimate comes first, then the picture's own timestamp; with neither, the
    // picture is placed at the stream's start.
    int64_t pts = decoded.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = decoded.pts;
    if (pts == AV_NOPTS_VALUE) pts = startPTS;
    const MediaTime time =
        FFmpegDecoderRules::relativeTime(pts, startPTS, timeBase.num, timeBase.den);
    frameTrace::stamp(FrameStage::decoded, time.seconds());
    PixelBuffer buffer = pool->makeBuffer();
    if (!buffer || !converter->convert(decoded, buffer)) return std::nullopt;
    frameTrace::stamp(FrameStage::converted, time.seconds());
    return DecodedFrame{time, std::move(buffer)};
}

}  // namespace qv
