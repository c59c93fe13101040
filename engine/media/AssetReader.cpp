/*
 * Decodes a movie's first video track forward from a chosen start time and hands out one BGRA
 * picture per call. The calls go in order: create, add an output, optionally set the start, start
 * reading, then copy pictures until nothing comes back. Starting opens the file and codec, or
 * reuses those of a previous reader, and seeks to a key frame; each copy then pulls packets
 * through the codec, drops pictures that end before the start, and converts the rest into pooled
 * buffers. The status steers it all: setup needs it unknown, copying needs it reading, and errors
 * are recorded beside it.
 */
#include "engine/media/AssetReader.h"

#include "engine/FFmpegDecoderRules.h"
#include "engine/FramePool.h"
#include "engine/base/FrameTrace.h"
#include "engine/ffmpeg/BgraConverter.h"
#include "engine/ffmpeg/LocalMovieInput.h"
#include "engine/media/CodecConfig.h"
#include "engine/media/MediaError.h"

#include <optional>

namespace qv::media {

namespace {

// Enough for the pictures a caller holds while it copies them on.
constexpr int kReaderPoolMinimumBuffers = 6;

}  // namespace

// The settings and status belong to one reading; what is costly to open sits apart in Opened, so
// that it can move to the next reader while the flags below start afresh.
struct AssetReader::Impl {
    std::shared_ptr<const Asset> asset;
    std::shared_ptr<const CodecConfig> config;
    int width = 0;
    int height = 0;
    bool hasOutput = false;
    MediaTime start = MediaTime::zero();
    Status status = Status::unknown;
    std::optional<Error> error;

    // What reading opens; a later reader of the same asset takes it over.
    struct Opened {
        std::optional<FramePool> pool;
        std::optional<ffmpeg::BgraConverter> converter;
        ffmpeg::FormatContextPtr file;
        ffmpeg::CodecContextPtr codec;
        ffmpeg::PacketPtr packet;
        ffmpeg::FramePtr frame;
        ffmpeg::FramePtr held;
        int streamIndex = -1;
    };
    Opened opened;
    // These references name the members of `opened`, so assigning to `opened` as a whole, at a
    // takeover or a failure, changes what they show without rebinding them.
    std::optional<FramePool>& pool = opened.pool;
    std::optional<ffmpeg::BgraConverter>& converter = opened.converter;
    ffmpeg::FormatContextPtr& file = opened.file;
    ffmpeg::CodecContextPtr& codec = opened.codec;
    ffmpeg::PacketPtr& packet = opened.packet;
    ffmpeg::FramePtr& frame = opened.frame;
    // The last picture decoded that is shown at or before the start: it is the first one out
    // once a later picture (or the end) shows that it covers the start.
    ffmpeg::FramePtr& held = opened.held;
    int& streamIndex = opened.streamIndex;
    // True while `held` contains a picture still to be handed out.
    bool holding = false;
    // Set once the first picture has been chosen; from then on times are no longer compared with
    // the start.
    bool startReached = false;
    // Set once the codec has been told that no more packets follow.
    bool sentEnd = false;

    // Opens the file and the codec; false with the reason recorded.
    bool open();

