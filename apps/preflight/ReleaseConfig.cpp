/*
 * Turns the JSON text of a release file into publish options, laid over options the caller passes
 * in. readReleaseConfig loads the text, and parseReleaseConfig walks the top-level keys and hands
 * each value to a Reader method that checks its type and content. Keys the file does not have
 * leave the passed-in value alone. The first problem ends the parse with a ReleaseConfigError
 * naming the file and the key.
 */
#include "ReleaseConfig.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "AreaListDocument.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;
using Check = std::optional<std::string> (*)(const std::string&);

// Holds the file's path for error messages and no other state; the methods return converted
// values, except upgrade, which writes into the options it is given.
class Reader {
 public:
  explicit Reader(const fs::path& file) : file_(file) {}

  // Never returns, so the callers can carry on after a failed test without an else branch.
  [[noreturn]] void fail(const std::string& key, const std::string& why) const {
    throw ReleaseConfigError("release file " + file_.string() + ": \"" + key + "\" " + why);
  }

  // The type is tested first because get would throw the library's own exception, which lacks the
  // file and key. Without a check any text passes, as for hostDir, which publish checks later.
  std::string text(const Json& j, const std::string& key, Check check = nullptr) const {
    if (!j.is_string()) fail(key, "must be a text");
    std::string v = j.get<std::string>();
    if (check) {
      if (auto problem = check(v)) fail(key, "\"" + v + "\" " + *problem);
    }
    return v;
  }

  // A text, or a number written as its text (a port, a level).
  std::string textOrNumber(const Json& j, const std::string& key, Check check) const {
    // dump writes the number the way JSON does: 8080 becomes "8080" and 1.50 becomes "1.5". Write
    // a value as a text where its exact spelling matters. true, false and null are refused.
    if (j.is_number()) return j.dump();
    if (!j.is_string()) fail(key, "must be a text or a number");
    return text(j, key, check);
  }

  // An empty list is accepted here; a caller that needs entries has to test for that. Messages
  // name the element by its index, such as "mirrors[0]".
  std::vector<std::string> texts(const Json& j, const std::string& key, Check check = nullptr) const {
    if (!j.is_array()) fail(key, "must be a list of texts");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < j.size(); ++i)
      out.push_back(text(j[i], key + "[" + std::to_string(i) + "]", check));
    return out;
  }

  // The ordered JSON type keeps the members in file order, so the result has that order too.
  ElementTexts elements(const Json& j, const std::string& key, NameCase names) const {
    if (!j.is_object()) fail(key, "must be an object of name -> text");
    ElementTexts out;
    std::set<std::string> seen;
    for (const auto& [name, value] : j.items()) {
      std::string where = key + "." + name;
      if (auto problem = elementNameProblem(name)) fail(where, *problem);
      // Folding is for the comparison alone: the entry keeps the spelling from the file. "Port"
      // followed by "PORT" fails in config but gives two entries in sdkconfig.
      std::string folded = name;
      if (names == NameCase::Folded) {
        for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      if (!seen.insert(folded).second) fail(where, "names the setting " + folded + " a second time");
      out.emplace_back(name, textOrNumber(value, where, elementTextProblem));
    }
    return out;
  }

  // An empty list returns an empty vector, which is not the same as leaving the key out: the
  // options then hold a list without areas rather than nullopt.
  std::vector<AreaAttributes> areas(const Json& j) const {
    if (!j.is_array()) fail("areas", "must be a list of objects, one per area");
    std::vector<AreaAttributes> out;
    for (std::size_t i = 0; i < j.size(); ++i) {
      std::string where = "areas[" + std::to_string(i) + "]";
      if (!j[i].is_object()) fail(where, "must be an object of attribute -> text");
      AreaAttributes area;
      for (const auto& [name, value] : j[i].items()) {
        if (auto problem = attributeNameProblem(name)) fail(where + "." + name, *problem);
        area.emplace_back(name, textOrNumber(value, where + "." + name, attributeValueProblem));
      }
      out.push_back(std::move(area));
    }
    return out;
  }

  void upgrade(const Json& j, PublishOptions& o) const {
    if (!j.is_object()) fail("upgrade", "must be an object with appVersion, forced and url");
    for (const auto& [key, value] : j.items()) {
      std::string where = "upgrade." + key;
      if (key == "appVersion") {
        o.announce = text(value, where, plainNameProblem);
      } else if (key == "forced") {
        if (!value.is_boolean()) fail(where, "must be true or false");
        o.forceUpgrade = value.get<bool>();
      } else if (key == "url") {
        o.upgradeUrl = text(value, where, elementTextProblem);
      } else {
        fail(where, "is not a key of a release file's upgrade (appVersion, forced, url)");
      }
    }
    // Tested after the loop because the keys may come in any order. {"forced": true} alone fails
    // here, unless the passed-in options already had a version to announce.
    if (o.announce.empty()) fail("upgrade.appVersion", "is missing: the app version to announce");
  }

 private:
  fs::path file_;
};

}  // namespace

