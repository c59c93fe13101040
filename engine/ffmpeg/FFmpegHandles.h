#pragma once

// Owning handles of FFmpeg objects. Internal to the engine: public headers never include this.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "engine/FFmpegDecoderRules.h"

#include <memory>
#include <string>

namespace qv::ffmpeg {

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextDeleter {
    // Frees the context, and then the picture pool usePictureMappings() gave it.
    void operator()(AVCodecContext* context) const;
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

// FFmpeg's text for an error code (at most 127 characters).
std::string errorString(int code);

// What the codec offers for decoding on several threads, and the thread type that decodes its
// streams fastest (FFmpegDecoderRules).
FFmpegDecoderRules::CodecThreading codecThreading(const AVCodec& codec);
int fastestThreadType(const AVCodec& codec);

}  // namespace qv::ffmpeg
