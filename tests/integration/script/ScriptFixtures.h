#pragma once
// Helpers for the script tests: zip archives made with libzip, precompiled
// chunks, and a capture of the process-wide log.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <lua.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"
#include "platform/desktop/LuaScriptHost.h"

namespace preflight::testing {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes an archive holding the entries, stored (not compressed) so that a test
// can damage a known byte of an entry's data.
inline void writeZip(const std::string& path, const ZipEntries& entries) {
  int error = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr) << "zip_open " << error;
  for (const auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0) << zip_strerror(za);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// A chunk compiled by this Lua build, as luac would write it.
inline std::string compileChunk(const std::string& source) {
  lua_State* L = luaL_newstate();
  std::string out;
  if (luaL_loadstring(L, source.c_str()) == LUA_OK) {
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
          static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
          return 0;
        },
        &out, 1);
  }
  lua_close(L);
  return out;
}

// Keeps every log line while it lives; the default sink (stderr) comes back after.
class LogCapture {
 public:
  LogCapture() {
    log::setSink([this](const std::string& line) { lines_.push_back(line); });
  }
  ~LogCapture() {
    log::setSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  }
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& part) const {
    for (const auto& l : lines_) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> lines_;
};

// Runs a chunk; a Lua error fails the test with its message.
inline void expectLua(LuaScriptHost& host, const std::string& code) {
  try {
    host.run(code, "test");
  } catch (const ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
}

}  // namespace preflight::testing