    void fail(Error reason) {
        status = Status::failed;
        error = std::move(reason);
    }
    // The picture's time relative to the track's first timestamp, the same scale as `start`.
    MediaTime timeOf(const AVFrame& picture) const;
    std::optional<DecodedFrame> convert(const AVFrame& picture);
    // The next decoded picture in presentation order, before any start filtering.
    bool receive();
};

AssetReader::AssetReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AssetReader::~AssetReader() = default;

// Opens nothing itself: the file is opened in startReading(). `asset` must not be null. `previous`
// is destroyed on return whether or not it was of use.
Result<std::unique_ptr<AssetReader>> AssetReader::create(std::shared_ptr<const Asset> asset,
                                                         std::unique_ptr<AssetReader> previous) {
    const auto& track = asset->firstVideoTrack();
    if (!track || track->formatDescriptions().empty()) {
        return Error{static_cast<int>(MediaErrorCode::readerFailed),
                     "no video track to read: " + asset->path()};
    }
    auto impl = std::make_unique<Impl>();
    impl->config = track->formatDescriptions().front().codecConfig;
    impl->width = static_cast<int>(track->naturalSize().width);
    impl->height = static_cast<int>(track->naturalSize().height);
    // The same asset object is required, since the stream index, codec and buffer size all depend
    // on it. A reader whose opening failed has no file and gives nothing.
    if (previous && previous->impl_->asset == asset && previous->impl_->file) {
        impl->opened = std::move(previous->impl_->opened);
    }
    // Moved last: the comparison above still needs it.
    impl->asset = std::move(asset);
    return std::unique_ptr<AssetReader>(new AssetReader(std::move(impl)));
}

// The settings are not examined; what counts is that no output was added and reading has not
// started.
bool AssetReader::canAddOutput(const TrackOutputSettings&) const {
    return !impl_->hasOutput && impl_->status == Status::unknown;
}

void AssetReader::addOutput(const TrackOutputSettings& settings) {
    if (canAddOutput(settings)) impl_->hasOutput = true;
}

void AssetReader::setTimeRangeFrom(MediaTime start) {
    // Ignored after the start, because the seek has already been made.
    if (impl_->status == Status::unknown) impl_->start = start;
}

AssetReader::Status AssetReader::status() const { return impl_->status; }

std::optional<Error> AssetReader::error() const { return impl_->error; }

void AssetReader::cancelReading() {
    if (impl_->status == Status::reading || impl_->status == Status::unknown) {
        // A completed or failed reader keeps its status, so the outcome stays readable.
        impl_->status = Status::cancelled;
    }
}

void AssetReader::releaseDecoding() {
    // Comes first: with the status no longer reading, copyNextSampleBuffer() returns before it can
    // touch the codec released below.
    cancelReading();
    Impl& d = *impl_;
    d.codec.reset();
    d.converter.reset();
    // Unreferencing returns the picture data but keeps the frame structures.
    if (d.frame) av_frame_unref(d.frame.get());
    if (d.held) av_frame_unref(d.held.get());
    if (d.pool) d.pool->trim();
}

bool AssetReader::Impl::open() {
    const auto failWith = [&](MediaErrorCode code, const std::string& reason) {
        fail(Error{static_cast<int>(code), reason + ": " + asset->path()});
        // Drops everything, the file and stream index included, so a later reader cannot take over
        // a half-opened state.
        opened = Opened{};
        return false;
    };
    // A file taken over from an idle reader stays: only its decoding was given back.
    if (!file) {
        auto movie = ffmpeg::openLocalMovie(asset->path());
        if (!movie) return failWith(MediaErrorCode::openFailed, movie.error().message);
        file = std::move(movie).value();
    }
    // The asset took its first video stream; the file has the same streams in the same order.
    for (unsigned i = 0; i < file->nb_streams && streamIndex < 0; ++i) {
        AVStream* stream = file->streams[i];
        // Cover art is stored as a video stream too, but it is not the movie's picture track.
        const bool isPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (streamIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !isPicture) {
            streamIndex = static_cast<int>(i);
        } else {
            stream->discard = AVDISCARD_ALL;
        }
    }
    if (streamIndex < 0) return failWith(MediaErrorCode::readerFailed, "no video track");

    auto opening = openCodec(*config);
    if (!opening) return failWith(MediaErrorCode::readerFailed, opening.error().message);
    codec = std::move(opening).value();
    // A pool taken over is kept: the same asset means the same picture size.
    if (!pool) pool = FramePool::create(width, height, kReaderPoolMinimumBuffers);
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    held.reset(av_frame_alloc());
    if (!pool || !packet || !frame || !held) {
        return failWith(MediaErrorCode::readerFailed, "out of memory");
    }
    // Made after the codec and again with each new one, since its thread count is derived from the
    // codec's.
    converter.emplace(width, height, ffmpeg::conversionThreadsBeside(*codec));
    return true;
}

bool AssetReader::startReading() {
    Impl& d = *impl_;
    if (d.status != Status::unknown || !d.hasOutput) return false;
    const auto failWith = [&](MediaErrorCode code, const std::string& reason) {
        d.fail(Error{static_cast<int>(code), reason + ": " + d.asset->path()});
        return false;
    };
    // The codec is present only when open() succeeded earlier, so the pool, converter, packet and
    // frames are present with it. After releaseDecoding() the file alone remains, and open()
    // supplies the rest.
    if (d.file && d.codec) {
        // Taken over from the previous reader: whatever it left in the codec goes.
        avcodec_flush_buffers(d.codec.get());
        av_frame_unref(d.frame.get());
        av_frame_unref(d.held.get());
    } else if (!d.open()) {
        return false;
    }

    const auto timestamp = FFmpegDecoderRules::seekTimestamp(
        d.start, d.config->startTimestamp, d.config->timeBase.num, d.config->timeBase.den);
    if (!timestamp) return failWith(MediaErrorCode::readerFailed, "invalid start time");
    // The key frame at or before the start; decoding runs forward from there.
    const int result = av_seek_frame(d.file.get(), d.streamIndex, *timestamp, AVSEEK_FLAG_BACKWARD);
    if (result < 0) return failWith(MediaErrorCode::readerFailed, ffmpeg::errorString(result));
    // Set only after the seek succeeds; until then no picture can be copied.
    d.status = Status::reading;
    return true;
}

MediaTime AssetReader::Impl::timeOf(const AVFrame& picture) const {
    // Falls back from FFmpeg's estimate to the picture's own timestamp, then to the track's first
    // one, so that a time always results.
    int64_t pts = picture.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = picture.pts;
    if (pts == AV_NOPTS_VALUE) pts = config->startTimestamp;
    return FFmpegDecoderRules::relativeTime(pts, config->startTimestamp, config->timeBase.num,
                                            config->timeBase.den);
}

// Gives nothing when no buffer is available or the conversion fails; the status is left as it is,
// and `picture` stays the caller's to release.
std::optional<DecodedFrame> AssetReader::Impl::convert(const AVFrame& picture) {
    const MediaTime time = timeOf(picture);
    frameTrace::stamp(FrameStage::decoded, time.seconds());
    PixelBuffer image = pool->makeBuffer();
    if (!image || !converter->convert(picture, image)) return std::nullopt;
    frameTrace::stamp(FrameStage::converted, time.seconds());
    return DecodedFrame{time, std::move(image)};
}

// On true the picture is in `frame`; on false the status has become completed or failed. Pictures
// are taken out before packets are put in, so the codec has room for the next packet.
bool AssetReader::Impl::receive() {
    for (;;) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) return true;
        if (received == AVERROR_EOF) {
            status = Status::completed;
            return false;
        }
        if (received != AVERROR(EAGAIN)) {
            fail(Error{received, "decoding failed: " + ffmpeg::errorString(received)});
            return false;
        }
        // Nothing is left to feed, so a codec still asking for input counts as finished.
        if (sentEnd) {
            status = Status::completed;
            return false;
        }
        const int read = av_read_frame(file.get(), packet.get());
        if (read == AVERROR_EOF) {
            // A null packet starts the drain: pictures the codec holds back, for reordering or in
            // its threads, still come out on the next rounds.
            avcodec_send_packet(codec.get(), nullptr);
            sentEnd = true;
            continue;
        }
        if (read < 0) {
            fail(Error{read, "reading failed: " + ffmpeg::errorString(read)});
            return false;
        }
        // Packets of other streams can still arrive and must not reach this codec.
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        // The codec holds its own reference to the data by now, so the packet can be reused.
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            fail(Error{sent, "decoding failed: " + ffmpeg::errorString(sent)});
            return false;
        }
    }
}

