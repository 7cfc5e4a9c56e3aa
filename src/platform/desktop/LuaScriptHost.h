#pragma once
// The script host on Lua 5.4. Engine thread only; one lua_State per host.
//
// Module lookup, in this order: package.preload, the modules of loaded code
// archives, then package.path. Native (C) modules are never loaded. Each
// ";"-separated entry of package.path is either
//   - a template with "?" (every "?" becomes the module name with dots as
//     slashes: "lib/?.lua" finds "a.b" in "lib/a/b.lua"), or
//   - a plain directory entry such as "src/": "<entry><name as path>.lua", so
//     "src/" finds "app.Startup" in "src/app/Startup.lua" (a "/" is put
//     between the two when the entry lacks one).
// Empty entries are skipped. Relative files are taken against the module root
// (Options), or the current directory when it is empty. The path starts as "?.lua".
//
// Code archives are zip files whose entries "a/b.lua" or "a/b.luac" become the
// module "a.b"; every chunk is compiled when the archive loads, so a damaged
// archive (not a zip, a bad checksum, a chunk that does not compile) is refused
// whole with a log line, and none of its modules replaces an earlier one. A
// later archive's module replaces an earlier archive's module of the same name.
//
// Errors from require and call arrive as ScriptError carrying the error value
// as text. Outside a running script call, traceback() gives the stack of the
// last script error, captured where it was raised.
#include <lua.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ScriptHost.h"
#include "platform/SystemInfo.h"

namespace preflight {

class LuaScriptHost : public ScriptHost {
 public:
  struct Options {
    // Gives the framework's device.platform ("windows", "linux", "mac", "android", "ios").
    TargetPlatform platform = TargetPlatform::Linux;
    std::string moduleRoot;  // base of relative search entries; "" for the current directory
    // Whether precompiled (binary) chunks load. Lua checks a chunk's header
    // against this VM but not its instructions, so a build that ships only
    // sources can turn them off.
    bool precompiledChunks = true;
  };

  LuaScriptHost() : LuaScriptHost(Options{}) {}
  explicit LuaScriptHost(Options options);
  ~LuaScriptHost() override;
  LuaScriptHost(const LuaScriptHost&) = delete;
  LuaScriptHost& operator=(const LuaScriptHost&) = delete;

  lua_State* state() { return L_; }
  // The host that owns a state (also from a coroutine of it).
  static LuaScriptHost& of(lua_State* L);
  // Expires when the host is destroyed; holders of Lua references check it.
  std::weak_ptr<void> lifetime() const { return alive_; }
  const std::string& platformName() const { return platformName_; }
  const std::string& moduleRoot() const { return moduleRoot_; }
  // The mode given to Lua's loader: "bt", or "t" when precompiled chunks are off.
  const char* chunkMode() const { return precompiled_ ? "bt" : "t"; }

  std::string searchPath() override;
  void setSearchPath(const std::string& path) override;
  void preload(const std::string& name, ModuleLoader loader) override;
  // A loader that pushes the module's value (a C function, called as
  // require calls loaders: with the name and the loader data).
  void preloadFunction(const std::string& name, lua_CFunction loader);
  // A module given as Lua source, compiled when first required.
  void preloadSource(const std::string& name, std::string_view source);
  bool isPreloaded(const std::string& name) override;
  bool isLoaded(const std::string& name) override;
  void forget(const std::string& name) override;
  void require(const std::string& name) override;
  void call(const std::string& module, const std::string& function) override;
  bool loadArchive(const std::string& fullPath) override;
  void setErrorHandler(ErrorHandler handler) override;
  void reportError(const std::string& error) override;
  std::string traceback(const std::string& message, int level) override;
  double memoryKB() override;
  void collectGarbage() override;
  void exit(int code) override;
  bool exited() const override { return exited_; }
  int exitCode() const override { return exitCode_; }

  // Runs a chunk of Lua source. Throws ScriptError.
  void run(std::string_view source, const std::string& chunkName);
  // Requires the framework layer's four init modules in their order
  // (LuaFramework.h). Throws ScriptError.
  void loadFramework();
  // lua_pcall of the function below nargs arguments on the stack, with the
  // host's message handler. On an error the stack is left as before the
  // function was pushed and ScriptError is thrown.
  void protectedCall(int nargs, int nresults);

 private:
  void installSearchers();
  void replaceExit();

  lua_State* L_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::string platformName_;
  std::string moduleRoot_;
  bool precompiled_;
  ErrorHandler handler_;
  int running_ = 0;  // depth of protected calls in progress
  bool exited_ = false;
  int exitCode_ = 0;
};

}  // namespace preflight
