#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Which WAV file of a mix export holds which source. The client writes one file per source,
// named "<stem>_<source>.wav" (or "<source>.wav"); a name that merely contains a source's name
// can contain another's too ("FX" in "bounce_FX 2.wav"), so:
//   1. a file named exactly for a source is that source's;
//   2. otherwise a file goes to the longest source name it contains (none when two different
//      sources of that length tie);
//   3. with a single source and no file of its own, the first file serves it;
// and each file serves one source only. Nothing when a source has no file, or two files claim
// it: installing one source's envelope on another's band must never pass for a success.
//
// `files` are file names (no folder) whose extension is "wav" in any case, in listing order.
// The answer holds one file name per source, in the order of `sources`.
// Thread: any; no state.
std::optional<std::vector<std::string>> matchExportFiles(const std::vector<std::string>& files,
                                                         const std::vector<std::string>& sources,
                                                         std::string_view stem);

}  // namespace qv
