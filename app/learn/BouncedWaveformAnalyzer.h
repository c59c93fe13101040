#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/learn/WavChunks.h"
#include "engine/base/Result.h"

namespace qv {

// Reduces a finished bounce to the amplitude envelope that the overlay draws and the plug-in
// stores, 100 values a second, and deletes the work folders that earlier learns left behind.
//
// The samples are read with libsndfile: WAV in PCM from 8 to 32 bits or in 32- or 64-bit float,
// WAVE_FORMAT_EXTENSIBLE, RF64, and BW64 (which has RF64's layout). The chunk list is walked here;
// libsndfile only sees a canonical header made from the format and data chunks found, so that no
// malformed list reaches its parser.
//
// Thread: any; no shared state.
class BouncedWaveformAnalyzer {
public:
    // Error::code of a failed envelope; Error::message is a French detail for the diagnostic log
    // (empty for `empty`), or for `badFormat` the sentence the user reads of what is wrong with
    // the file: the caller words the rest.
    enum class Failure : int {
        // The file cannot be opened or read, or its channel count is implausible.
        unreadable = 1,
        // No frame, or no value produced.
        empty = 2,
        // The chunk list gives no samples to read (WavWalkFailure::malformed), or the format
        // chunk claims no channel, more than kMaxChannels, a sample rate or a sample size no
        // bounce has (implausibleWavFormat).
        badFormat = 3,
    };
    static constexpr int kMaxChannels = int(kMaxWavChannels);

    // One value in 0...1 per window of frames, in file order: the peak over the window of the
    // magnitude of the channels' mean (opposite channels cancel), at most 1, a NaN counting as 1.
    // Window k ends at frame floor((k + 1) x rate / 100), so the envelope keeps 100 values a
    // second at every rate, 22,050 Hz included; below 100 Hz each frame is a window. A short last
    // window still gives a value. Never a partial envelope after a failure.
    static Result<std::vector<float>> envelope(const std::string& path);
    // The same over a whole file held in memory.
    static Result<std::vector<float>> envelopeOfBytes(std::string_view file);

    static Failure failureOf(const Error& error) { return static_cast<Failure>(error.code); }

    // Deletes the entries beginning "quorvelle_learn_" (letter case as written) last modified
    // more than `olderThanSeconds` ago in the bounce fallback folder and in the chosen bounce
    // folder (once when both are the same). Only real folders and files of this user are
    // removed, without following any link; anything else is left alone. Hidden entries and
    // folders that cannot be listed are passed over. Returns the number of entries deleted.
    static int sweepLeftovers(double olderThanSeconds);

    // Ends (SIGKILL) the processes of this user, other than this process and its children, whose
    // arguments give "--wav" a file directly inside a work folder of one of those two folders: a
    // scripting client left bouncing by a run that ended before it (a crash). Returns how many.
    static int endLeftoverClients();
};

inline constexpr std::string_view kLearnWorkFolderPrefix = "quorvelle_learn_";

}  // namespace qv
