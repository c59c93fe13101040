#pragma once

namespace qv::media {

// Codes of the media layer's errors (Error::code); the message says what failed on what file.
enum class MediaErrorCode : int {
    openFailed = 101,            // not a local regular file, unreadable, not a movie
    unsupportedContainer = 102,  // not a QuickTime or MPEG-4 movie
    unsupportedCodec = 103,      // a first video track in a codec the layer does not decode
    readFailed = 104,            // a sample could not be read
    sessionFailed = 105,         // a decompression session could not be created
    readerFailed = 106,          // a reader could not be created or started
};

}  // namespace qv::media
