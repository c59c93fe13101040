#pragma once

#include <string>

namespace qv::processPriority {

// The nice value the application's threads ask for while it keeps a DAW's time. The picture's
// whole chain (the link reader, the decoding, the composition, the software rasterizer's
// workers, the window's redraw) runs on ordinary threads; on a machine whose other programs keep
// every core busy they would get a share of a core each, and the preview composed a third of its
// pictures. Ten below the default puts them ahead of ordinary work and leaves the DAW's audio
// engine, which runs with a realtime policy, ahead of them.
constexpr int kLatencyCriticalNice = -10;

// What a raise did. `refused` counts threads the system kept where they were (it allows no
// lower value than `lowestAllowed`, from RLIMIT_NICE, without the right to choose any).
struct Outcome {
    int before = 0;         // the calling thread's nice value before
    int after = 0;          // and after
    int threadsRaised = 0;  // threads moved to `after`
    int refused = 0;
    int lowestAllowed = 0;
};

// Moves every thread of the process that runs above `nice` to it, or to the lowest value the
// system allows if that is still lower than the thread's own; threads already at or below keep
// theirs. Threads that these threads start later inherit their value. Never raises an error.
Outcome raiseAllThreads(int nice = kLatencyCriticalNice);

// One line for the log, in English: what was asked and what the system gave.
std::string describe(const Outcome& outcome, int asked = kLatencyCriticalNice);

}  // namespace qv::processPriority
