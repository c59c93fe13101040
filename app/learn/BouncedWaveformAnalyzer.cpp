/*
 * Turns a WAV file into an envelope: one peak of the channels' mean for each hundredth of a
 * second. The two public functions wrap an open file or a block of memory as a ByteSource and hand
 * it to analyse(). There readLayout() finds and checks the format and the samples, PresentedWav
 * shows them to libsndfile behind a freshly built header, and the decoded frames are cut into
 * windows. libsndfile calls back into PresentedWav, which reads from the source, so both must
 * outlive the open SNDFILE.
 */
#include "app/learn/BouncedWaveformAnalyzer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

namespace qv {
namespace {

using Failure = BouncedWaveformAnalyzer::Failure;

// The read buffer holds 200 windows, but never more than this many samples (4 MiB), whatever
// the rate and channel count claimed.
constexpr int64_t kMaxBufferSamples = int64_t{1} << 20;
// The envelope's reservation follows the header's length up to this many values (about 46 hours);
// a longer claim grows it as values come.
constexpr int64_t kMaxReservedValues = int64_t{1} << 24;

Error failure(Failure kind, std::string detail = {}) {
    return Error{static_cast<int>(kind), std::move(detail)};
}

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t length() = 0;
    // Up to `count` bytes from `offset`; fewer at the end; -1 on an error.
    virtual int64_t readAt(int64_t offset, void* out, int64_t count) = 0;

