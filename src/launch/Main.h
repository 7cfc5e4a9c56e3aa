#pragma once
// The entry: the first thing the script host runs at process start. Engine
// thread only; runs once.
#include "launch/Startup.h"
#include "platform/Platform.h"
#include "platform/ScriptHost.h"
#include "settings/Settings.h"

namespace preflight {

// Names the kind of error in the handler's second line.
inline constexpr const char* kScriptErrorTag = "LUA ERROR: ";
// The handler's stack trace starts one frame above the handler itself.
inline constexpr int kErrorTraceLevel = 2;

// The process-wide handler for uncaught script errors. It prints four lines
// through the log (40 dashes; the tag, the error and a line break; the stack
// trace; 40 dashes), so it prints nothing once the build settings have
// silenced the log. The failed call is abandoned either way.
ErrorHandler makeErrorHandler(ScriptHost& script);

// In order: installs the error handler, appends ";src/" to the module search
// path, switches the facade's pop-up notices off, and constructs and runs
// Startup ("Startup"). An exception escaping start-up goes to the error handler
// as an uncaught script error would.
void runEntry(Platform& platform, Settings& settings, ControllerFactory makeController);

}  // namespace preflight
