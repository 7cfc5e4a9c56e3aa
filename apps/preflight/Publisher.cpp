#include "Publisher.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "engine/Compression.h"
#include "settings/PackageDefine.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

// Versions, the bundle id and the locale become file names, URL segments and
// attribute values; a plain alphabet keeps them valid in all three.
void checkName(const char* option, const std::string& v) {
  if (v.empty()) throw PublishError(std::string(option) + " must not be empty");
  if (v == "." || v == "..") throw PublishError(std::string(option) + " must not be \"" + v + "\"");
  for (unsigned char c : v) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && c != '+')
      throw PublishError(std::string(option) + " \"" + v + "\": use letters, digits and . _ - + only");
  }
}

// The mirror list is one text of the document, split at "," by the launcher and
// used exactly as written.
void checkMirror(const std::string& m) {
  if (m.empty()) throw PublishError("--mirror must not be empty");
  for (unsigned char c : m) {
    if (c == ',' || c == '<' || c == '>' || c <= ' ' || c == 0x7f)
      throw PublishError("--mirror \"" + m + "\": no blanks, control characters, \",\", \"<\" or \">\"");
  }
}

void checkHostDir(const std::string& dir) {
  fs::path p(dir);
  if (dir.empty() || p.is_absolute()) throw PublishError("--host-dir must be a relative folder name");
  for (const auto& seg : p) {
    if (seg == "..") throw PublishError("--host-dir must not contain \"..\"");
  }
}

bool isInside(const fs::path& root, const fs::path& p) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

void writeWhole(const fs::path& file, const std::string& content) {
  fs::path tmp = file;
  tmp += ".partial-" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw PublishWriteError("cannot write \"" + file.string() + "\"");
    }
  }
  fs::rename(tmp, file);
}

// A folder that is removed again unless it was moved into place.
class Staging {
 public:
  explicit Staging(fs::path dir) : dir_(std::move(dir)) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Staging() {
    std::error_code ec;
    if (!moved_) fs::remove_all(dir_, ec);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const fs::path& dir() const { return dir_; }

  // Replaces target (a folder from an earlier publish of the same version, or nothing).
  void moveTo(const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target))) {
      fs::rename(dir_, target);
    } else {
      fs::path old = dir_;
      old += ".old";
      fs::remove_all(old);
      fs::rename(target, old);
      fs::rename(dir_, target, ec);
      if (ec) {
        fs::rename(old, target);
        throw PublishWriteError("cannot move the new version folder into \"" + target.string() + "\"");
      }
      fs::remove_all(old, ec);
    }
    moved_ = true;
  }

 private:
  fs::path dir_;
  bool moved_ = false;
};

struct Resolved {
  PublishOptions o;
  fs::path from;  // canonical
  fs::path out;   // absolute, lexically normal
};

Resolved resolve(const PublishOptions& in) {
  Resolved r{in, {}, {}};
  PublishOptions& o = r.o;
  if (o.locale.empty()) o.locale = defaultLocale();
  if (o.bundleId.empty()) o.bundleId = defaultBundleId();
  if (o.mirrors.empty()) o.mirrors = {kDefaultMirror};
  checkName("--appversion", o.appVersion);
  checkName("--resversion", o.resVersion);
  checkName("--locale", o.locale);
  checkName("--bundle-id", o.bundleId);
  checkHostDir(o.hostDir);
  for (const auto& m : o.mirrors) checkMirror(m);
  if (*fs::path(o.hostDir).begin() == o.resVersion)
    throw PublishError("--host-dir must not be the version folder \"" + o.resVersion + "\"");
  std::error_code ec;
  if (!fs::is_directory(o.from, ec))
    throw PublishError("--from \"" + o.from.string() + "\" is not a directory");
  if (o.out.empty()) throw PublishError("--out must not be empty");
  r.from = fs::canonical(o.from);
  r.out = fs::weakly_canonical(fs::absolute(o.out));
  if (isInside(r.from, r.out)) throw PublishError("--out must not lie inside --from");
  if (isInside(r.out / o.resVersion, r.from))
    throw PublishError("--from must not lie inside the version folder it would replace");
  if (fs::exists(r.out) && !fs::is_directory(r.out))
    throw PublishError("--out \"" + o.out.string() + "\" is not a directory");
  return r;
}

}  // namespace

std::string packageDefaultText(const std::string& name, const std::string& fallback) {
  for (const auto& [key, value] : packageDefaults()) {
    if (key == name && value.isText() && !value.asText().empty()) return value.asText();
  }
  return fallback;
}

std::string defaultBundleId() { return packageDefaultText("BundleID", "com.example.vantrel"); }
std::string defaultAppVersion() { return packageDefaultText("AppVersion", "0.0.1"); }
std::string defaultLocale() { return packageDefaultText("LOCALETYPE", "en_US"); }

std::string areaListFileName(const std::string& bundleId, const std::string& appVersion) {
  return "arealist_" + bundleId + "_" + appVersion + ".xml";
}

std::string manifestFileName(const std::string& locale) { return "md5" + locale + ".zip"; }

std::string areaListDocument(const std::string& appVersion, const std::string& resVersion,
                             const std::vector<std::string>& mirrors) {
  std::string joined;
  for (const auto& m : mirrors) joined += (joined.empty() ? "" : ",") + m;
  // The launcher reads the four elements side by side at the top level; the
  // areas are samples for the game, which alone reads them.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<areas>\n"
         "  <area id=\"1\" name=\"Harbour\" host=\"127.0.0.1\" port=\"9101\" state=\"open\"/>\n"
         "  <area id=\"2\" name=\"Highlands\" host=\"127.0.0.1\" port=\"9102\" state=\"new\"/>\n"
         "</areas>\n"
         "<resources resversion=\"" +
         resVersion + "\" appversion=\"" + appVersion + "\">" + joined + "</resources>\n";
}

PublishReport publish(const PublishOptions& options) {
  Resolved r = resolve(options);
  const PublishOptions& o = r.o;
  std::vector<ReleaseFile> files;
  try {
    files = listReleaseFiles(r.from);
  } catch (const ReleaseError& e) {
    throw PublishError("--from: " + std::string(e.what()));
  }
  const std::string manifestName = manifestFileName(o.locale);
  for (const auto& f : files) {
    if (f.path == manifestName)
      throw PublishError("--from holds \"" + manifestName + "\", the name of the manifest it would publish");
  }

  PublishReport report;
  try {
    fs::create_directories(r.out);
    fs::create_directories(r.out / o.hostDir);
    Staging staging(r.out / ("." + o.resVersion + ".partial-" + std::to_string(::getpid())));
    for (const auto& f : files) {
      fs::path dst = staging.dir() / fs::path(f.path);
      fs::create_directories(dst.parent_path());
      FileDigest d = copyFile(f.source, dst, isCompressedKind(f.path));
      report.bytes += d.size;
      report.records.push_back({f.path, d});
    }
    writeWhole(staging.dir() / manifestName, deflateWhole(manifestText(report.records)));
    report.versionDir = r.out / o.resVersion;
    staging.moveTo(report.versionDir);
    report.manifest = report.versionDir / manifestName;
    report.areaList = r.out / o.hostDir / areaListFileName(o.bundleId, o.appVersion);
    writeWhole(report.areaList, areaListDocument(o.appVersion, o.resVersion, o.mirrors));
  } catch (const ReleaseError& e) {
    throw PublishWriteError(e.what());
  } catch (const fs::filesystem_error& e) {
    throw PublishWriteError(std::string("cannot write the release: ") + e.what());
  }
  return report;
}

}  // namespace preflight