    // A short read counts as a failure here, so callers need not tell the end of the file from an
    // error.
    bool readExactly(int64_t offset, void* out, int64_t count) {
        return readAt(offset, out, count) == count;
    }
};

// Writes the low 32 bits, lowest byte first, as WAV stores its numbers: 28 becomes 1C 00 00 00.
// Higher bits are dropped, so sizes that may exceed 32 bits are clamped by the caller.
void putU32(std::string& out, uint64_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putU64(std::string& out, uint64_t value) {
    putU32(out, value & 0xFFFFFFFF);
    putU32(out, value >> 32);
}

// Where a WAV file's samples are and how they are coded (walkWavChunks). A data chunk longer
// than the file keeps what is there.
struct WavLayout {
    bool is64 = false;
    // The raw body of the "fmt " chunk, copied unchanged into the header that libsndfile sees.
    std::string fmt;
    int64_t dataOffset = 0;
    int64_t dataLength = 0;
};

Result<WavLayout> readLayout(ByteSource& source) {
    const int64_t length = source.length();
    const Result<WavChunks> chunks =
        walkWavChunks(length, [&source](int64_t offset, void* out, int64_t count) {
            return source.readExactly(offset, out, count);
        });
    if (!chunks) {
        // A broken chunk list is said to the user as a format no bounce has.
        const bool said = chunks.error().code == static_cast<int>(WavWalkFailure::malformed);
        return failure(said ? Failure::badFormat : Failure::unreadable, chunks.error().message);
    }
    WavLayout layout;
    layout.is64 = chunks->is64;
    layout.fmt.resize(chunks->fmtSize);
    if (!source.readExactly(chunks->fmtOffset, layout.fmt.data(), chunks->fmtSize))
        return failure(Failure::unreadable, "bloc fmt tronqué");
    // Checked before libsndfile is opened, so an implausible format is reported as badFormat and
    // not as a decoder error.
    if (auto problem = implausibleWavFormat(wavFormatOf(layout.fmt)))
        return failure(Failure::badFormat, std::move(*problem));
    const int64_t body = chunks->dataOffset;
    const uint32_t size = chunks->dataSize;
    uint64_t declared = size;
    // In a 64-bit file 0xFFFFFFFF is a marker that sends the reader to "ds64" for the real size.
    // Without such a size the marker stands as a very large claim, which is cut to the file below.
    if (layout.is64 && size == 0xFFFFFFFF && chunks->ds64DataSize) declared = *chunks->ds64DataSize;
    // A writer that never came back to its sizes, with the whole file after the data.
    if (size == 0 && chunks->riffSize == 8) declared = static_cast<uint64_t>(length - body);
    layout.dataOffset = body;
    // Compared as unsigned, so a claim above the signed range is cut down and cannot turn
    // negative. A claim of 1,000 bytes with 600 left in the file gives 600.
    layout.dataLength =
        static_cast<int64_t>(std::min<uint64_t>(declared, static_cast<uint64_t>(length - body)));
    return layout;
}

// What libsndfile reads through its virtual I/O: a canonical header made from the layout
// ("RIFF", or "RF64" with its "ds64", then "fmt " and "data"), then the file's samples. The file's
// own chunk list never reaches libsndfile, whose parser can loop forever on some malformed ones.
class PresentedWav {
public:
    PresentedWav(ByteSource& source, const WavLayout& layout)
        : source_(source), dataOffset_(layout.dataOffset), dataLength_(layout.dataLength) {
        const uint32_t fmtSize = static_cast<uint32_t>(layout.fmt.size());
        // The chunk's 8-byte head, its body, and a pad byte when the body is odd; the padding
        // written below must agree with this.
        const uint64_t fmtChunk = 8 + fmtSize + (fmtSize & 1);
        // Counts what follows the RIFF size field: "WAVE", the format chunk, the data chunk's head
        // and the samples. A 16-byte format gives 4 + 24 + 8 = 36 plus the samples.
        const uint64_t riffSize = 4 + fmtChunk + 8 + static_cast<uint64_t>(dataLength_);
        if (layout.is64) {
            header_ = "RF64";
            putU32(header_, 0xFFFFFFFF);
            header_ += "WAVEds64";
            putU32(header_, 28);
            // The "ds64" chunk adds 36 bytes: 8 of head and 28 of body, the latter being three
            // 64-bit numbers and one 32-bit number.
            putU64(header_, riffSize + 36);
            putU64(header_, static_cast<uint64_t>(dataLength_));
            putU64(header_, 0);  // sample count: libsndfile takes it from the data's size
            putU32(header_, 0);  // no table
        } else {
            header_ = "RIFF";
            putU32(header_, std::min<uint64_t>(riffSize, 0xFFFFFFFF));
            header_ += "WAVE";
        }
        header_ += "fmt ";
        putU32(header_, fmtSize);
        header_ += layout.fmt;
        if (fmtSize & 1) header_ += '\0';
        header_ += "data";
        putU32(header_, layout.is64
                            ? 0xFFFFFFFF
                            : std::min<uint64_t>(static_cast<uint64_t>(dataLength_), 0xFFFFFFFF));
    }

    // The callbacks capture nothing, so they convert to the plain function pointers libsndfile
    // wants. The object reaches them as the user pointer, which must therefore be this
    // PresentedWav.
    SF_VIRTUAL_IO io() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return static_cast<PresentedWav*>(self)->length(); };
        io.seek = [](sf_count_t offset, int whence, void* self) {
            return static_cast<PresentedWav*>(self)->seek(offset, whence);
        };
        io.read = [](void* out, sf_count_t count, void* self) {
            return static_cast<PresentedWav*>(self)->read(out, count);
        };
        io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
        io.tell = [](void* self) { return static_cast<PresentedWav*>(self)->position_; };
        return io;
    }

private:
    // The length of the presented file: chunks that follow the samples in the source are not
    // counted.
    sf_count_t length() const { return static_cast<sf_count_t>(header_.size()) + dataLength_; }

    sf_count_t seek(sf_count_t offset, int whence) {
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = position_;
        if (whence == SEEK_END) base = length();
        // The first test stops the sum from overflowing. A refused seek leaves the position where
        // it was; a seek past the end is accepted, and reads there give 0 bytes.
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
        position_ = base + offset;
        return position_;
    }

    sf_count_t read(void* out, sf_count_t count) {
        auto* to = static_cast<char*>(out);
        sf_count_t done = 0;
        const auto headerSize = static_cast<sf_count_t>(header_.size());
        // One read may cover the end of the header and the first samples. With a 44-byte header,
        // position 40 and 100 bytes wanted, 4 come from the header and 96 from the start of the
        // samples.
        if (count > 0 && position_ < headerSize) {
            const sf_count_t n = std::min(count, headerSize - position_);
            std::memcpy(to, header_.data() + position_, static_cast<size_t>(n));
            done = n;
        }
        const sf_count_t at = position_ + done - headerSize;  // within the samples
        if (done < count && at >= 0 && at < dataLength_) {
            const sf_count_t want = std::min(count - done, dataLength_ - at);
            const int64_t got = source_.readAt(dataOffset_ + at, to + done, want);
            // An error of the source shows up as a short read, and the position moves only by the
            // bytes delivered.
            if (got > 0) done += got;
        }
        position_ += done;
        return done;
    }

