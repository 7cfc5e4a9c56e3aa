/*
 * Embeds one Lua state in C++ and runs scripts in it. The constructor stores the host's pointer in
 * the state's extra space, which Lua copies into new coroutines, so the C functions registered
 * here find their host from whichever one calls them. The preload methods fill package.preload and
 * loadArchive fills a registry table; require then asks the searchers in turn until one yields a
 * loader. Scripts started by require, call and run pass through protectedCall, where
 * messageHandler saves the stack and a Lua error becomes a ScriptError.
 */
#include "platform/desktop/LuaScriptHost.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Log.h"
#include "platform/desktop/LuaArchive.h"
#include "platform/desktop/LuaFramework.h"
#include "platform/desktop/LuaModulePath.h"

// Functions registered with Lua below may be left by a Lua error (a longjmp).
// They keep C++ objects with destructors in inner scopes that end before any
// call that can raise one, and turn C++ exceptions into Lua errors there.

namespace preflight {
namespace {

constexpr const char* kLastTraceback = "preflight.lastTraceback";
constexpr const char* kArchiveModules = "preflight.archiveModules";
constexpr const char* kModuleLoaderMeta = "preflight.ModuleLoader";

// The error value as text, and the stack where it was raised kept for traceback().
int messageHandler(lua_State* L) {
  // luaL_tolstring honours __tostring, so a table raised as an error still becomes text. The stack
  // has to be recorded here, because lua_pcall has unwound it by the time it returns; level 1
  // leaves this handler out of it.
  luaL_tolstring(L, 1, nullptr);
  luaL_traceback(L, L, nullptr, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, kLastTraceback);
  return 1;
}

// Goes through the registry's table of loaded modules, not the global "package", so a script that
// reassigns that global does not change what the host works on. Leaves exactly one value on the
// stack.
void pushPackage(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  lua_remove(L, -2);
}

void pushPackageField(lua_State* L, const char* field) {
  pushPackage(L);
  lua_getfield(L, -1, field);
  lua_remove(L, -2);
}

int runModuleLoader(lua_State* L) {
  auto* loader = static_cast<ModuleLoader*>(lua_touserdata(L, lua_upvalueindex(1)));
  bool failed = false;
  {
    try {
      ModuleLoader run = *loader;  // the loader may forget its own module
      run();
    } catch (const std::exception& e) {
      lua_pushstring(L, e.what());
      failed = true;
    } catch (...) {
      lua_pushstring(L, "unknown C++ exception in a module loader");
      failed = true;
    }
  }
  if (failed) return lua_error(L);
  // With no value returned, require records true in package.loaded, unless the loader stored
  // something there itself.
  return 0;
}

// Runs as __gc. Lua frees only the raw memory of a userdata, so the object that preload built in
// it needs this explicit destructor call.
int destroyModuleLoader(lua_State* L) {
  static_cast<ModuleLoader*>(luaL_checkudata(L, 1, kModuleLoaderMeta))->~ModuleLoader();
  return 0;
}

int runSourceModule(lua_State* L) {
  size_t len = 0;
  const char* source = lua_tolstring(L, lua_upvalueindex(1), &len);
  const char* chunkName = lua_tostring(L, lua_upvalueindex(2));
  if (luaL_loadbufferx(L, source, len, chunkName, "t") != LUA_OK) return lua_error(L);
  // require passes the name and the loader data, so the stack is name, data, chunk. Moving the
  // chunk to slot 1 makes it chunk, name, data: the top is 3 and the chunk is called with 2
  // arguments, as a module loaded from a file would be.
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

int archiveSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, kArchiveModules);
  // A searcher answers with a loader and a value that require hands on to it, or with a text that
  // require adds to its "not found" message.
  if (lua_getfield(L, -1, name) == LUA_TFUNCTION) {
    lua_pushliteral(L, ":archive:");
    return 2;
  }
  lua_pushfstring(L, "no module '%s' in the loaded code archives", name);
  return 1;
}

int pathSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  pushPackageField(L, "path");
  const char* path = lua_tostring(L, -1);
  if (!path) return luaL_error(L, "'package.path' must be a string");
  LuaScriptHost& host = LuaScriptHost::of(L);
  int status = LUA_OK;
  {
    ModuleFile found = findModuleFile(name, path, host.moduleRoot());
    if (!found.found) {
      lua_pushlstring(L, found.tried.data(), found.tried.size());
      return 1;
    }
    // The "@" tells Lua that the chunk name is a file name, which error messages then show as a
    // path. The "=" used for other chunks means that the rest is shown as it stands.
    std::string chunkName = "@" + found.file;
    status =
        luaL_loadbufferx(L, found.content.data(), found.content.size(), chunkName.c_str(), host.chunkMode());
    // Pushed in both cases, so the file name is at -1 and the chunk or the error message at -2.
    // The C++ strings end with this block; what follows reads only Lua's copies.
    lua_pushlstring(L, found.file.data(), found.file.size());
  }
  if (status != LUA_OK) {
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, lua_tostring(L, -1),
                      lua_tostring(L, -2));
  }
  return 2;
}

