#pragma once
// What `preflight run` (and the demo) hand to a launch, checked before any of it
// starts. Any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemInfo.h"
#include "platform/desktop/CaTrust.h"
#include "settings/PackageDefine.h"

namespace preflight {

struct RunOptions {
  std::filesystem::path package;       // the app package: its files are under package/res/
  std::filesystem::path writable;      // the writable directory; created when missing
  std::filesystem::path settingsFile;  // empty: none
  std::string platform = "linux";      // windows, linux, mac, android, iphone, ipad
  std::string network = "wifi";        // wifi, mobile, offline
  std::vector<std::string> answers;    // dialog buttons to press in turn, by label
  std::string frame = "1136x640";      // WxH in pixels, as given
  std::filesystem::path screenshot;    // empty: none
  std::optional<double> screenshotAt;  // seconds from the start; none: when the downloads end
  std::filesystem::path frames;        // where to write pictures of the run; empty: none
  double frameEvery = 1;               // seconds between those pictures
  bool window = false;
  bool verbose = false;
  std::vector<std::filesystem::path> caFiles;  // CAs trusted beside the system's
  bool strict = false;                         // a file given up, or a game that did not start, fails the run

  // Filled by validateRunOptions.
  int frameWidth = 0;
  int frameHeight = 0;
  SettingOverrides settings;  // from settingsFile
  // --ca-file, the CAFILE setting and the environment's CURL_CA_BUNDLE,
  // SSL_CERT_FILE and SSL_CERT_DIR, checked.
  CaTrust trust;
};

// The target platforms by name, in the engine's numbering.
inline const std::vector<std::string> kPlatforms = [] {
  std::vector<std::string> names;
  for (TargetPlatform p : kTargetPlatforms) names.emplace_back(targetPlatformName(p));
  return names;
}();
inline const std::vector<std::string> kNetworks = {"wifi", "mobile", "offline"};

// Checks the package, the writable directory, the frame, the screenshot's
// folder (it must exist and be writable) and the settings file,
// and fills the derived fields. Returns a message naming the option at fault,
// or nullopt when all is well. Creates nothing.
std::optional<std::string> validateRunOptions(RunOptions& options);

}  // namespace preflight
