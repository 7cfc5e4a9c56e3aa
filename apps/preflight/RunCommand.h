#pragma once
// One whole launch of an app package on the desktop platform, headless. Engine
// (main) thread; returns when the process would end.
#include "RunOptions.h"

namespace preflight {

// Takes validated options (validateRunOptions). Returns the process exit code of
// src/platform/ScriptHost.h: kExitNormal when the game ended the process,
// kExitByDialog when a dialog did, kExitFailure for any other failure.
int runLaunch(const RunOptions& options);

}  // namespace preflight