    // Borrowed, not owned.
    ByteSource& source_;
    const int64_t dataOffset_;
    const int64_t dataLength_;
    std::string header_;
    sf_count_t position_ = 0;
};

// Owns the descriptor it is given and closes it on destruction. Reads use pread, so they neither
// need nor move the descriptor's own offset.
class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    ~FileSource() override { ::close(fd_); }
    int64_t length() override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    int64_t readAt(int64_t offset, void* out, int64_t count) override {
        int64_t got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd_, static_cast<char*>(out) + got,
                                      static_cast<size_t>(count - got), offset + got);
            // A signal may interrupt the call before anything is read; it is simply repeated. An
            // error after some bytes returns those bytes, and -1 is kept for an error with nothing
            // read.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return got > 0 ? got : -1;
            if (n == 0) break;
            got += n;
        }
        return got;
    }

private:
    const int fd_;
};

// Holds a view, so the bytes must stay alive as long as the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    int64_t length() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t readAt(int64_t offset, void* out, int64_t count) override {
        if (offset < 0 || count <= 0 || static_cast<size_t>(offset) >= bytes_.size()) return 0;
        // Limited by what is left after the offset, so offset and count are never added and cannot
        // overflow.
        const size_t n = std::min(static_cast<size_t>(count), bytes_.size() - offset);
        std::memcpy(out, bytes_.data() + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    std::string_view bytes_;
};

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The frame at which window `k` ends (exclusive).
int64_t windowEnd(int64_t k, int64_t rate) {
    if (rate < 100) return k + 1;
    return (k + 1) / 100 * rate + (k + 1) % 100 * rate / 100;
}

// The largest magnitude of the channels' mean over `frames` interleaved frames, at most 1, a NaN
// counting as 1. The usual channel counts get loops the compiler can vectorise.
template <int kChannels>
float runPeakOf(const float* samples, int64_t frames, int64_t channels) {
    // A template argument of 0 means that the channel count is known only at run time.
    const int64_t step = kChannels > 0 ? kChannels : channels;
    const float scale = 1.0f / static_cast<float>(step);
    float peak = 0;
    for (int64_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int64_t c = 0; c < step; ++c) sum += samples[f * step + c];
        // The magnitude is taken after summing, so opposite channels cancel: 0.5 and -0.5 give 0,
        // not 0.5.
        const float magnitude = std::fabs(sum) * scale;
        const float value = magnitude <= 1.0f ? magnitude : 1.0f;  // above full scale, or NaN
        peak = value > peak ? value : peak;
    }
    return peak;
}

float runPeak(const float* samples, int64_t frames, int64_t channels) {
    switch (channels) {
        case 1:
            return runPeakOf<1>(samples, frames, 1);
        case 2:
            return runPeakOf<2>(samples, frames, 2);
        default:
            return runPeakOf<0>(samples, frames, channels);
    }
}

std::string positionLost() {
    return "position de lecture inaccessible, fichier probablement corrompu";
}

