#include "app/learn/BounceWavProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {
namespace {

uint32_t u32At(std::string_view bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t u16At(std::string_view bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

std::optional<BounceWavShape> BounceWavProbe::probeBytes(std::string_view head) {
    const std::string_view bytes = head.substr(0, kHeaderBytes);
    if (bytes.size() < 13) return std::nullopt;
    const std::string_view magic = bytes.substr(0, 4);
    if (magic != "RIFF" && magic != "RF64" && magic != "BW64") return std::nullopt;
    if (bytes.substr(8, 4) != "WAVE") return std::nullopt;

    uint32_t channels = 0, sampleRate = 0, bitsPerSample = 0;
    uint64_t p = 12;
    while (true) {
        if (p + 8 > bytes.size()) return std::nullopt;
        const std::string_view id = bytes.substr(p, 4);
        const uint32_t size = u32At(bytes, p + 4);
        if (id == "fmt " && p + 8 + 16 <= bytes.size()) {
            channels = u16At(bytes, p + 10);
            sampleRate = u32At(bytes, p + 12);
            bitsPerSample = u16At(bytes, p + 22);
        }
        if (id == "data") break;
        p += 8 + uint64_t{size} + (size & 1);
    }
    if (channels < 1 || sampleRate < 1 || bitsPerSample < 1) return std::nullopt;
    const uint64_t bytesPerSecond = uint64_t{sampleRate} * channels * (bitsPerSample / 8);
    return BounceWavShape{static_cast<int64_t>(p + 8), static_cast<double>(bytesPerSecond)};
}

std::optional<BounceWavShape> BounceWavProbe::probe(const std::string& path) {
    // Non-blocking, so that a pipe planted under a WAV name cannot stall the main thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        head.resize(kHeaderBytes);
        size_t got = 0;
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) got = 0;  // a read error gives no shape
                break;
            }
            got += static_cast<size_t>(n);
        }
        head.resize(got);
    }
    ::close(fd);
    return probeBytes(head);
}

}  // namespace qv
