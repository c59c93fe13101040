#pragma once

#include <cstdint>

#include "engine/PixelBuffer.h"

namespace qv {

// Copies a composed frame into a caller's 8-bit BGRA buffer of `height` rows of `rowBytes`
// bytes: row by row when the sizes match (each row min(rowBytes, frame row bytes) long), else
// scaled to width x height with libswscale (bilinear; the byte order is kept). Used for every
// picture that goes to the card: reel frames and gap frames.
//
// False, with nothing promised about the buffer's content, when the frame is empty, `into` is
// null, width or height is not above 0, rowBytes is below width * 4, or the scaler cannot be set
// up or does not deliver every row. True only when the whole buffer was written.
//
// Thread: any. The scaler's set-up is kept per thread and reused while the sizes stay, so the
// card thread allocates only when a size changes.
bool copyFrameToBuffer(const PixelBuffer& frame, uint8_t* into, int width, int height,
                       int rowBytes);

}  // namespace qv