Result<std::vector<float>> analyse(ByteSource& source) {
    Result<WavLayout> layout = readLayout(source);
    if (!layout.ok()) return layout.error();
    // Declared before the SNDFILE so that it is destroyed after it; closing happens while the
    // callbacks' object still exists.
    PresentedWav presented(source, layout.value());
    SF_VIRTUAL_IO io = presented.io();
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &presented));
    // With no handle to ask, a null argument makes libsndfile describe the last failed open.
    if (!file) return failure(Failure::unreadable, sf_strerror(nullptr));

    const int64_t channels = info.channels;
    if (channels < 1 || info.frames < 1) return failure(Failure::empty);
    // Checked before the count is used to size the buffer.
    if (channels > BouncedWaveformAnalyzer::kMaxChannels) {
        return failure(Failure::unreadable, "nombre de canaux invraisemblable (" +
                                                std::to_string(channels) +
                                                "), fichier probablement corrompu");
    }
    const int64_t rate = info.samplerate;
    if (rate < 1) {
        return failure(Failure::unreadable,
                       "fréquence d'échantillonnage invalide (" + std::to_string(rate) + ")");
    }

    // Rounded up, as windows differ by a frame when the rate is not a multiple of 100: 22,050 Hz
    // gives 221.
    const int64_t longestWindow = rate < 100 ? 1 : (rate + 99) / 100;
    // Counted in frames. Stereo at 48,000 Hz gives 480 x 200 = 96,000, below the cap of 524,288.
    // At least one frame is kept so that a read can advance.
    const int64_t capacity =
        std::max<int64_t>(1, std::min(longestWindow * 200, kMaxBufferSamples / channels));
    std::vector<float> buffer;
    std::vector<float> values;
    try {
        buffer.resize(static_cast<size_t>(capacity * channels));
        // The windows that the claimed frames fill: 72,000 frames at 48,000 Hz give 100 + 50 =
        // 150. The 2 added below leaves room for a partial last window.
        const int64_t expected =
            rate < 100 ? info.frames : info.frames / rate * 100 + info.frames % rate * 100 / rate;
        values.reserve(static_cast<size_t>(std::min(expected, kMaxReservedValues) + 2));
    } catch (const std::bad_alloc&) {
        return failure(Failure::unreadable,
                       "tampon de " + std::to_string(capacity) + " trames impossible");
    }

    sf_count_t position = sf_seek(file.get(), 0, SEEK_CUR);
    if (position < 0) return failure(Failure::unreadable, positionLost());

    // The window state lives outside the read loop because a window can span two reads. Mono at
    // 22,050 Hz reads 44,200 frames at a time: 200 windows take 44,100, and the other 100 frames
    // begin a window that the next read finishes.
    float peak = 0;
    int64_t frame = 0;   // frames analysed so far
    int64_t window = 0;  // index of the current window
    int64_t end = windowEnd(0, rate);
    int64_t inWindow = 0;  // frames of the current window so far
    while (position < info.frames) {
        const sf_count_t got = sf_readf_float(file.get(), buffer.data(), capacity);
        // Tested before the count, so frames that came along with an error are not used.
        if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
            const char* why = sf_strerror(file.get());
            return failure(Failure::unreadable, why && *why
                                                    ? std::string(why)
                                                    : "lecture refusée, fichier probablement "
                                                      "corrompu");
        }
        // A file that yields fewer frames than announced ends here, and the envelope keeps what
        // was decoded.
        if (got <= 0) break;
        // Runs of frames up to the end of the current window.
        const float* sample = buffer.data();
        for (int64_t left = got; left > 0;) {
            // At least 1, since the window ends strictly increase and a reached end is replaced at
            // once; the inner loop therefore terminates.
            const int64_t run = std::min(left, end - frame);
            peak = std::max(peak, runPeak(sample, run, channels));
            sample += run * channels;
            left -= run;
            frame += run;
            inWindow += run;
            if (frame == end) {
                try {
                    values.push_back(peak);
                } catch (const std::bad_alloc&) {
                    return failure(Failure::unreadable, "enveloppe trop longue pour la mémoire");
                }
                peak = 0;
                inWindow = 0;
                end = windowEnd(++window, rate);
            }
        }
        position = sf_seek(file.get(), 0, SEEK_CUR);
        if (position < 0) return failure(Failure::unreadable, positionLost());
    }
    // The frames after the last full window get a value of their own. 1,000 frames at 44,100 Hz
    // fill windows ending at 441 and 882, and the remaining 118 make a third value.
    if (inWindow > 0) {
        try {
            values.push_back(peak);
        } catch (const std::bad_alloc&) {
            return failure(Failure::unreadable, "enveloppe trop longue pour la mémoire");
        }
    }
    // Reached when the header announced frames but none could be read.
    if (values.empty()) return failure(Failure::empty);
    return values;
}

}  // namespace

Result<std::vector<float>> BouncedWaveformAnalyzer::envelope(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the check for a
    // regular file is reached.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return failure(Failure::unreadable,
                       "ouverture impossible (" +
                           std::error_code(errno, std::generic_category()).message() + ")");
    }
    // Takes the descriptor before the check below, so the early return closes it too.
    FileSource source(fd);
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return failure(Failure::unreadable, "pas un fichier ordinaire");
    }
    return analyse(source);
}

// Runs the same analysis without copying the bytes; they must stay valid until this returns.
Result<std::vector<float>> BouncedWaveformAnalyzer::envelopeOfBytes(std::string_view file) {
    MemorySource source(file);
    return analyse(source);
}

}  // namespace qv
