#include "engine/media/DecompressionSession.h"

#include "engine/FramePool.h"
#include "engine/ffmpeg/BgraConverter.h"
#include "engine/media/CodecConfig.h"
#include "engine/media/MediaError.h"

#include <deque>
#include <optional>
#include <utility>

namespace qv::media {

namespace {

// Enough for a batch in hand and a few pictures still held downstream.
constexpr int kSessionPoolMinimumBuffers = 8;

}  // namespace

struct DecompressionSession::Impl {
    struct Pending {
        int64_t id;
        OutputHandler handler;
    };

    std::shared_ptr<const CodecConfig> config;
    int width = 0;
    int height = 0;
    std::optional<FramePool> pool;
    ffmpeg::CodecContextPtr codec;  // absent while the resources are given back
    std::optional<ffmpeg::BgraConverter> converter;  // present with the codec
    ffmpeg::PacketPtr packet;
    ffmpeg::FramePtr frame;
    // Submitted samples whose handler has not run, in submission order (the codecs served code
    // every frame on its own, so pictures come out in that order).
    std::deque<Pending> pending;
    int64_t nextId = 0;
    bool drained = false;  // the codec was drained and must be reset before the next sample
    bool invalidated = false;

    // Opens the codec when it was given back; the codec's status on failure.
    int ensureCodec();
    void receiveAvailable();
    void deliver(const AVFrame& picture);
    void drain();
    void failPendingBefore(int64_t id);
};

void DecompressionSession::Impl::failPendingBefore(int64_t id) {
    while (!pending.empty() && pending.front().id < id) {
        auto handler = std::move(pending.front().handler);
        pending.pop_front();
        if (handler) handler(AVERROR_INVALIDDATA, PixelBuffer());
    }
}

void DecompressionSession::Impl::deliver(const AVFrame& picture) {
    // A sample that the codec skipped gets its failure before the next picture.
    failPendingBefore(picture.pts);
    if (pending.empty() || pending.front().id != picture.pts) return;
    auto handler = std::move(pending.front().handler);
    pending.pop_front();
    PixelBuffer image = pool->makeBuffer();
    const bool converted = image && converter->convert(picture, image);
    if (!handler) return;
    if (converted) {
        handler(0, std::move(image));
    } else {
        handler(AVERROR(ENOMEM), PixelBuffer());
    }
}

void DecompressionSession::Impl::receiveAvailable() {
    while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
        deliver(*frame);
        av_frame_unref(frame.get());
    }
}

void DecompressionSession::Impl::drain() {
    if (pending.empty()) return;
    avcodec_send_packet(codec.get(), nullptr);
    for (;;) {
        const int result = avcodec_receive_frame(codec.get(), frame.get());
        if (result != 0) break;  // the end of the drain, or a codec failure
        deliver(*frame);
        av_frame_unref(frame.get());
    }
    failPendingBefore(nextId);
    drained = true;
}

int DecompressionSession::Impl::ensureCodec() {
    if (codec) return 0;
    // Intra-frame codecs decode on frame threads, which hold back one picture per thread: the
    // reader drains the codec only when it wants a picture at once (a drain stops the threads
    // and the next sample starts them again).
    auto opened = openCodec(*config);
    if (!opened) return opened.error().code;
    codec = std::move(opened).value();
    converter.emplace(width, height, ffmpeg::conversionThreadsBeside(*codec));
    drained = false;
    return 0;
}

DecompressionSession::DecompressionSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DecompressionSession::~DecompressionSession() = default;

Result<std::unique_ptr<DecompressionSession>> DecompressionSession::create(
    const FormatDescription& format, int width, int height) {
    if (!format.codecConfig || !format.codecConfig->parameters) {
        return Error{AVERROR(EINVAL), "no codec configuration"};
    }
    auto impl = std::make_unique<Impl>();
    impl->config = format.codecConfig;
    impl->width = width;
    impl->height = height;
    impl->pool = FramePool::create(width, height, kSessionPoolMinimumBuffers);
    if (!impl->pool) return Error{AVERROR(EINVAL), "no picture buffers of that size"};
    if (const int status = impl->ensureCodec(); status != 0) {
        return Error{status, ffmpeg::errorString(status)};
    }
    impl->packet.reset(av_packet_alloc());
    impl->frame.reset(av_frame_alloc());
    if (!impl->packet || !impl->frame) return Error{AVERROR(ENOMEM), "frame/packet"};
    return std::unique_ptr<DecompressionSession>(new DecompressionSession(std::move(impl)));
}

int DecompressionSession::decodeFrame(const Sample& sample, DecodeFlags flags,
                                      OutputHandler handler) {
    Impl& d = *impl_;
    if (d.invalidated) return AVERROR(EINVAL);
    if (sample.size <= 0 ||
        sample.data.size() < static_cast<size_t>(sample.size) + AV_INPUT_BUFFER_PADDING_SIZE) {
        return AVERROR_INVALIDDATA;
    }
    if (const int status = d.ensureCodec(); status != 0) return status;
    if (d.drained) {
        avcodec_flush_buffers(d.codec.get());
        d.drained = false;
    }
    const int64_t id = d.nextId++;
    // Not reference-counted: the codec copies the bytes it keeps.
    av_packet_unref(d.packet.get());
    d.packet->data = const_cast<uint8_t*>(sample.data.data());
    d.packet->size = sample.size;
    d.packet->pts = id;
    d.packet->dts = id;
    d.packet->flags = AV_PKT_FLAG_KEY;
    int result = avcodec_send_packet(d.codec.get(), d.packet.get());
    while (result == AVERROR(EAGAIN)) {
        d.receiveAvailable();
        result = avcodec_send_packet(d.codec.get(), d.packet.get());
    }
    d.packet->data = nullptr;
    d.packet->size = 0;
    if (result < 0) return result;
    d.pending.push_back(Impl::Pending{id, std::move(handler)});
    d.receiveAvailable();
    if ((static_cast<unsigned>(flags) &
         static_cast<unsigned>(DecodeFlags::enableAsynchronousDecompression)) == 0) {
        d.drain();
    }
    return 0;
}

void DecompressionSession::waitForAsynchronousFrames() {
    if (!impl_->invalidated && impl_->codec) impl_->drain();
}

void DecompressionSession::releaseResources() {
    waitForAsynchronousFrames();
    impl_->codec.reset();
    impl_->converter.reset();
    impl_->pool->trim();
}

void DecompressionSession::invalidate() {
    impl_->invalidated = true;
    impl_->pending.clear();
}

}  // namespace qv::media
