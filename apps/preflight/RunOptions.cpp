/*
 * Checks the options of a launch one after another and stops at the first fault, which it returns
 * as a message. On the way it fills derived fields of the same object: the frame's sides, the
 * settings and the trust. The settings file is read before the certificate sources are gathered,
 * because its CAFILE value is one of them. After a failure some derived fields may already be
 * filled, so only a nullopt result makes the object fit for a launch.
 */
#include "RunOptions.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "SettingsFile.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxFrameSide = 16384;
constexpr int kMaxFrameEverySeconds = 3600;

// The number must use up the whole text: from_chars skips no blanks and takes no plus sign, so
// "+640", " 640" and "640px" fail, as do 0 and 16385. A refused number may still have been written
// to out.
bool parseSide(std::string_view text, int& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0 && out <= kMaxFrameSide;
}

}  // namespace

std::optional<std::string> validateRunOptions(RunOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.package, ec)) return "--package \"" + o.package.string() + "\" is not a directory";
  if (!fs::is_directory(o.package / "res", ec))
    return "--package \"" + o.package.string() + "\" holds no res/ folder (the app package's files)";
  if (o.writable.empty()) return "--writable must not be empty";
  if (fs::exists(o.writable, ec) && !fs::is_directory(o.writable, ec))
    return "--writable \"" + o.writable.string() + "\" exists and is not a directory";
  if (!targetPlatformNamed(o.platform))
    return "--platform \"" + o.platform + "\" is not one of the known platforms";
  if (std::find(kNetworks.begin(), kNetworks.end(), o.network) == kNetworks.end())
    return "--network \"" + o.network + "\" is not wifi, mobile or offline";
  // Split at the first x: "1136x640" gives 1136 and 640. In "1x2x3" the right side is "2x3", which
  // parseSide refuses.
  auto x = o.frame.find('x');
  if (x == std::string::npos || !parseSide(std::string_view(o.frame).substr(0, x), o.frameWidth) ||
      !parseSide(std::string_view(o.frame).substr(x + 1), o.frameHeight))
    return "--frame \"" + o.frame + "\": expected WxH, two whole numbers from 1 to " +
           std::to_string(kMaxFrameSide);
  if (!o.frames.empty() && fs::exists(o.frames, ec) && !fs::is_directory(o.frames, ec))
    return "--frames \"" + o.frames.string() + "\" exists and is not a directory";
  if (!o.screenshot.empty()) {
    const std::string shot = "--screenshot \"" + o.screenshot.string() + "\"";
    // A bare file name has an empty parent path, which would fail the folder check, so the current
    // directory stands in for it.
    fs::path folder = o.screenshot.parent_path().empty() ? fs::path(".") : o.screenshot.parent_path();
    if (fs::is_directory(o.screenshot, ec)) return shot + " is a directory, not a file";
    if (!fs::is_directory(folder, ec))
      return shot + ": its folder \"" + folder.string() + "\" does not exist";
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
      return shot + ": its folder \"" + folder.string() + "\" is not writable";
  }
  if (o.screenshotAt && !(*o.screenshotAt >= 0 && std::isfinite(*o.screenshotAt)))
    return std::string("--screenshot-at must be a number of seconds, 0 or more");
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(o.frameEvery > 0 && o.frameEvery <= kMaxFrameEverySeconds))
    return "--frame-every must be a number of seconds above 0 and at most " +
           std::to_string(kMaxFrameEverySeconds);
  for (const auto& a : o.answers) {
    if (a.empty()) return std::string("--answer must not be empty");
  }
  if (!o.settingsFile.empty()) {
    SettingsFileResult file = readSettingsFile(o.settingsFile.string());
    if (!file.ok) return "--settings: " + file.error;
    o.settings = std::move(file.overrides);
  }
  // The order is the options' files, then CAFILE, then the environment; the first source that
  // add() reports an error for ends the check.
  std::vector<CaSource> sources;
  for (const auto& f : o.caFiles) sources.push_back({f.string(), "--ca-file", false});
  auto cafile = o.settings.find("CAFILE");
  if (cafile != o.settings.end()) {
    if (!cafile->second.isText())
      return std::string("--settings: CAFILE must be a text, the path of a PEM file");
    // A relative path is read from the settings file's folder, wherever the program runs.
    fs::path path = cafile->second.asText();
    // With the settings file conf/a.json, "ca.pem" becomes conf/ca.pem; an absolute path stays as
    // it is.
    if (!path.empty() && path.is_relative()) path = o.settingsFile.parent_path() / path;
    if (!path.empty()) sources.push_back({path.string(), "CAFILE", false});
  }
  for (auto& s : CaTrust::fromEnvironment()) sources.push_back(std::move(s));
  for (const auto& s : sources)
    if (auto error = o.trust.add(s)) return error;
  return std::nullopt;
}

}  // namespace preflight
