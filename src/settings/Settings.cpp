/*
 * Absent values are not stored: setting one erases the name, so a missing name and an absent value
 * look alike to readers.
 */
#include "settings/Settings.h"

namespace preflight {

// The reference points into the map; erasing that name makes it dangle.
const Value& Settings::get(const std::string& name) const {
  static const Value absent;
  auto it = values_.find(name);
  return it == values_.end() ? absent : it->second;
}

std::string Settings::asText(const std::string& name) const {
  const Value& v = get(name);
  return v.isAbsent() ? std::string() : v.toText();
}

void Settings::set(const std::string& name, Value v) {
  if (v.isAbsent()) {
    values_.erase(name);
  } else {
    values_[name] = std::move(v);
  }
}

void Settings::erase(const std::string& name) { values_.erase(name); }

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace preflight
