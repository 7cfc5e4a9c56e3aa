#pragma once
// Finding a module's source file along a ";"-separated search path (the rules
// are in LuaScriptHost.h). Plain C++, no Lua state involved.
#include <string>

namespace preflight {

struct ModuleFile {
  bool found = false;
  std::string file;     // the path that was read
  std::string content;  // its whole content
  std::string tried;    // when not found: "no file 'x'" lines joined by "\n\t"
};

// root is the base of relative entries ("" for the current directory).
ModuleFile findModuleFile(const std::string& name, const std::string& searchPath, const std::string& root);

}  // namespace preflight
