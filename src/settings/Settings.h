#pragma once
// The process-wide settings: name -> Value. Any name can be set at run time.
// Engine thread only.
#include <map>
#include <string>

#include "settings/Value.h"

namespace preflight {

class Settings {
 public:
  const Value& get(const std::string& name) const;
  void set(const std::string& name, Value v);
  void erase(const std::string& name);
  bool truthy(const std::string& name) const { return get(name).truthy(); }
  // Only a text setting's text; anything else gives "".
  std::string text(const std::string& name) const { return get(name).textOr(); }
  // Any set value as text (a number or switch written out); absent gives "".
  std::string asText(const std::string& name) const;
  const std::map<std::string, Value>& all() const { return values_; }
  void clear() { values_.clear(); }

 private:
  std::map<std::string, Value> values_;
};

// The one store of the process.
Settings& settings();

}  // namespace preflight
