/*
 * Holds the script framework as Lua source in raw strings, with two C functions behind it, and
 * registers it all with a script host under module names. framework.init builds on the native
 * table from openNative() and sets globals such as class and device. framework.components and
 * engine.init use those globals, so each requires framework.init first; framework.shortcodes needs
 * only Lua's own library.
 */
#include "platform/desktop/LuaFramework.h"

#include "codec/Md5.h"
#include "platform/desktop/LuaScriptHost.h"

namespace preflight {
namespace {

// config copies the DEBUG and CONFIG_ globals when the module runs, so they must be set before it
// is first required. Method lookup goes from the instance to its class and then up the super
// chain. new() calls just the first ctor found that way, so a subclass with its own ctor must call
// the super's itself. iskindof() starts from the metatable and is meant for instances: given a
// class table it returns false. io.writefile() also checks the close, as buffered data may fail to
// reach the file only then.
constexpr const char* kInit = R"lua(
-- The framework's main module: classes, logging, digests, whole-file writes and
-- the device's platform name.
local native = require("framework.native")

local framework = {
  config = {
    debug = DEBUG or 0,
    debugFps = DEBUG_FPS or false,
    debugMem = DEBUG_MEM or false,
    screenWidth = CONFIG_SCREEN_WIDTH,
    screenHeight = CONFIG_SCREEN_HEIGHT,
    screenAutoscale = CONFIG_SCREEN_AUTOSCALE,
    screenAutoscaleCallback = CONFIG_SCREEN_AUTOSCALE_CALLBACK,
  },
}

function class(classname, super)
  if type(classname) ~= "string" then error("class name must be a text", 2) end
  if super ~= nil and type(super) ~= "table" then
    error("the super class of " .. classname .. " must be a class", 2)
  end
  local cls = {__cname = classname, super = super}
  cls.__index = cls
  if super then setmetatable(cls, {__index = super}) end
  function cls.new(...)
    local instance = setmetatable({}, cls)
    instance.class = cls
    if instance.ctor then instance:ctor(...) end
    return instance
  end
  return cls
end

function iskindof(obj, classname)
  local cls = type(obj) == "table" and getmetatable(obj) or nil
  while type(cls) == "table" do
    if cls.__cname == classname then return true end
    cls = cls.super
  end
  return false
end

function printf(fmt, ...)
  print(string.format(tostring(fmt), ...))
end

function printLog(tag, fmt, ...)
  print(string.format("[%s] %s", tostring(tag), string.format(tostring(fmt), ...)))
end

crypto = crypto or {}
crypto.md5 = native.md5

function io.writefile(path, content, mode)
  local file = io.open(path, mode or "w+b")
  if not file then return false end
  local written = file:write(content) ~= nil
  local closed = file:close()
  return written and closed == true
end

device = device or {}
device.platform = native.platform

framework.class = class
return framework
)lua";

// Running this module sets globals and adds to table and io; the returned table merely lists some
// of the functions. checkint() turns 2.5 into 3, -2.5 into -3 and a text that is no number into 0.
// checkbool(0) is true, as only nil and false count as false. clone() notes each copy before
// descending into it, which is what ends the recursion on a cycle. It copies table keys too, so
// the original key table finds nothing in the copy, while metatables are shared.
constexpr const char* kShortcodes = R"lua(
-- Short forms that game code uses everywhere.
local shortcodes = {}

function handler(obj, method)
  return function(...) return method(obj, ...) end
end

function checknumber(value, base)
  return tonumber(value, base) or 0
end

-- Rounds half away from zero.
function checkint(value)
  local n = checknumber(value)
  if n >= 0 then return math.floor(n + 0.5) end
  return math.ceil(n - 0.5)
end

function checkbool(value)
  return value ~= nil and value ~= false
end

function checktable(value)
  if type(value) ~= "table" then return {} end
  return value
end

function isset(t, key)
  return type(t) == "table" and t[key] ~= nil
end

-- A deep copy; shared and cyclic tables stay shared in the copy.
function clone(object)
  local copies = {}
  local function copy(o)
    if type(o) ~= "table" then return o end
    if copies[o] then return copies[o] end
    local c = {}
    copies[o] = c
    for k, v in pairs(o) do c[copy(k)] = copy(v) end
    return setmetatable(c, getmetatable(o))
  end
  return copy(object)
end

function table.keys(t)
  local keys = {}
  for k in pairs(t) do keys[#keys + 1] = k end
  return keys
end

function table.nums(t)
  local n = 0
  for _ in pairs(t) do n = n + 1 end
  return n
end

function table.merge(dest, src)
  for k, v in pairs(src) do dest[k] = v end
  return dest
end

function io.exists(path)
  local file = io.open(path, "rb")
  if not file then return false end
  file:close()
  return true
end

function io.readfile(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local content = file:read("a")
  file:close()
  return content
end

for _, name in ipairs({"handler", "checknumber", "checkint", "checkbool", "checktable", "isset", "clone"}) do
  shortcodes[name] = _G[name]
end
return shortcodes
)lua";

// bind() constructs the component, stores it, sets target_ and then calls onBind(), so target_ and
// exportMethods() work from onBind() on but not in ctor. A component class with its own ctor
// receives the name first and has to pass it to Component.ctor, or name_ stays nil. An exported
// method is a wrapper that drops the target it is called on and passes the component as self.
// unbind() calls onUnbind() while target_ is still set, and returns false when nothing is bound
// under that name.
constexpr const char* kComponents = R"lua(
-- Behaviour components that attach to any object (a node, a model) by name.
require("framework.init")
local Component = class("Component")

function Component:ctor(name)
  self.name_ = name
end

function Component:getName() return self.name_ end
function Component:getTarget() return self.target_ end

-- Puts the named methods of this component on its target.
function Component:exportMethods(names)
  for _, key in ipairs(names) do
    local method = self[key]
    if type(method) ~= "function" then error("component " .. self.name_ .. " has no method " .. key, 2) end
    self.target_[key] = function(_, ...) return method(self, ...) end
  end
  return self
end

local components = {Component = Component, registry_ = {}}

function components.register(name, cls)
  components.registry_[name] = cls
end

function components.bind(target, name, ...)
  local cls = components.registry_[name]
  if not cls then error("no component named " .. tostring(name), 2) end
  target.components_ = target.components_ or {}
  if target.components_[name] then error("component " .. name .. " is already bound", 2) end
  local component = cls.new(name, ...)
  target.components_[name] = component
  component.target_ = target
  if component.onBind then component:onBind(target) end
  return component
end

function components.get(target, name)
  return target.components_ and target.components_[name]
end

function components.unbind(target, name)
  local component = components.get(target, name)
  if not component then return false end
  if component.onUnbind then component:onUnbind() end
  component.target_ = nil
  target.components_[name] = nil
  return true
end

Component.components = components
_G.Component = Component
_G.components = components
return components
)lua";

// An engine table that already exists is extended, not replaced. device.platform is read once
// here, which is why framework.init must have run. memoryKB() counts the Lua heap only, and
// collect() runs a full collection.
constexpr const char* kEngineInit = R"lua(
-- The engine's script-side start: what scripts may ask of the engine itself.
require("framework.init")
engine = engine or {}
engine.platform = device.platform
function engine.memoryKB() return collectgarbage("count") end
function engine.collect() collectgarbage("collect") end
return engine
)lua";

