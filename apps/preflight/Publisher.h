#pragma once
// Writes what the servers hold for one release: the area-list document that
// announces it, and its version folder (manifest and files). Any thread.
//
//   OUT/<hostDir>/arealist_<bundleId>_<appVersion>.xml
//   OUT/<resVersion>/md5<locale>.zip     one zlib stream of the manifest text
//   OUT/<resVersion>/<every file of FROM> ".lua", ".txt", ".plist" as zlib streams
//
// With a signing key, each document also gets its detached signature beside
// it, under its name + ".sig" (128 hexadecimal digits and a newline): the
// area list's over its text, the manifest's over its bytes as served.
//   OUT/<resVersion>/<path with script64>  a copy where 64-bit iPhones and iPads
//                                          ask for a path holding "script"
//
// A version folder, once published, is never changed in place: devices that
// hold it never fetch it again, and servers mark it immutable. Publishing the
// same content again changes nothing; different content under the same name is
// refused unless forced.
//
// Every output appears whole or not at all: the version folder is built beside
// its final place and renamed into it, the document last, so a server that is
// live while publishing never announces a version whose files are missing.
// Other version folders under OUT are left as they are.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ReleaseFiles.h"

namespace preflight {

// Bad options or an unsafe release; the message names the option or the file.
struct PublishError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The options were fine but the release folder's content cannot be published
// as asked: names no device can store, a version folder that exists with
// other content.
struct PublishRefusal : PublishError {
  using PublishError::PublishError;
};
// The options were fine but writing the release failed (disk full, permissions).
struct PublishWriteError : PublishError {
  using PublishError::PublishError;
};

// One element of the area list's `areas`: its attributes, in order.
using AreaAttributes = std::vector<std::pair<std::string, std::string>>;
// Element name -> text, in order: the area list's `config` or `sdkconfig`.
using ElementTexts = std::vector<std::pair<std::string, std::string>>;
// Whether two element names that differ only in case name the same setting
// (config, whose names the launcher reads without regard to case) or not.
enum class NameCase { Exact, Folded };

struct PublishOptions {
  std::filesystem::path from;
  std::filesystem::path out;
  std::string appVersion;  // whose area list is written: its file name
  std::string resVersion;
  std::string locale;    // empty: the build's default
  std::string bundleId;  // empty: the build's default
  std::string hostDir = "serverlist";
  std::vector<std::string> mirrors;  // at least one absolute http or https address
  // The app version the area list announces; empty: appVersion (no upgrade).
  // When it differs, the document's config says whether the upgrade is forced
  // (FORCEUPGRADE "1" or "0") and, when given, where to get it (UPGRADEURL).
  std::string announce;
  bool forceUpgrade = false;
  std::string upgradeUrl;
  std::optional<std::vector<AreaAttributes>> areas;  // nullopt: no areas element
  ElementTexts config;
  ElementTexts sdkconfig;
  // Paths to leave out and to take in after all (see PathFilter.h).
  std::vector<std::string> exclude;
  std::vector<std::string> include;
  // A PEM Ed25519 private key (preflight keygen): sign the area list and the
  // manifest. Empty: publish them unsigned.
  std::filesystem::path signKey;
  // Devices that read the area list check each saved file's size and MD5
  // against its record (the setting VERIFYFILES in its config element).
  bool verifyFiles = false;
  bool force = false;   // replace a differing version folder of the same name
  bool dryRun = false;  // write nothing; the report says what would be written
};

// What became of one output.
enum class Outcome { Written, Unchanged, Replaced };
const char* outcomeName(Outcome o);

// Paths that came, went or changed between two manifests.
struct ManifestChanges {
  std::vector<std::string> added, changed, removed;
  bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
};

struct PublishReport {
  PublishOptions options;  // as published: the build's defaults filled in
  std::filesystem::path areaList;
  std::filesystem::path versionDir;
  std::filesystem::path manifest;
  std::vector<ManifestRecord> records;
  std::uint64_t bytes = 0;  // sum of the files' sizes
  Outcome versionOutcome = Outcome::Written;
  Outcome areaListOutcome = Outcome::Written;
  // With Outcome::Replaced, what the old version folder held that the new does not.
  ManifestChanges replaced;
  // The resource version the area list announced before, and what changed since.
  std::string previousResVersion;
  ManifestChanges sincePrevious;
  // Copies in the version folder where 64-bit iPhones and iPads ask for files
  // whose paths hold "script" (see wideScriptPath in ReleaseNames.h).
  std::vector<std::string> wideCopies;
  std::vector<std::string> skipped;   // left out by the dot rule or --exclude
  std::vector<std::string> warnings;  // names that may trouble some devices
  // With signKey: the public key that signed (64 hexadecimal digits) and the
  // signature files, written or already right.
  std::string signedBy;
  std::vector<std::filesystem::path> signatures;
};

// A text setting's value in the build's defaults, or fallback.
std::string packageDefaultText(const std::string& name, const std::string& fallback);
// The build's defaults (BundleID, LOCALETYPE, AppVersion).
std::string defaultBundleId();
std::string defaultAppVersion();
std::string defaultLocale();

std::string areaListFileName(const std::string& bundleId, const std::string& appVersion);
std::string manifestFileName(const std::string& locale);

// Throws PublishError. A failure leaves no half-written file under a real name;
// one found before the files are copied leaves OUT untouched.
PublishReport publish(const PublishOptions& options);

}  // namespace preflight
