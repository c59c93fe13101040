// The envelope analysis of a long bounce, on real files and real time:
// - speed: the envelope of a 2-hour 48 kHz stereo 24-bit WAV file (about 2 GB) against a bare
//   sf_readf_float loop over the same file, best of three rounds each, the file in the page
//   cache (a first untimed read puts it there);
// - memory: the peak resident set that the analysis adds, in a fresh process, for 10 and 40
//   minutes (and the 2 hours) of the same format: the read buffer is one and the same whatever
//   the length; only the envelope itself (4 bytes per hundredth of a second) grows with it.
//
// The files are generated streaming (one second at a time, never held whole) into the build
// tree's benchmark folder on the first run and reused afterwards; no test or CI stage makes them.
// Usage: envelope_bench [BENCH_FIXTURES_DIR]

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/learn/BouncedWaveformAnalyzer.h"
#include "tests/learn/WavBytes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBits = 24;
constexpr int kRounds = 3;

qv::test::WavSpec benchSpec() {
    return qv::test::WavSpec{.sampleRate = kRate, .channels = kChannels, .bits = kBits};
}

uint64_t dataBytes(int64_t seconds) { return uint64_t(seconds * kRate) * kChannels * kBits / 8; }

// Writes `seconds` of a slowly swelling noise, a second at a time, unless the file is there with
// the right size.
bool makeFile(const std::string& path, int64_t seconds) {
    const std::string header = qv::test::wavHeader(benchSpec(), dataBytes(seconds));
    std::error_code error;
    if (std::filesystem::file_size(path, error) == header.size() + dataBytes(seconds)) return true;
    std::printf("generating %s (%lld s)...\n", path.c_str(), static_cast<long long>(seconds));
    std::fflush(stdout);
    const std::string partial = path + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << header;
    std::string second;
    uint32_t noise = 12345;
    for (int64_t s = 0; s < seconds && out; ++s) {
        second.clear();
        for (int64_t f = 0; f < kRate; ++f) {
            noise = noise * 1664525u + 1013904223u;
            const double level = 0.5 + 0.4 * std::sin(0.0001 * static_cast<double>(s * kRate + f));
            const double value = level * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
            for (int c = 0; c < kChannels; ++c) qv::test::putSample(second, benchSpec(), value);
        }
        out.write(second.data(), static_cast<std::streamsize>(second.size()));
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", partial.c_str());
        return false;
    }
    std::filesystem::rename(partial, path, error);
    return !error;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reference: every sample of the file as float through libsndfile, nothing else.
double bareRead(const std::string& path, double& checksum) {
    const auto start = Clock::now();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    std::vector<float> buffer(size_t(96000) * info.channels);
    double sum = 0;
    while (const sf_count_t got = sf_readf_float(file, buffer.data(), 96000))
        sum += buffer[0] + buffer[size_t(got - 1) * info.channels];
    sf_close(file);
    checksum += sum;
    return secondsSince(start);
}

double envelopeRead(const std::string& path, size_t& values) {
    const auto start = Clock::now();
    const auto result = qv::BouncedWaveformAnalyzer::envelope(path);
    const double seconds = secondsSince(start);
    if (!result.ok()) {
        std::fprintf(stderr, "envelope failed: %s\n", result.error().message.c_str());
        return -1;
    }
    values = result.value().size();
    return seconds;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// In a fresh process (this program run again with --peak), so that nothing the benchmark freed
// before is reused: the resident set's high-water mark after the envelope of `path`, less the
// resident set before it.
int measurePeak(const char* path) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
    const long before = statusKiB("VmRSS:");
    const auto result = qv::BouncedWaveformAnalyzer::envelope(path);
    if (!result.ok()) return 1;
    std::printf("%ld\n", statusKiB("VmHWM:") - before);
    return 0;
}

long envelopePeakGrowthKiB(const std::string& path) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --peak '" + path + "'";
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return -1;
    long growth = -1;
    if (std::fscanf(child, "%ld", &growth) != 1) growth = -1;
    return ::pclose(child) == 0 ? growth : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak") return measurePeak(argv[2]);
    const std::string folder = argc > 1 ? argv[1] : QV_BENCH_FIXTURES_DIR;
    std::filesystem::create_directories(folder);
    const std::string twoHours = folder + "/envelope-2h-48k-stereo-24.wav";
    const std::string tenMinutes = folder + "/envelope-10min-48k-stereo-24.wav";
    const std::string fortyMinutes = folder + "/envelope-40min-48k-stereo-24.wav";
    if (!makeFile(twoHours, 7200) || !makeFile(tenMinutes, 600) || !makeFile(fortyMinutes, 2400))
        return 1;

    double checksum = 0;
    size_t values = 0;
    bareRead(twoHours, checksum);  // into the page cache, untimed
    double bare = 1e9, envelope = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bare = std::min(bare, bareRead(twoHours, checksum));
        envelope = std::min(envelope, envelopeRead(twoHours, values));
    }
    if (bare <= 0 || envelope <= 0) return 1;
    std::printf("2-hour 48 kHz stereo 24-bit file (%.2f GB), best of %d:\n",
                static_cast<double>(std::filesystem::file_size(twoHours)) / 1e9, kRounds);
    std::printf("  bare sf_readf_float loop   %7.3f s  (%.0f MB/s)\n", bare,
                static_cast<double>(dataBytes(7200)) / 1e6 / bare);
    std::printf("  envelope (%zu values)  %7.3f s  ratio %.2f x the bare loop\n", values, envelope,
                envelope / bare);

    std::printf("peak resident set added by the envelope, in a process of its own:\n");
    long rest[3] = {};
    const std::pair<const std::string*, int> runs[] = {
        {&tenMinutes, 10}, {&fortyMinutes, 40}, {&twoHours, 120}};
    for (int i = 0; i < 3; ++i) {
        const long peak = envelopePeakGrowthKiB(*runs[i].first);
        const long values = runs[i].second * 60 * 100 * 4 / 1024;
        rest[i] = peak - values;
        std::printf("  %3d min (%4.2f GB): %5ld KiB = the envelope %4ld KiB + the rest %5ld KiB\n",
                    runs[i].second,
                    static_cast<double>(std::filesystem::file_size(*runs[i].first)) / 1e9, peak,
                    values, rest[i]);
    }
    if (rest[0] > 0) {
        std::printf("  the rest at 40 min against 10 min: %.2f (the file is 4 x as long)\n",
                    double(rest[1]) / double(rest[0]));
    }
    std::printf("(checksum %.3f)\n", checksum);
    return 0;
}