// The text is taken with its length, so zero bytes inside it are hashed too. A number is accepted
// as its text; other types raise a Lua error.
int scriptMd5(lua_State* L) {
  size_t len = 0;
  const char* text = luaL_checklstring(L, 1, &len);
  char digest[33] = {};
  {
    // lua_pushstring can raise an out-of-memory error, which in a C build of Lua jumps past
    // destructors. The inner block therefore ends hex first, and the digits wait in the plain
    // array, whose 33rd byte stays zero as the terminator.
    std::string hex = md5Hex(std::string_view(text, len));
    hex.copy(digest, 32);
  }
  lua_pushstring(L, digest);
  return 1;
}

// Leaves one new table on the stack as the module's value. The platform name is copied into Lua
// here, so scripts hold no pointer into the host.
int openNative(lua_State* L) {
  lua_newtable(L);
  lua_pushcfunction(L, scriptMd5);
  lua_setfield(L, -2, "md5");
  const std::string& platform = LuaScriptHost::of(L).platformName();
  lua_pushlstring(L, platform.data(), platform.size());
  lua_setfield(L, -2, "platform");
  return 1;
}

}  // namespace

void preloadFramework(LuaScriptHost& host) {
  // These names must match the require() calls in the sources above: kInit asks for
  // "framework.native", and kComponents and kEngineInit ask for "framework.init".
  host.preloadFunction("framework.native", openNative);
  host.preloadSource("framework.init", kInit);
  host.preloadSource("framework.shortcodes", kShortcodes);
  host.preloadSource("framework.components", kComponents);
  host.preloadSource("engine.init", kEngineInit);
}

}  // namespace preflight
