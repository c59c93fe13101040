/*
 * Reads the start of a WAV file and derives where its audio begins and how many bytes a second
 * takes. probe loads the bytes from disk, and probeBytes parses them with the shared chunk walker.
 */
#include "app/learn/BounceWavProbe.h"

#include "app/learn/WavChunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {

std::optional<BounceWavShape> BounceWavProbe::probeBytes(std::string_view head) {
    const std::string_view bytes = head.substr(0, kHeaderBytes);
    // Refuses any read past the bytes at hand, so a header still being written fails the walk.
    const WavReadExactly read = [bytes](int64_t offset, void* out, int64_t count) {
        if (offset < 0 || count < 0 || uint64_t(offset) + uint64_t(count) > bytes.size())
            return false;
        std::memcpy(out, bytes.data() + offset, size_t(count));
        return true;
    };
    const Result<WavChunks> chunks = walkWavChunks(int64_t(bytes.size()), read);
    if (!chunks) return std::nullopt;
    const WavFormat format = wavFormatOf(bytes.substr(size_t(chunks->fmtOffset), chunks->fmtSize));
    if (implausibleWavFormat(format) || format.bitsPerSample < 1) return std::nullopt;
    // 48,000 Hz, 2 channels and 24 bits give 48,000 x 2 x 3 = 288,000.
    const int64_t bytesPerSecond = format.sampleRate * format.channels * (format.bitsPerSample / 8);
    return BounceWavShape{chunks->dataOffset, static_cast<double>(bytesPerSecond)};
}

std::optional<BounceWavShape> BounceWavProbe::probe(const std::string& path) {
    // Non-blocking, so that a pipe planted under a WAV name cannot stall the main thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string head;
    // Anything but a regular file leaves head empty.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(kHeaderBytes);
        size_t got = 0;
        // A read may return less than asked, so it repeats until full or at the end of the file.
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) got = 0;  // a read error gives no shape
                break;
            }
            got += static_cast<size_t>(n);
        }
        // Drops the unread zero padding, which would otherwise be parsed as file content.
        head.resize(got);
    }
    ::close(fd);
    return probeBytes(head);
}

}  // namespace qv