// os.exit goes through the host, so the engine loop ends in order and the
// program returns the code.
int scriptExit(lua_State* L) {
  int code = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) {
    code = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else {
    code = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
  }
  // This only records the code and returns, so the script's next statements still run; exited()
  // and exitCode() report the request.
  LuaScriptHost::of(L).exit(code);
  return 0;
}

// print writes one line to the process-wide log, which the build settings silence.
int scriptPrint(lua_State* L) {
  // Counted before luaL_buffinit, since the buffer may keep values of its own on the stack.
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len = 0;
  const char* line = lua_tolstring(L, -1, &len);
  try {
    log::print(std::string(line, len));
  } catch (...) {
    // A failing log sink must not take the script down with it.
  }
  return 0;
}

// Runs inside protectedCall, so a failed lookup, an error in an __index metamethod and an error in
// the function itself all reach the caller of call() the same way.
int callModuleFunction(lua_State* L) {
  const char* module = lua_tostring(L, 1);
  const char* function = lua_tostring(L, 2);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, module);
  // A module that set a global of its name and returned nothing is found there.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_getglobal(L, module);
  }
  if (!lua_istable(L, -1)) return luaL_error(L, "module '%s' is not loaded", module);
  if (lua_getfield(L, -1, function) == LUA_TNIL) {
    return luaL_error(L, "module '%s' has no function '%s'", module, function);
  }
  lua_call(L, 0, 0);
  return 0;
}

}  // namespace

LuaScriptHost::LuaScriptHost(Options options)
    : L_(luaL_newstate()),
      platformName_(systemName(options.platform)),
      moduleRoot_(std::move(options.moduleRoot)),
      precompiled_(options.precompiledChunks) {
  if (!L_) throw ScriptError("cannot create a Lua state");
  *static_cast<LuaScriptHost**>(lua_getextraspace(L_)) = this;
  // The libraries open first because the steps below replace parts of them. The loader metatable
  // has to exist before the first preload, or that loader's userdata would get no __gc and its
  // destructor would not run.
  luaL_openlibs(L_);
  lua_newtable(L_);
  lua_setfield(L_, LUA_REGISTRYINDEX, kArchiveModules);
  luaL_newmetatable(L_, kModuleLoaderMeta);
  lua_pushcfunction(L_, destroyModuleLoader);
  lua_setfield(L_, -2, "__gc");
  lua_pop(L_, 1);
  lua_register(L_, "print", scriptPrint);
  installSearchers();
  replaceExit();
  setSearchPath("?.lua");
  preloadFramework(*this);
}

LuaScriptHost::~LuaScriptHost() {
  // Expires lifetime() before lua_close, so finalizers that run during the close already see the
  // host as gone.
  alive_.reset();
  lua_close(L_);
}

