#pragma once

// How much session data the plug-in keeps, whether it arrives as messages or in a saved chunk,
// and how a waveform segment is cut into "cache" lines for the application. A segment counts
// toward the segment limit by its pieces, so every held segment fits the link's line limit.
// Thread: any (constants and pure functions).

#include <cstddef>
#include <vector>

namespace quorvelle::limits {

// Segments held, counted in replay pieces ("cache" lines).
inline constexpr size_t kMaxSegments = 64;
// Samples of one stored segment (12,000,000 bytes of 32-bit floats).
inline constexpr size_t kMaxSegmentSamples = 3'000'000;
// Reels of one session.
inline constexpr size_t kMaxReels = 512;
// Samples of one "cache" line: about 7 MB of envelope text, well inside the 16 MiB line limit.
// Unusually wide values cut a piece earlier, at kCachePieceBytes of sample text.
inline constexpr size_t kCachePieceSamples = 1'000'000;
inline constexpr size_t kCachePieceBytes = 8'388'608;

// Where each piece of a segment begins; the count is the segment's share of kMaxSegments.
std::vector<size_t> pieceOffsets(const std::vector<float>& samples);

}  // namespace quorvelle::limits
