#pragma once
// The framework layer that game scripts build on: our own, small, preloaded
// into every LuaScriptHost as Lua modules. Loading it (GameApp does, at the
// hand-over) defines the globals
//   class(name, super)  a class table with new(...), which calls ctor(...);
//                       instances know .class, classes .super and .__cname
//   iskindof(obj, name), printf(fmt, ...), printLog(tag, fmt, ...)
//   crypto.md5(text)    lower-case hexadecimal MD5 of the text's bytes
//   io.writefile(path, content, mode = "w+b") -> true or false
//   device.platform     "windows", "mac", "linux", "android" or "ios"
//   handler, checknumber, checkint, checkbool, checktable, isset, clone,
//   table.keys, table.nums, table.merge, io.exists, io.readfile
//   components (bind, unbind, get, register) and its base class Component
//   engine.platform, engine.memoryKB(), engine.collect()
// framework.init reads the debug and screen settings (DEBUG, DEBUG_FPS,
// DEBUG_MEM, CONFIG_SCREEN_*) from the globals into framework.config, so the
// settings are published as globals before it loads.

namespace preflight {

class LuaScriptHost;

// Preloads the modules of kFrameworkInitModules (platform/ScriptHost.h) and
// the framework's native helpers.
void preloadFramework(LuaScriptHost& host);

}  // namespace preflight
