#pragma once
// Writes what the servers hold for one release: the area-list document that
// announces it, and its version folder (manifest and files). Any thread.
//
//   OUT/<hostDir>/arealist_<bundleId>_<appVersion>.xml
//   OUT/<resVersion>/md5<locale>.zip     one zlib stream of the manifest text
//   OUT/<resVersion>/<every file of FROM> ".lua", ".txt", ".plist" as zlib streams
//
// Every output appears whole or not at all: the version folder is built beside
// its final place and renamed into it, the document last, so a server that is
// live while publishing never announces a version whose files are missing.
// Other version folders under OUT are left as they are.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReleaseFiles.h"

namespace preflight {

// Bad options or an unsafe release; the message names the option or the file.
struct PublishError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The options were fine but writing the release failed (disk full, permissions).
struct PublishWriteError : PublishError {
  using PublishError::PublishError;
};

struct PublishOptions {
  std::filesystem::path from;
  std::filesystem::path out;
  std::string appVersion;
  std::string resVersion;
  std::string locale;    // empty: the build's default
  std::string bundleId;  // empty: the build's default
  std::string hostDir = "serverlist";
  std::vector<std::string> mirrors;  // empty: kDefaultMirror
};

// What `preflight serve` answers on by default.
inline constexpr const char* kDefaultMirror = "http://127.0.0.1:8080";

struct PublishReport {
  std::filesystem::path areaList;
  std::filesystem::path versionDir;
  std::filesystem::path manifest;
  std::vector<ManifestRecord> records;
  std::uint64_t bytes = 0;  // sum of the files' sizes
};

// A text setting's value in the build's defaults, or fallback.
std::string packageDefaultText(const std::string& name, const std::string& fallback);
// The build's defaults (BundleID, LOCALETYPE, AppVersion).
std::string defaultBundleId();
std::string defaultAppVersion();
std::string defaultLocale();

std::string areaListFileName(const std::string& bundleId, const std::string& appVersion);
std::string manifestFileName(const std::string& locale);
std::string areaListDocument(const std::string& appVersion, const std::string& resVersion,
                             const std::vector<std::string>& mirrors);

// Throws PublishError. A failure leaves no half-written file under a real name;
// one found before the files are copied leaves OUT untouched.
PublishReport publish(const PublishOptions& options);

}  // namespace preflight