LuaScriptHost& LuaScriptHost::of(lua_State* L) {
  return **static_cast<LuaScriptHost**>(lua_getextraspace(L));
}

// Builds a new searchers table whose order is the lookup order. Lua's preload searcher is kept in
// slot 1, and its stock searchers for files and C libraries are left out. require reads the field
// on each call, so replacing the table is enough.
void LuaScriptHost::installSearchers() {
  pushPackage(L_);
  lua_getfield(L_, -1, "searchers");
  lua_rawgeti(L_, -1, 1);  // Lua's own package.preload searcher
  lua_createtable(L_, 3, 0);
  lua_insert(L_, -2);
  lua_rawseti(L_, -2, 1);
  lua_pushcfunction(L_, archiveSearcher);
  lua_rawseti(L_, -2, 2);
  lua_pushcfunction(L_, pathSearcher);
  lua_rawseti(L_, -2, 3);
  lua_setfield(L_, -3, "searchers");
  lua_pop(L_, 1);
  lua_pushliteral(L_, "");
  lua_setfield(L_, -2, "cpath");
  lua_pop(L_, 1);
}

void LuaScriptHost::replaceExit() {
  lua_getglobal(L_, LUA_OSLIBNAME);
  lua_pushcfunction(L_, scriptExit);
  lua_setfield(L_, -2, "exit");
  lua_pop(L_, 1);
}

std::string LuaScriptHost::searchPath() {
  pushPackageField(L_, "path");
  size_t len = 0;
  const char* s = lua_tolstring(L_, -1, &len);
  std::string path = s ? std::string(s, len) : "";
  lua_pop(L_, 1);
  return path;
}

void LuaScriptHost::setSearchPath(const std::string& path) {
  pushPackage(L_);
  lua_pushlstring(L_, path.data(), path.size());
  lua_setfield(L_, -2, "path");
  lua_pop(L_, 1);
}

