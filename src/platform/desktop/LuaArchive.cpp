/*
 * Loads the Lua modules of a zip archive in two steps, so that a bad archive leaves the registry
 * table untouched. loadCodeArchive() walks the entries, names each through moduleNameOfEntry(),
 * reads it with readEntry() and compiles it into a temporary table. Only after the last entry are
 * the chunks copied over.
 */
#include "platform/desktop/LuaArchive.h"

#include <zip.h>

#include <memory>

namespace preflight {
namespace {

struct ArchiveCloser {
  // zip_discard closes without trying to write anything back, which suits an archive that is only
  // read.
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

bool endsWith(const std::string& s, const char* suffix, std::size_t n) {
  // The size must exceed the suffix, so an entry named just ".lua" does not match and gives no
  // empty module name.
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string openError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The entry's whole content; false with a message when it cannot be read
// (a bad checksum or a broken compressed stream among them).
bool readEntry(zip_t* za, zip_uint64_t index, std::string& content, std::string& error) {
  std::unique_ptr<zip_file_t, EntryCloser> f(zip_fopen_index(za, index, 0));
  if (!f) {
    error = zip_strerror(za);
    return false;
  }
  char buf[16384];
  zip_int64_t n;
  while ((n = zip_fread(f.get(), buf, sizeof buf)) > 0) content.append(buf, static_cast<std::size_t>(n));
  // Zero is the normal end and a negative count an error. content may already hold data by then,
  // so the caller must drop it on false.
  if (n < 0) {
    error = zip_file_strerror(f.get());
    return false;
  }
  return true;
}

}  // namespace

std::string moduleNameOfEntry(const std::string& entry) {
  std::string base;
  if (endsWith(entry, ".luac", 5)) {
    base = entry.substr(0, entry.size() - 5);
  } else if (endsWith(entry, ".lua", 4)) {
    base = entry.substr(0, entry.size() - 4);
  } else {
    return "";
  }
  for (char& c : base) {
    if (c == '/' || c == '\\') c = '.';
  }
  return base;
}

std::string loadCodeArchive(lua_State* L, const std::string& path, const char* mode,
                            const char* registryKey) {
  int code = 0;
  // ZIP_CHECKCONS makes the open itself fail on an archive whose directory records disagree.
  std::unique_ptr<zip_t, ArchiveCloser> za(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!za) return openError(code);
  std::string base = path.substr(path.find_last_of('/') + 1);
  int top = lua_gettop(L);
  lua_newtable(L);  // the archive's chunks, kept apart until all have compiled
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entryName = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), 0);
    if (!entryName) continue;
    std::string entry = entryName;
    std::string module = moduleNameOfEntry(entry);
    if (module.empty()) continue;
    std::string content, error;
    if (!readEntry(za.get(), static_cast<zip_uint64_t>(i), content, error)) {
      lua_settop(L, top);
      return entry + ": " + error;
    }
    // The leading "@" tells Lua that the name is a file's, so messages begin like
    // "game.zip/a/b.lua:12:".
    std::string chunkName = "@" + base + "/" + entry;
    if (luaL_loadbufferx(L, content.data(), content.size(), chunkName.c_str(), mode) != LUA_OK) {
      // Copied first, since lua_settop pops the message and Lua may then collect it.
      std::string message = lua_tostring(L, -1);
      lua_settop(L, top);
      return message;
    }
    // Two entries with one module name, such as "a/b.lua" and "a/b.luac", leave the later one in
    // place.
    lua_setfield(L, -2, module.c_str());
  }
  // The registry table must exist already; lua_settable below would raise a Lua error on nil.
  lua_getfield(L, LUA_REGISTRYINDEX, registryKey);
  lua_pushnil(L);
  while (lua_next(L, -3) != 0) {
    // The stack is chunks, registry table, key, value. A second key goes under the value for
    // lua_settable to consume, and the first stays for lua_next to continue from.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, -4);
  }
  lua_settop(L, top);
  return "";
}

}  // namespace preflight