// Takes the options by value and returns them, so a throw halfway leaves the caller's own copy
// unchanged.
PublishOptions parseReleaseConfig(const std::string& text, const fs::path& file, PublishOptions o) {
  Reader r(file);
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    throw ReleaseConfigError("release file " + file.string() + ": not valid JSON: " + e.what());
  }
  if (!doc.is_object())
    throw ReleaseConfigError("release file " + file.string() + ": must hold one JSON object");
  for (const auto& [key, value] : doc.items()) {
    if (key == "bundleId") {
      o.bundleId = r.text(value, key, plainNameProblem);
    } else if (key == "appVersion") {
      o.appVersion = r.text(value, key, plainNameProblem);
    } else if (key == "resVersion") {
      o.resVersion = r.text(value, key, plainNameProblem);
    } else if (key == "locale") {
      o.locale = r.text(value, key, plainNameProblem);
    } else if (key == "mirrors") {
      o.mirrors = r.texts(value, key, mirrorProblem);
      // publish refuses an empty list as well, but its message speaks of the flag first; this one
      // points at the file.
      if (o.mirrors.empty()) r.fail(key, "is empty: a release needs at least one mirror");
    } else if (key == "hostDir") {
      o.hostDir = r.text(value, key);
    } else if (key == "from") {
      fs::path from = r.text(value, key);
      // A relative folder is taken from the release file's location, not the working directory:
      // "data" in "rel/app.json" means "rel/data".
      o.from = from.is_absolute() ? from : file.parent_path() / from;
    } else if (key == "upgrade") {
      r.upgrade(value, o);
    } else if (key == "areas") {
      o.areas = r.areas(value);
    } else if (key == "config") {
      // Clashes with the upgrade settings are not looked for here; checkDocument finds them once
      // appVersion is final.
      o.config = r.elements(value, key, NameCase::Folded);
    } else if (key == "sdkconfig") {
      o.sdkconfig = r.elements(value, key, NameCase::Exact);
    } else if (key == "include") {
      o.include = r.texts(value, key);
    } else if (key == "exclude") {
      o.exclude = r.texts(value, key);
    } else {
      // An unknown key is an error, so a misspelling such as "mirror" is reported instead of being
      // ignored.
      r.fail(key,
             "is not a key of a release file (bundleId, appVersion, resVersion, locale, mirrors, hostDir, "
             "from, upgrade, areas, config, sdkconfig, include, exclude)");
    }
  }
  return o;
}

PublishOptions readReleaseConfig(const fs::path& file, PublishOptions base) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ReleaseConfigError("release file " + file.string() + ": cannot be read");
  // The extra parentheses around the first argument are needed; without them the line would
  // declare a function.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseReleaseConfig(text, file, std::move(base));
}

}  // namespace preflight
