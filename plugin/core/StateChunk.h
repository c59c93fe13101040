#pragma once

// The plug-in's saved state inside the host session: magic 'QVRL', version 2, little-endian.
// The writer lays out every field; the reader checks each length and value and falls back to
// defaults, so no chunk, however damaged, can crash the host or leave half-read values.
// Thread: any (pure functions).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/core/SessionData.h"

namespace quorvelle::statechunk {

constexpr int32_t kMagic = 0x5156524C;  // bytes 4C 52 56 51
constexpr int32_t kVersion = 2;
// A longer instance name, or one that is not UTF-8, is not read (the instance takes a new one).
constexpr size_t kMaxInstanceNameBytes = 256;

std::vector<uint8_t> write(const SessionData& data);

enum class Header {
    empty,         // nothing to read
    tooShort,      // fewer than 8 bytes
    wrongMagic,    // another kind of block
    otherVersion,  // our magic, a version below ours
    newerVersion,  // our magic, written by a later version of the plug-in
    readable,
};

Header checkHeader(const uint8_t* bytes, size_t size);

struct BodyRead {
    // Segments and reels are what the chunk held within the plug-in's limits (possibly none);
    // bands, view, second front end and timecode box are the values to commit, defaults
    // included. Nothing in it is non-finite: such samples read as 0, such reels and band looks
    // are left out one by one.
    SessionData data;
    // What the reading changed or left out, for the log.
    std::vector<std::string> notes;
    // The chunk held segments or reels beyond the limits, or segments whose start was not a
    // number: they were not loaded, so the chunk is to be saved as it came.
    bool pastLimits = false;
};

// The body of a readable chunk, with the same limits as the messages that fill the session.
BodyRead readBody(const uint8_t* bytes, size_t size);

}  // namespace quorvelle::statechunk
