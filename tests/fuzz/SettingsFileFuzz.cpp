// libFuzzer target for the build-settings file reader: any text is either
// accepted with its overrides or refused with a message naming the file, and
// never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "SettingsFile.h"

using preflight::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto result = preflight::parseSettingsFile(text, "fuzz.json");
  if (result.ok) {
    check(result.error.empty());
  } else {
    check(result.overrides.empty());
    check(result.error.find("fuzz.json") != std::string::npos);
  }
  return 0;
}
