#pragma once

// Decoded pictures of a video codec in memory mapped on its own (engine/base/LargePages),
// instead of libavcodec's heap buffers. Each picture of 1 MiB or more (720p and up) is one
// mapping in whole huge pages, reused by the codec while it is open and unmapped once the codec
// and every frame it gave are gone. Two reasons:
// - a codec opened again after a park fills its pictures with one page fault per 2 MiB, not
//   one per 4 KiB (on a virtual machine the second costs tens of milliseconds at a locate);
// - what a parked reel's codec gave back leaves the process, whatever malloc's thresholds.

extern "C" {
struct AVCodecContext;
}

namespace qv::ffmpeg {

// Serves `context`'s pictures from such mappings; before avcodec_open2, on a context made with
// its codec and owned by a CodecContextPtr, whose deleter gives the pool back. Codecs that cannot
// decode into buffers of ours keep libavcodec's.
void usePictureMappings(AVCodecContext& context);

}  // namespace qv::ffmpeg
