#include "engine/StartTimecode.h"

#include "engine/Timecode.h"
#include "engine/ffmpeg/FFmpegHandles.h"
#include "engine/ffmpeg/LocalMovieInput.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <limits>

namespace qv {

namespace {

constexpr uint32_t kTimecodeTag = MKTAG('t', 'm', 'c', 'd');

// Layout of the timecode sample description that the QuickTime demuxer keeps as the data
// stream's extradata: flags at 4, time scale at 8, frame duration at 12, frames per second at 16.
constexpr size_t kFlagsOffset = 4;
constexpr size_t kQuantaOffset = 16;

struct ReadLimit {
    const std::atomic<bool>* cancel;
    const HostClock* clock;
    int64_t deadlineNs;
};

// FFmpeg polls this between reads: non-zero abandons the read.
int interrupted(void* opaque) {
    const auto* limit = static_cast<const ReadLimit*>(opaque);
    if (limit->cancel != nullptr && limit->cancel->load(std::memory_order_relaxed)) return 1;
    return limit->clock->nowNs() >= limit->deadlineNs ? 1 : 0;
}

}  // namespace

std::optional<std::string> startTimecodeText(const uint8_t* sample, size_t size, uint32_t quanta,
                                             uint32_t flags) {
    if (sample == nullptr || size < 4 || quanta == 0) return std::nullopt;
    const bool dropFrame = (flags & kTimecodeFlagDropFrame) != 0;
    const uint32_t frameNumber = AV_RB32(sample);
    // The timecode maths number frames from seconds at the cadence's rate; a 32-bit frame number
    // survives the round trip through a double exactly, drop-frame renumbering included.
    const double rate = Timecode::actualRate(quanta, dropFrame, false);
    return Timecode::string(frameNumber / rate, quanta, dropFrame, false);
}

std::optional<std::string> readStartTimecode(const std::string& path,
                                             const std::atomic<bool>* cancel, int64_t timeoutNs,
                                             const HostClock& clock) {
    const int64_t now = clock.nowNs();
    const int64_t deadlineNs = timeoutNs > std::numeric_limits<int64_t>::max() - now
                                   ? std::numeric_limits<int64_t>::max()
                                   : now + timeoutNs;
    ReadLimit limit{cancel, &clock, deadlineNs};
    const AVIOInterruptCB interrupt{&interrupted, &limit};
    if (interrupted(&limit)) return std::nullopt;

    auto opened = ffmpeg::openLocalMovie(path, &interrupt);
    if (!opened) return std::nullopt;
    AVFormatContext* context = opened.value().get();

    const AVStream* timecodeStream = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const bool isTimecode = timecodeStream == nullptr &&
                                stream->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
                                stream->codecpar->codec_tag == kTimecodeTag;
        if (isTimecode) {
            timecodeStream = stream;
        } else {
            stream->discard = AVDISCARD_ALL;  // read only the timecode samples
        }
    }
    if (timecodeStream == nullptr) return std::nullopt;
    const AVCodecParameters* parameters = timecodeStream->codecpar;
    if (parameters->extradata == nullptr ||
        parameters->extradata_size < static_cast<int>(kQuantaOffset + 1)) {
        return std::nullopt;
    }
    const uint32_t flags = AV_RB32(parameters->extradata + kFlagsOffset);
    const uint32_t quanta = parameters->extradata[kQuantaOffset];
    if (quanta == 0) return std::nullopt;

    ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet) return std::nullopt;
    while (av_read_frame(context, packet.get()) >= 0) {
        if (packet->stream_index == timecodeStream->index) {
            auto text =
                startTimecodeText(packet->data, static_cast<size_t>(packet->size), quanta, flags);
            av_packet_unref(packet.get());
            return text;
        }
        av_packet_unref(packet.get());
    }
    return std::nullopt;
}

}  // namespace qv
