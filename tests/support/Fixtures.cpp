/*
 * Turns the text manifest of generated movies into Fixture values and finds their files.
 * loadFixtures reads the whole file, parseManifest goes through it line by line and parseLine
 * checks the columns. The parsing is strict: one bad line makes the whole load return no value, so
 * a test can't run on part of the list.
 */
#include "tests/support/Fixtures.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::test {

namespace {

constexpr const char* kNone = "-";

std::optional<std::string> unlessNone(const std::string& column) {
    if (column == kNone) return std::nullopt;
    return column;
}

template <typename T>
bool parseNumber(const std::string& text, T& out) {
    // The number must fill the whole column: "25" passes, while "25x" and an empty text are
    // refused.
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, out);
    return error == std::errc{} && next == end;
}

// "30000/1001" gives 30000 and 1001. A zero or negative part is refused, so the denominator can be
// divided by.
bool parseRate(const std::string& text, int& numerator, int& denominator) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    return parseNumber(text.substr(0, slash), numerator) &&
           parseNumber(text.substr(slash + 1), denominator) && numerator > 0 && denominator > 0;
}

std::optional<Fixture> parseLine(const std::string& line) {
    std::istringstream columns(line);
    std::string kind, width, height, rate, frames, timecode, audio, first;
    Fixture fixture;
    if (!(columns >> fixture.name >> kind >> fixture.container >> fixture.videoCodec >> width >>
          height >> rate >> frames >> timecode >> audio >> first)) {
        return std::nullopt;
    }
    std::string extra;
    // Exactly eleven columns are accepted, separated by white space; a name with a space in it
    // would shift the rest and add a twelfth.
    if (columns >> extra) return std::nullopt;
    fixture.startTimecode = unlessNone(timecode);
    fixture.audioCodec = unlessNone(audio);
    // Audio and invalid entries return before the numbers are parsed, so those columns may hold
    // "-" and the fields keep their defaults.
    if (kind == "audio") {
        fixture.kind = FixtureKind::AudioOnly;
        return fixture;
    }
    if (kind == "invalid") {
        fixture.kind = FixtureKind::NotAMovie;
        return fixture;
    }
    if (kind == "truncated") fixture.kind = FixtureKind::Truncated;
    if (kind == "still") fixture.kind = FixtureKind::StillImage;
    // An unknown kind has left the default Movie in place, which is how it is told apart and
    // refused here.
    if (kind != "movie" && fixture.kind == FixtureKind::Movie) return std::nullopt;
    // A still's rate column is not read; its rate stays 0/1.
    const bool hasRate = fixture.kind != FixtureKind::StillImage;
    if (!parseNumber(width, fixture.width) || !parseNumber(height, fixture.height) ||
        (hasRate && !parseRate(rate, fixture.rateNumerator, fixture.rateDenominator)) ||
        !parseNumber(frames, fixture.frames) || !parseNumber(first, fixture.firstIndex)) {
        return std::nullopt;
    }
    return fixture;
}

std::optional<std::vector<Fixture>> parseManifest(const std::string& text) {
    std::vector<Fixture> fixtures;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line.front() == '#') continue;
        auto fixture = parseLine(line);
        if (!fixture) return std::nullopt;
        fixtures.push_back(std::move(*fixture));
    }
    return fixtures;
}

}  // namespace

std::filesystem::path fixturesDir() {
    const char* fromEnvironment = std::getenv("QV_FIXTURES_DIR");
    // A variable that is set but empty counts as unset.
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return QV_FIXTURES_DIR;
}

std::string fixturePath(const std::string& name) {
    return std::filesystem::absolute(fixturesDir() / name).string();
}

std::optional<std::vector<Fixture>> loadFixtures() {
    std::ifstream file(fixturesDir() / "fixtures.txt");
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return parseManifest(text.str());
}

}  // namespace qv::test
