#pragma once
// The modules `StringUtil` and `FileUtil` for game scripts, preloaded so that
// require("StringUtil") and require("FileUtil") give them. Operations as in
// util/StringUtil.h and util/FileUtil.h; in Lua:
//   StringUtil.getInterceptString(text, pattern, include) -> lead, position | text
//   StringUtil.trim(nil) -> ""; StringUtil.jsonToTable(bad) raises "no json" .. bad
//   FileUtil.readFile(path) -> content | nil
//   FileUtil.checkDirOK(path) -> true | (no result)
#include <string>

#include "platform/Dirs.h"

namespace preflight {

class LuaScriptHost;

void preloadStringUtil(LuaScriptHost& host);
// dirs must outlive the host. The platform name is the host's.
void preloadFileUtil(LuaScriptHost& host, Dirs& dirs);

}  // namespace preflight
