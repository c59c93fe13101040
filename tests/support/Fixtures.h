#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// The movies that tools/make-fixtures generates before the tests that declare
// FIXTURES_REQUIRED movies. The folder is $QV_FIXTURES_DIR when set, else the build tree's.
std::filesystem::path fixturesDir();

// Absolute path of one generated file, for example fixturePath("h264_25.mp4").
std::string fixturePath(const std::string& name);

// Truncated: a movie that opens but whose frames are cut off; StillImage: one JPEG picture under
// a movie's name (no rate).
enum class FixtureKind { Movie, AudioOnly, NotAMovie, Truncated, StillImage };

// One line of the generator's manifest (see tools/make-fixtures for the columns).
struct Fixture {
    std::string name;
    FixtureKind kind = FixtureKind::Movie;
    std::string container;   // ffprobe's format family: "mov", "matroska", "avi"
    std::string videoCodec;  // ffprobe's codec name: "h264", "prores", "dnxhd", "mjpeg"
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 1;
    int frames = 0;
    std::optional<std::string> startTimecode;  // as ffprobe shows it: "01:00:00;00"
    std::optional<std::string> audioCodec;
    uint32_t firstIndex = 0;  // the index strip of frame n shows firstIndex + n

    std::string path() const { return fixturePath(name); }
};

// Reads fixturesDir()/fixtures.txt; no value when it is missing or a line does not parse.
std::optional<std::vector<Fixture>> loadFixtures();

}  // namespace qv::test
