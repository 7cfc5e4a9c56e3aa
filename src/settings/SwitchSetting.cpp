/*
 * Decides by the value's type; texts compare exactly, so "0.0" and "False" count as on.
 */
#include "settings/SwitchSetting.h"

namespace preflight {

bool switchSetting(const Settings& settings, const char* name) {
  const Value& v = settings.get(name);
  if (v.isBool()) return v.asBool();
  if (v.isNumber()) return v.asNumber() != 0;
  if (v.isText()) return v.asText() != "" && v.asText() != "0" && v.asText() != "false";
  return false;
}

}  // namespace preflight