std::optional<DecodedFrame> AssetReader::copyNextSampleBuffer() {
    Impl& d = *impl_;
    if (d.status != Status::reading) return std::nullopt;
    // Finds the first picture. With pictures at 0, 40 and 80 ms and a start of 50, 0 is held, 40
    // replaces it, and 80 lies past the start: 40 is returned and 80 is held for the next call.
    // With a start of 100 the end comes first and 80 is returned.
    while (!d.startReached) {
        if (!d.receive()) {
            // The end came before any picture after the start: the held one is the last.
            if (!d.holding || d.status != Status::completed) return std::nullopt;
            d.holding = false;
            d.startReached = true;
            // The status is already completed when this picture goes out, so a caller must look at
            // the result before the status.
            auto last = d.convert(*d.held);
            av_frame_unref(d.held.get());
            return last;
        }
        if (d.timeOf(*d.frame) <= d.start) {
            // Shown at or before the start: keep the latest such picture.
            av_frame_unref(d.held.get());
            // Moving a reference does not release what the target had, hence the unreferencing
            // first; `frame` is left empty for the next decode.
            av_frame_move_ref(d.held.get(), d.frame.get());
            d.holding = true;
            continue;
        }
        d.startReached = true;
        if (d.holding) {
            // The held picture covers the start; the one just decoded comes next.
            auto first = d.convert(*d.held);
            av_frame_unref(d.held.get());
            // `holding` stays true, now for the later picture, which the next call hands out.
            av_frame_move_ref(d.held.get(), d.frame.get());
            return first;
        }
        // No picture lies at or before the start, so the first one after it opens the reading.
        auto first = d.convert(*d.frame);
        av_frame_unref(d.frame.get());
        return first;
    }
    // Comes before further decoding, or the pictures would go out of order.
    if (d.holding) {
        d.holding = false;
        auto next = d.convert(*d.held);
        av_frame_unref(d.held.get());
        return next;
    }
    // A picture that cannot be converted is skipped here, so nothing is returned only when
    // receive() has ended the reading.
    for (;;) {
        if (!d.receive()) return std::nullopt;
        auto next = d.convert(*d.frame);
        av_frame_unref(d.frame.get());
        if (next) return next;
    }
}

}  // namespace qv::media
