#pragma once
// The script host: modules by name, archives of modules, errors, memory, exit.
// Launcher modules written in C++ are preloaded here under their names, so that
// reloading a module (a self-update) goes through the same tables as a script's.
#include <array>
#include <functional>
#include <stdexcept>
#include <string>

namespace preflight {

// The framework layer's init modules in the order GameApp loads them: its main
// module, its short forms, its component package, the engine's script side.
// The script host provides them (on the desktop, the Lua framework layer).
inline constexpr std::array<const char*, 4> kFrameworkInitModules{"framework.init", "framework.shortcodes",
                                                                  "framework.components", "engine.init"};

// A script error; the message is the error value as text.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Process exit codes of the launcher, documented for the command line.
inline constexpr int kExitNormal = 0;         // the game ended the process
inline constexpr int kExitFailure = 1;        // any other failure
inline constexpr int kExitBadArguments = 2;   // bad arguments or a bad settings file
inline constexpr int kExitByDialog = 3;       // "Quit", "Confirm", "Download" or "Update" was pressed
inline constexpr int kExitNoAnswer = 4;       // a dialog came up with no terminal and no answer policy
inline constexpr int kExitGameFailed = 5;     // the game did not start in a run without a window
inline constexpr int kExitStrict = 6;         // --strict: a file was given up or the game did not start
inline constexpr int kExitInterrupted = 130;  // SIGINT, or the window was closed
inline constexpr int kExitTerminated = 143;   // SIGTERM

using ModuleLoader = std::function<void()>;
using ErrorHandler = std::function<void(const std::string& error)>;

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual std::string searchPath() = 0;  // ";"-separated
  virtual void setSearchPath(const std::string& path) = 0;
  // Registers a loader that require() runs the first time the module is asked for.
  virtual void preload(const std::string& name, ModuleLoader loader) = 0;
  virtual bool isPreloaded(const std::string& name) = 0;
  virtual bool isLoaded(const std::string& name) = 0;
  // Removes the module from the preloaded and the loaded tables.
  virtual void forget(const std::string& name) = 0;
  // Loads a module once: preloaded, then from archives, then along the search
  // path. Throws ScriptError when it cannot be found or fails.
  virtual void require(const std::string& name) = 0;
  // Calls a function of a loaded module with no arguments. Throws ScriptError.
  virtual void call(const std::string& module, const std::string& function) = 0;
  // Makes every module in a zip archive loadable by its name. False, with a
  // message in the log, for a missing or damaged archive.
  virtual bool loadArchive(const std::string& fullPath) = 0;
  virtual void setErrorHandler(ErrorHandler handler) = 0;
  // Hands an uncaught error to the handler (or prints it when none is set).
  virtual void reportError(const std::string& error) = 0;
  // The script call stack as text, starting `level` frames up.
  virtual std::string traceback(const std::string& message, int level) = 0;
  virtual double memoryKB() = 0;
  virtual void collectGarbage() = 0;
  // Ends the process: the desktop host ends the loop and the program returns the
  // code; the sim host records it and stops the loop.
  virtual void exit(int code) = 0;
  virtual bool exited() const = 0;
  virtual int exitCode() const = 0;
};

}  // namespace preflight
