// Writes seed WAV files for the bounce probe and envelope fuzzers into the folder given: each
// container and sample format the learn reads, with extra and odd-sized chunks.
//   wav_seeds <folder>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/learn/WavBytes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wav_seeds <folder>\n");
        return 2;
    }
    using qv::test::WavSpec;
    using Container = WavSpec::Container;
    const WavSpec specs[] = {
        {.sampleRate = 48000, .channels = 2, .bits = 16},
        {.sampleRate = 22050, .channels = 1, .bits = 8},
        {.sampleRate = 44100, .channels = 2, .bits = 24, .extensible = true},
        {.sampleRate = 96000, .channels = 1, .bits = 32},
        {.sampleRate = 48000, .channels = 2, .bits = 32, .isFloat = true},
        {.sampleRate = 8000, .channels = 3, .bits = 64, .isFloat = true},
        {.sampleRate = 48000, .channels = 2, .bits = 24, .container = Container::rf64},
        {.sampleRate = 48000, .channels = 2, .bits = 16, .container = Container::bw64},
        {.sampleRate = 48000, .channels = 1, .bits = 16, .extraChunks = {{"LIST", "odd"}}},
        {.sampleRate = 150, .channels = 1, .bits = 16, .dataFirst = true},
    };
    int index = 0;
    for (const WavSpec& spec : specs) {
        const std::string bytes = qv::test::wavBytes(spec, 300, [](int64_t f, int c) {
            return std::sin(0.05 * static_cast<double>(f) + c) * 0.9;
        });
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(index++) + ".wav",
                      std::ios::binary)
            << bytes;
    }
    return 0;
}
