#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::test {

// Writes 8-bit BGRA pixels (rows `bytesPerRow` apart, top row first) as an RGBA PNG file, for a
// person to look at what a test or a harness produced. False when the file cannot be written.
bool writePng(const std::string& path, const uint8_t* bgra, int width, int height,
              size_t bytesPerRow);

}  // namespace qv::test
