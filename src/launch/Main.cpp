/*
 * Prepares the script host and the file system, then runs start-up with its exceptions routed to
 * the error handler. The handler is installed first so that it covers the later steps.
 */
#include "launch/Main.h"

#include <exception>

#include "platform/Log.h"

namespace preflight {

ErrorHandler makeErrorHandler(ScriptHost& script) {
  return [&script](const std::string& error) {
    const std::string rule(40, '-');
    log::print(rule);
    log::print(kScriptErrorTag + error + "\n");
    log::print(script.traceback("", kErrorTraceLevel));
    log::print(rule);
  };
}

void runEntry(Platform& platform, Settings& settings, ControllerFactory makeController) {
  platform.script.setErrorHandler(makeErrorHandler(platform.script));
  platform.script.setSearchPath(platform.script.searchPath() + ";src/");
  platform.fs.setPopupNotify(false);
  try {
    Startup startup(platform, settings, std::move(makeController), "Startup");
    startup.run();
  } catch (const std::exception& e) {
    // The exception stops here and runEntry returns normally, so runLaunch can still enter the
    // loop.
    platform.script.reportError(e.what());
  }
}

}  // namespace preflight
