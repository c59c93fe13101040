// Writes seed streams for the MIDI byte machine fuzzer: each MMC command, a LOCATE, quarter
// frames with real-time bytes between them, and an over-long message.
// Usage: midi_seeds <folder>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void writeSeed(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes quarterFrames(int frames, int seconds) {
    const int values[8] = {frames & 0xF, frames >> 4, seconds & 0xF, seconds >> 4, 0, 0, 1, 2};
    Bytes out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(0xF1);
        if (i % 3 == 0) out.push_back(0xF8);
        out.push_back(uint8_t((i << 4) | values[i]));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Packet size byte, time step byte (ms), then the stream.
    for (uint8_t command = 1; command <= 5; ++command) {
        writeSeed(folder, "mmc_" + std::to_string(command),
                  {3, 10, 0xF0, 0x7F, 0x7F, 0x06, command, 0xF7});
    }
    writeSeed(
        folder, "locate",
        {5, 10, 0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21, 0x02, 0x03, 0x04, 0x32, 0xF7});
    Bytes mtc = {2, 10};
    for (int frame = 0; frame < 8; frame += 2) {
        const Bytes cycle = quarterFrames(frame, 1);
        mtc.insert(mtc.end(), cycle.begin(), cycle.end());
    }
    writeSeed(folder, "mtc", mtc);
    Bytes overlong = {31, 1, 0xF0, 0x7F, 0x7F, 0x06, 0x01};
    overlong.resize(300, 0x00);
    overlong.push_back(0xF7);
    writeSeed(folder, "overlong", overlong);
    return 0;
}
