#pragma once

// The engine's diagnostic log ("scrub_diag_pro.log"): ScrubDiagLog::log(text).
#include "engine/base/DiagnosticLogFile.h"
