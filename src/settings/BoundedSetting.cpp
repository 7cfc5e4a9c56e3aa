/*
 * Looks the setting up, converts it to a number and clamps it, leaving an absent setting silent.
 */
#include "settings/BoundedSetting.h"

#include <algorithm>

#include "platform/Log.h"

namespace preflight {

double boundedSetting(const Settings& settings, const char* name, double fallback, double low, double high) {
  const Value& value = settings.get(name);
  if (value.isAbsent()) return fallback;
  std::optional<double> number = value.toNumber();
  if (!number) {
    log::print(std::string(name) + " is not a number (" + value.toText() + "); using " +
               Value(fallback).toText());
    return fallback;
  }
  // Needs low <= high. With bounds 0 to 10, the text "12" gives 10 and one log line.
  double used = std::clamp(*number, low, high);
  if (used != *number)
    log::print(std::string(name) + " " + value.toText() + " is out of range; using " + Value(used).toText());
  return used;
}

}  // namespace preflight
