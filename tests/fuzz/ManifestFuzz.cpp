// libFuzzer target for the manifest reader: any text parses into a map whose
// records survive a write and a second read unchanged, and whose diff against
// itself asks only for records without a value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "updater/Manifest.h"

using preflight::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  preflight::ManifestMap map;
  preflight::md52table(map, text);
  for (auto [path, value] : map) {
    check(path.find_first_of("@\r") == std::string_view::npos);
    check(value.find_first_of("@\r") == std::string_view::npos);
    if (auto bytes = preflight::manifestSize(value)) check(*bytes >= 0);
  }

  preflight::ManifestMap again;
  preflight::md52table(again, preflight::manifestText(map));
  check(again == map);

  check(preflight::diffManifests(map, {}).queue.size() == map.size());
  for (const auto& entry : preflight::diffManifests(map, map).queue) check(entry.value.empty());
  return 0;
}
