/*
 * Opens a movie in two passes. The path and file type are checked, a temporary stream is probed
 * for the demuxer, and one outside the reference list goes on to avformat_open_input, which runs
 * that same demuxer. Both passes use the file-only option and the caller's interrupt callback.
 * Refusals decided here carry code 0, failed calls an FFmpeg code. The other functions turn codec
 * flags into threading rules and error codes into text.
 */
#include "engine/ffmpeg/LocalMovieInput.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace qv::ffmpeg {

namespace {

constexpr std::string_view kNotLocal = "not a local file";

// Compared as whole names. The size must match the list: a spare slot would be an empty name,
// which an empty entry in a demuxer's names would match.
constexpr std::array<std::string_view, 9> kReferenceFormats{
    "concat", "hls", "applehttp", "dash", "imf", "sdp", "rtp", "rtsp", "webm_dash_manifest"};

struct AvioDeleter {
    void operator()(AVIOContext* io) const { avio_closep(&io); }
};

// Options that keep every read on local files.
AVDictionary* localOnlyOptions() {
    // The caller frees the dictionary after its open call, which takes out the options it used and
    // leaves the others.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    return options;
}

}  // namespace

FFmpegDecoderRules::CodecThreading codecThreading(const AVCodec& codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.id);
    return FFmpegDecoderRules::CodecThreading{
        (codec.capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0,
        (codec.capabilities & AV_CODEC_CAP_SLICE_THREADS) != 0,
        descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0};
}

int fastestThreadType(const AVCodec& codec) {
    return FFmpegDecoderRules::fastestThreadType(codecThreading(codec));
}

std::string errorString(int code) {
    std::array<char, 128> text{};
    // The last byte stays zero, and av_strerror writes a generic text for unknown codes, so its
    // result needs no check.
    av_strerror(code, text.data(), text.size() - 1);
    return std::string(text.data());
}

bool isReferenceFormat(const char* names) {
    if (names == nullptr) return false;
    std::string_view rest(names);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // For "hls,applehttp" comma is 3 and name is "hls"; at the last name comma is npos and
        // substr takes all that is left.
        const auto name = rest.substr(0, comma);
        for (const auto reference : kReferenceFormats) {
            if (name == reference) return true;
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

AVIOInterruptCB cancelInterrupt(const std::atomic<bool>* cancelled) {
    return AVIOInterruptCB{[](void* opaque) -> int {
                               return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1
                                                                                             : 0;
                           },
                           const_cast<std::atomic<bool>*>(cancelled)};
}

Result<FormatContextPtr> openLocalMovie(const std::string& path, const AVIOInterruptCB* interrupt) {
    // A leading slash also keeps libavformat from reading a protocol prefix such as "http:" in the
    // path.
    if (path.empty() || path.front() != '/') return Error{0, std::string(kNotLocal)};
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // errno is read before another call can change it.
        const int code = AVERROR(errno);
        return Error{code, errorString(code)};
    }
    if (!S_ISREG(status.st_mode)) return Error{0, std::string(kNotLocal)};

    // Probe on a stream of our own first: a playlist demuxer opens the files it names while it
    // reads its header, so it must be refused before avformat_open_input would run it.
    const AVInputFormat* format = nullptr;
    {
        AVDictionary* options = localOnlyOptions();
        AVIOContext* rawIo = nullptr;
        int result = avio_open2(&rawIo, path.c_str(), AVIO_FLAG_READ, interrupt, &options);
        av_dict_free(&options);
        if (result < 0) return Error{result, errorString(result)};
        std::unique_ptr<AVIOContext, AvioDeleter> io(rawIo);
        // A successful probe returns its score, so only a negative result is a failure.
        result = av_probe_input_buffer2(io.get(), &format, path.c_str(), nullptr, 0, 0);
        if (result < 0) return Error{result, errorString(result)};
    }
    if (format == nullptr) return Error{AVERROR_INVALIDDATA, errorString(AVERROR_INVALIDDATA)};
    if (isReferenceFormat(format->name)) return Error{0, "playlist or reference file"};

    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) return Error{AVERROR(ENOMEM), errorString(AVERROR(ENOMEM))};
    // Set before the opening, so that the header's reads can be abandoned too.
    if (interrupt != nullptr) context->interrupt_callback = *interrupt;
    AVDictionary* options = localOnlyOptions();
    const int result = avformat_open_input(&context, path.c_str(), format, &options);
    av_dict_free(&options);
    // On failure avformat_open_input has freed the context.
    if (result < 0) return Error{result, errorString(result)};
    if (context == nullptr) return Error{AVERROR_UNKNOWN, errorString(AVERROR_UNKNOWN)};
    return FormatContextPtr(context);
}

}  // namespace qv::ffmpeg
