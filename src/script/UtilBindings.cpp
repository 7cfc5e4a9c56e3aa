/*
 * Wraps StringUtil and FileUtil as two Lua modules whose tables are built on require. The
 * functions read their arguments, call the C++ helper and turn what it returns into script values;
 * JSON goes through jsonValue and jsonRecord, which call each other for nested data. An optional
 * result that is empty becomes nil or a shorter result list.
 */
#include "script/UtilBindings.h"

#include "platform/desktop/LuaScriptHost.h"
#include "script/ModuleBinding.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"

namespace preflight {
namespace {

ScriptValue textList(const std::vector<std::string>& pieces) {
  ScriptTable t;
  t.array.assign(pieces.begin(), pieces.end());
  return ScriptValue(std::move(t));
}

ScriptValue jsonValue(const JsonValue& j);

// A member whose value is null is stored as nil, and Lua keeps no nil in a table, so the script
// finds that key missing.
ScriptValue jsonRecord(const JsonValue::Object& object) {
  ScriptTable t;
  for (const auto& [name, member] : object) t.fields[name] = jsonValue(member);
  return ScriptValue(std::move(t));
}

ScriptValue jsonValue(const JsonValue& j) {
  return std::visit(
      [](const auto& v) -> ScriptValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return ScriptValue();
        } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
          ScriptTable t;
          // A null item stays in the array as nil, so later items keep their place: [1, null, 3]
          // gives t[1] and t[3].
          for (const auto& item : v) t.array.push_back(jsonValue(item));
          return ScriptValue(std::move(t));
        } else if constexpr (std::is_same_v<T, JsonValue::Object>) {
          return jsonRecord(v);
        } else {
          // The other alternatives go to the ScriptValue constructor that fits their type.
          return ScriptValue(v);
        }
      },
      j.value);
}

std::vector<BoundFunction> stringUtilFunctions() {
  // The lambda keeps the pointer, not a copy of the text, so name must outlive the functions; the
  // literals passed below do.
  auto splitter = [](const char* name) {
    return [name](const ScriptArgs& a) -> ScriptArgs {
      return {textList(StringUtil::split(textArg(a, 1, name), textArg(a, 2, name)))};
    };
  };
  return {
      {"formatDuration",
       [](const ScriptArgs& a) -> ScriptArgs {
         return {StringUtil::formatDuration(numberArg(a, 1, "formatDuration"))};
       }},
      {"fixImageName",
       [](const ScriptArgs& a) -> ScriptArgs {
         return {StringUtil::fixImageName(textArg(a, 1, "fixImageName"))};
       }},
      {"getInterceptString",
       [](const ScriptArgs& a) -> ScriptArgs {
         // Lua's truth decides the third argument: 0 and "" count as true, an absent one as false.
         auto r = StringUtil::getInterceptString(textArg(a, 1, "getInterceptString"),
                                                 textArg(a, 2, "getInterceptString"), arg(a, 3).truthy());
         // Without a position the script gets one result, not a second nil.
         if (!r.position) return {r.lead};
         return {r.lead, *r.position};
       }},
      {"trim",
       [](const ScriptArgs& a) -> ScriptArgs { return {StringUtil::trim(optionalTextArg(a, 1, "trim"))}; }},
      {"split", splitter("split")},
      {"separateStirng", splitter("separateStirng")},
      {"removeHtmlTag",
       [](const ScriptArgs& a) -> ScriptArgs {
         return {StringUtil::removeHtmlTag(textArg(a, 1, "removeHtmlTag"))};
       }},
      {"getCharFromString",
       [](const ScriptArgs& a) -> ScriptArgs {
         return {textList(StringUtil::getCharFromString(textArg(a, 1, "getCharFromString")))};
       }},
      {"jsonToTable",
       [](const ScriptArgs& a) -> ScriptArgs {
         // Lua's tostring of a non-text argument still makes a "no json" message.
         return {jsonRecord(StringUtil::jsonToTable(arg(a, 1).toText()))};
       }},
  };
}

std::vector<BoundFunction> fileUtilFunctions(Dirs& dirs, const std::string& platform) {
  // Shared by the functions below and freed with the last of them. It is made at preload, not at
  // require, so a module loaded again works on the same object.
  auto util = std::make_shared<FileUtil>(dirs, platform);
  return {
      {"readFile",
       [util](const ScriptArgs& a) -> ScriptArgs {
         auto content = util->readFile(textArg(a, 1, "readFile"));
         if (!content) return {ScriptValue()};
         return {*content};
       }},
      {"writeFile",
       [util](const ScriptArgs& a) -> ScriptArgs {
         util->writeFile(textArg(a, 1, "writeFile"), textArg(a, 2, "writeFile"));
         return {};
       }},
      {"removeFile",
       [util](const ScriptArgs& a) -> ScriptArgs {
         util->removeFile(textArg(a, 1, "removeFile"));
         return {};
       }},
      {"checkFile",
       [util](const ScriptArgs& a) -> ScriptArgs {
         return {util->checkFile(textArg(a, 1, "checkFile"), optionalTextArg(a, 2, "checkFile"))};
       }},
      {"checkDirOK",
       [util](const ScriptArgs& a) -> ScriptArgs {
         // Success gives true and failure no result at all, which a script sees as nil in an
         // assignment.
         if (util->checkDirOK(textArg(a, 1, "checkDirOK"))) return {true};
         return {};
       }},
  };
}

}  // namespace

void preloadStringUtil(LuaScriptHost& host) { preloadModule(host, "StringUtil", stringUtilFunctions()); }

// The platform name is read once, here, and stays the same for later loads of the module.
void preloadFileUtil(LuaScriptHost& host, Dirs& dirs) {
  preloadModule(host, "FileUtil", fileUtilFunctions(dirs, host.platformName()));
}

}  // namespace preflight
