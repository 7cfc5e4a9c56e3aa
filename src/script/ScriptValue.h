#pragma once
// Values that pass between Lua and C++ bindings: nil, boolean, integer, number,
// text, table (array part and named fields) and a kept Lua function. Engine
// thread only.
#include <cstdint>
#include <lua.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace preflight {

struct ScriptValue;
using ScriptArgs = std::vector<ScriptValue>;

// A Lua function kept alive for later calls from C++ (an event handler, a
// callback). Call it on the engine thread, outside coroutines; once its host
// is gone a call throws ScriptError.
class ScriptFunction {
 public:
  // Calls with the arguments and gives all results. Throws ScriptError.
  ScriptArgs operator()(const ScriptArgs& args) const;
  ScriptArgs operator()() const;
  bool operator==(const ScriptFunction& o) const { return ref_ == o.ref_; }

  // The Lua function at idx of L's stack.
  static ScriptFunction fromStack(lua_State* L, int idx);
  // Pushes the function onto L, which must belong to the same host.
  void push(lua_State* L) const;

 private:
  struct Ref;
  std::shared_ptr<const Ref> ref_;
};

struct ScriptTable;

struct ScriptValue {
  using Table = std::shared_ptr<ScriptTable>;
  using Storage =
      std::variant<std::monostate, bool, std::int64_t, double, std::string, Table, ScriptFunction>;

  ScriptValue() = default;
  ScriptValue(bool b) : v(b) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) ScriptValue(T i)
      : v(static_cast<std::int64_t>(i)) {}
  ScriptValue(double d) : v(d) {}
  ScriptValue(const char* s) : v(std::string(s)) {}
  ScriptValue(std::string s) : v(std::move(s)) {}
  ScriptValue(ScriptTable t);
  ScriptValue(ScriptFunction f) : v(std::move(f)) {}

  bool isNil() const { return std::holds_alternative<std::monostate>(v); }
  bool isBool() const { return std::holds_alternative<bool>(v); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(v); }
  bool isNumber() const { return isInteger() || std::holds_alternative<double>(v); }
  bool isText() const { return std::holds_alternative<std::string>(v); }
  bool isTable() const { return std::holds_alternative<Table>(v); }
  bool isFunction() const { return std::holds_alternative<ScriptFunction>(v); }
  // Lua's truth: false only for nil and false.
  bool truthy() const { return !isNil() && !(isBool() && std::get<bool>(v) == false); }

  bool asBool() const { return std::get<bool>(v); }
  double asNumber() const {
    return isInteger() ? static_cast<double>(std::get<std::int64_t>(v)) : std::get<double>(v);
  }
  const std::string& asText() const { return std::get<std::string>(v); }
  const ScriptTable& asTable() const { return *std::get<Table>(v); }
  const ScriptFunction& asFunction() const { return std::get<ScriptFunction>(v); }
  // The type's name as Lua gives it ("nil", "boolean", "number", ...).
  const char* typeName() const;
  // Lua's ordinary conversion of a scalar to text (12 -> "12", 12.0 -> "12.0",
  // nil -> "nil"); a table or function gives its type name.
  std::string toText() const;

  Storage v;
};

struct ScriptTable {
  std::vector<ScriptValue> array;             // items 1..n (a nil item leaves a hole)
  std::map<std::string, ScriptValue> fields;  // named fields
};

inline ScriptValue::ScriptValue(ScriptTable t) : v(std::make_shared<ScriptTable>(std::move(t))) {}

// Pushes a value. Throws ScriptError when the stack cannot grow or a function
// belongs to another host.
void pushScriptValue(lua_State* L, const ScriptValue& value);
// The value at idx. Tables are copied by their raw contents (metatables are not
// consulted); a table nested deeper than 100 levels (or cyclic) throws
// ScriptError. Userdata and threads read as nil.
ScriptValue toScriptValue(lua_State* L, int idx);

}  // namespace preflight