void LuaScriptHost::preload(const std::string& name, ModuleLoader loader) {
  pushPackageField(L_, "preload");
  // Built in memory that Lua owns. The metatable is set only afterwards, so __gc cannot meet an
  // object that was never constructed. As an upvalue of the closure, the loader lives as long as
  // the closure does.
  new (lua_newuserdatauv(L_, sizeof(ModuleLoader), 0)) ModuleLoader(std::move(loader));
  luaL_setmetatable(L_, kModuleLoaderMeta);
  lua_pushcclosure(L_, runModuleLoader, 1);
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

void LuaScriptHost::preloadFunction(const std::string& name, lua_CFunction loader) {
  pushPackageField(L_, "preload");
  lua_pushcfunction(L_, loader);
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

void LuaScriptHost::preloadSource(const std::string& name, std::string_view source) {
  pushPackageField(L_, "preload");
  // Lua copies the text, so the view need not outlive this call.
  lua_pushlstring(L_, source.data(), source.size());
  lua_pushfstring(L_, "=%s", name.c_str());
  lua_pushcclosure(L_, runSourceModule, 2);
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 1);
}

bool LuaScriptHost::isPreloaded(const std::string& name) {
  pushPackageField(L_, "preload");
  bool found = lua_getfield(L_, -1, name.c_str()) != LUA_TNIL;
  lua_pop(L_, 2);
  return found;
}

bool LuaScriptHost::isLoaded(const std::string& name) {
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  bool found = lua_getfield(L_, -1, name.c_str()) != LUA_TNIL;
  lua_pop(L_, 2);
  return found;
}

// Clears both the loader and the loaded value, so the next require searches again, going on to the
// archives and the path. Archive modules stay registered.
void LuaScriptHost::forget(const std::string& name) {
  pushPackageField(L_, "preload");
  lua_pushnil(L_);
  lua_setfield(L_, -2, name.c_str());
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushnil(L_);
  lua_setfield(L_, -2, name.c_str());
  lua_pop(L_, 2);
}

void LuaScriptHost::require(const std::string& name) {
  lua_pushglobaltable(L_);
  lua_pushliteral(L_, "require");
  // A raw read skips any metatable on the globals; its __index could raise an error here, outside
  // the protected call. If require is missing, nil is called under protection and a ScriptError
  // results.
  lua_rawget(L_, -2);
  lua_remove(L_, -2);
  lua_pushlstring(L_, name.data(), name.size());
  protectedCall(1, 0);
}

void LuaScriptHost::call(const std::string& module, const std::string& function) {
  lua_pushcfunction(L_, callModuleFunction);
  lua_pushlstring(L_, module.data(), module.size());
  lua_pushlstring(L_, function.data(), function.size());
  protectedCall(2, 0);
}

bool LuaScriptHost::loadArchive(const std::string& fullPath) {
  std::string error = loadCodeArchive(L_, fullPath, chunkMode(), kArchiveModules);
  if (!error.empty()) {
    log::print("code archive " + fullPath + " refused: " + error);
    return false;
  }
  return true;
}

void LuaScriptHost::setErrorHandler(ErrorHandler handler) { handler_ = std::move(handler); }

void LuaScriptHost::reportError(const std::string& error) {
  if (handler_) {
    ErrorHandler h = handler_;  // the handler may replace itself
    h(error);
  } else {
    log::print(error);
  }
}

std::string LuaScriptHost::traceback(const std::string& message, int level) {
  // With no protected call in progress the script's frames are gone, so the saved stack is used
  // and level has no effect. Before the first error nothing is saved, and the live stack is taken
  // instead.
  if (running_ == 0) {
    if (lua_getfield(L_, LUA_REGISTRYINDEX, kLastTraceback) == LUA_TSTRING) {
      std::string stack = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      return message + "\n" + stack;
    }
    lua_pop(L_, 1);
  }
  luaL_traceback(L_, L_, message.c_str(), level);
  std::string text = lua_tostring(L_, -1);
  lua_pop(L_, 1);
  return text;
}

// Lua reports whole kilobytes and the remaining bytes separately: 2560 bytes come as 2 and 512,
// giving 2.5.
double LuaScriptHost::memoryKB() { return lua_gc(L_, LUA_GCCOUNT) + lua_gc(L_, LUA_GCCOUNTB) / 1024.0; }

void LuaScriptHost::collectGarbage() { lua_gc(L_, LUA_GCCOLLECT); }

void LuaScriptHost::exit(int code) {
  if (exited_) return;  // the process would have ended at the first
  exited_ = true;
  exitCode_ = code;
}

void LuaScriptHost::run(std::string_view source, const std::string& chunkName) {
  std::string name = "=" + chunkName;
  // A chunk that does not compile never reaches messageHandler, so the saved stack stays as it
  // was.
  if (luaL_loadbufferx(L_, source.data(), source.size(), name.c_str(), "t") != LUA_OK) {
    std::string message = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    throw ScriptError(message);
  }
  protectedCall(0, 0);
}

void LuaScriptHost::loadFramework() {
  for (const char* name : kFrameworkInitModules) require(name);
}

void LuaScriptHost::protectedCall(int nargs, int nresults) {
  // With a function and 2 arguments on an otherwise empty stack the top is 3, so base is 1. The
  // handler goes in at 1 and moves the function to 2. lua_pcall consumes the function and its
  // arguments, leaving the handler at base, below the results or the error.
  int base = lua_gettop(L_) - nargs;
  lua_pushcfunction(L_, messageHandler);
  lua_insert(L_, base);
  ++running_;
  int status = lua_pcall(L_, nargs, nresults, base);
  --running_;
  lua_remove(L_, base);
  if (status == LUA_OK) return;
  size_t len = 0;
  const char* s = lua_tolstring(L_, -1, &len);
  // Copied before the pop, after which Lua may free the string.
  std::string message = s ? std::string(s, len) : "(error value is not a text)";
  lua_pop(L_, 1);
  throw ScriptError(message);
}

}  // namespace preflight
