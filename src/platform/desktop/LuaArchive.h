#pragma once
// Reading a zip archive of Lua modules into a Lua state. Engine thread only.
#include <lua.hpp>
#include <string>

namespace preflight {

// The module name of an archive entry: "a/b.lua" and "a/b.luac" give "a.b";
// "" for an entry that holds no module.
std::string moduleNameOfEntry(const std::string& entry);

// Compiles every module of the archive (mode as for luaL_loadbufferx) and, only
// when all of them compile, stores each chunk under its module name in the
// registry table registryKey, replacing earlier ones. "" on success, otherwise
// what is wrong with the archive; the Lua stack is left as it was.
std::string loadCodeArchive(lua_State* L, const std::string& path, const char* mode, const char* registryKey);

}  // namespace preflight
