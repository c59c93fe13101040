#pragma once

#include <optional>

#include "app/model/WaveformViewModel.h"

namespace qv {

// Warms the scripting client at launch: its compiled form is run once with "--help" on a
// detached thread, standard streams on /dev/null, and waited for there; its outcome is never
// read. The script form and a missing client start nothing. Answers whether a run was started.
// Thread: any; returns at once.
bool prewarmPtslExecutable(const std::optional<WaveformViewModel::PtslExecutable>& client);

}  // namespace qv
