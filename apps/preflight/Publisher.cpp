/*
 * Checks a release's options and files, compares them with what the output folder holds, then
 * writes the version folder, signatures and area list. publish drives it: resolve completes and
 * checks the options, the source files are listed and digested into the report, compareFolder
 * decides whether an existing version folder is unchanged, refused or replaced, and a dry run
 * stops there. Writing goes through temporary names and renames (writeWhole, Staging). The report
 * is filled along the way and later steps read it: findPrevious needs the records and must see the
 * old area list before it is overwritten.
 */
#include "Publisher.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>

#include "AreaListDocument.h"
#include "ContentDigest.h"
#include "ReleaseNames.h"
#include "codec/Compression.h"
#include "platform/desktop/Ed25519Signer.h"
#include "settings/PackageDefine.h"
#include "settings/XmlUtil.h"
#include "updater/Manifest.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

// The value is joined to the output folder later, so an absolute path or a ".." segment would let
// the area list land outside it. Segments are compared whole: "a..b" passes, "a/../b" does not.
void checkHostDir(const std::string& dir) {
  fs::path p(dir);
  if (dir.empty() || p.is_absolute()) throw PublishError("--host-dir must be a relative folder name");
  for (const auto& seg : p) {
    if (seg == "..") throw PublishError("--host-dir must not contain \"..\"");
  }
}

// Compares path components, not characters: "/a/b" contains "/a/b/c" and itself, but not "/a/bc".
// Both paths must already be canonical or normalized, since symbolic links and ".." are not
// resolved here.
bool isInside(const fs::path& root, const fs::path& p) {
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

// Replaces file in one step: the content goes to a temporary name in the same folder, which is
// then renamed over the real name. Being in the same folder keeps the rename within one file
// system, and the process id keeps two running publishers off each other's temporary file.
void writeWhole(const fs::path& file, const std::string& content) {
  fs::path tmp = file;
  tmp += ".partial-" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing before the test matters: buffered bytes may reach the disk only now, and a full disk
    // shows up in the stream state after that.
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
  // A folder of this name can be left from a run that was killed and had the same process id; its
  // files must not mix into the new version.
  explicit Staging(fs::path dir) : dir_(std::move(dir)) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Also runs while an exception unwinds the stack, so removal errors go to ec; a throw from here
  // would end the program.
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
    // symlink_status does not follow links, so a dangling symbolic link at target counts as
    // existing and takes the branch that moves it aside.
    if (!fs::exists(fs::symlink_status(target))) {
      fs::rename(dir_, target);
    } else {
      // A rename cannot replace a folder that has files in it, so the old one first steps aside to
      // a name beside the staged folder.
      fs::path old = dir_;
      old += ".old";
      fs::remove_all(old);
      fs::rename(target, old);
      fs::rename(dir_, target, ec);
      // The old folder goes back to its place before the error is reported. moved_ is still false
      // then, so the destructor removes the staged files.
      if (ec) {
        fs::rename(old, target);
        throw PublishWriteError("cannot move the new version folder into \"" + target.string() + "\"");
      }
      // The new version is already in place, so failing to delete the old copy does not fail the
      // publish.
      fs::remove_all(old, ec);
    }
    moved_ = true;
  }

 private:
  fs::path dir_;
  bool moved_ = false;
};

// The options with defaults filled in, plus both folders in a form isInside can compare. The paths
// in o stay as the user gave them, which is why messages quote those.
struct Resolved {
  PublishOptions o;
  fs::path from;  // canonical
  fs::path out;   // absolute, lexically normal
};

// Turns the result of a ...Problem function into an exception: no value means the text is fine,
// otherwise the problem completes the sentence after the option and its quoted value.
void check(const char* option, const std::string& value, std::optional<std::string> problem) {
  if (problem) throw PublishError(std::string(option) + " \"" + value + "\" " + *problem);
}

// The cast to unsigned char is required: toupper is undefined for negative values, which bytes
// above 127 have where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Checks name, then text, then uniqueness, and stops at the first problem. With NameCase::Folded,
// "Port" and "PORT" are the same setting and the second is refused; with Exact both are kept.
void checkElements(const char* what, const ElementTexts& entries, NameCase names) {
  std::set<std::string> seen;
  for (const auto& [name, text] : entries) {
    std::string label = std::string(what) + " \"" + name + "\"";
    if (auto p = elementNameProblem(name)) throw PublishError(label + " " + *p);
    if (auto p = elementTextProblem(text)) throw PublishError(label + " " + *p);
    if (!seen.insert(names == NameCase::Folded ? upper(name) : name).second)
      throw PublishError(label + " names the same setting as another entry");
  }
}

// Repeats checks that the release file's reader makes, because options can also come from flags
// and never pass through that reader. It expects locale and bundleId to be filled in already.
void checkDocument(const PublishOptions& o) {
  check("--appversion", o.appVersion, plainNameProblem(o.appVersion));
  check("--resversion", o.resVersion, plainNameProblem(o.resVersion));
  check("--locale", o.locale, plainNameProblem(o.locale));
  check("--bundle-id", o.bundleId, plainNameProblem(o.bundleId));
  if (!o.announce.empty()) check("--announce", o.announce, plainNameProblem(o.announce));
  if (o.mirrors.empty())
    throw PublishError(
        "--mirror is missing: a release needs at least one mirror (or \"mirrors\" in the release file)");
  for (const auto& m : o.mirrors) check("--mirror", m, mirrorProblem(m));
  check("--upgrade-url", o.upgradeUrl, elementTextProblem(o.upgradeUrl));
  checkElements("config", o.config, NameCase::Folded);
  checkElements("sdkconfig", o.sdkconfig, NameCase::Exact);
  // Only a real upgrade, where announce is set and differs from appVersion, reserves these two
  // config names. With appVersion "1.0" and announce "1.1", a config entry "ForceUpgrade" is
  // refused in any letter case, since the document would otherwise get the setting from two
  // places.
  if (!o.announce.empty() && o.announce != o.appVersion) {
    for (const auto& [name, text] : o.config) {
      std::string u = upper(name);
      if (u == "FORCEUPGRADE" || u == "UPGRADEURL")
        throw PublishError("config \"" + name +
                           "\" is written from the upgrade announcement (forced, url); set it there");
    }
  }
  if (o.areas) {
    for (const auto& area : *o.areas) {
      for (const auto& [name, value] : area) {
        if (auto p = attributeNameProblem(name)) throw PublishError("area attribute \"" + name + "\" " + *p);
        if (auto p = attributeValueProblem(value))
          throw PublishError("area attribute " + name + "=\"" + value + "\" " + *p);
      }
    }
  }
}

// Works on a copy, so the caller's options stay as given. Defaults go in before checkDocument so
// that they are checked like typed values. Nothing is written here.
Resolved resolve(const PublishOptions& in) {
  Resolved r{in, {}, {}};
  PublishOptions& o = r.o;
  if (o.locale.empty()) o.locale = defaultLocale();
  if (o.bundleId.empty()) o.bundleId = defaultBundleId();
  checkDocument(o);
  checkHostDir(o.hostDir);
  // With hostDir "1.2/list" and resVersion "1.2" the area list would sit inside the version
  // folder, to be counted as a foreign file and lost when that folder is replaced. checkHostDir
  // has already refused an empty value, so begin() can be dereferenced.
  if (*fs::path(o.hostDir).begin() == o.resVersion)
    throw PublishError("--host-dir must not be the version folder \"" + o.resVersion + "\"");
  std::error_code ec;
  if (o.from.empty()) throw PublishError("--from is missing: the folder of the release's files");
  if (!fs::is_directory(o.from, ec))
    throw PublishError("--from \"" + o.from.string() + "\" is not a directory");
  if (o.out.empty()) throw PublishError("--out must not be empty");
  r.from = fs::canonical(o.from);
  // The output folder may not exist yet, and canonical would fail on it; weakly_canonical resolves
  // the part that exists and normalizes the rest.
  r.out = fs::weakly_canonical(fs::absolute(o.out));
  // Otherwise the published files would be picked up as source files by the next publish.
  if (isInside(r.from, r.out)) throw PublishError("--out must not lie inside --from");
  // Replacing the version folder deletes the old one, and the source files would go with it.
  if (isInside(r.out / o.resVersion, r.from))
    throw PublishError("--from must not lie inside the version folder it would replace");
  if (fs::exists(r.out) && !fs::is_directory(r.out))
    throw PublishError("--out \"" + o.out.string() + "\" is not a directory");
  return r;
}

// An unreadable or absent file gives the same empty string as an empty one. Callers rely on that:
// an absent signature differs from the wanted one, and an absent area list means no previous
// release.
std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// path -> value of a manifest text.
std::map<std::string, std::string> manifestValues(std::string_view text) {
  ManifestMap map;
  md52table(map, text);
  std::map<std::string, std::string> out;
  for (const auto& [path, value] : map) out.emplace(std::string(path), std::string(value));
  return out;
}

// Builds the same "md5_size" values that a manifest text yields, so the two maps can be compared
// as plain strings. A digest whose size is 42 gives its MD5 followed by "_42".
std::map<std::string, std::string> manifestValues(const std::vector<ManifestRecord>& records) {
  std::map<std::string, std::string> out;
  for (const auto& r : records) out.emplace(r.path, r.digest.md5 + "_" + std::to_string(r.digest.size));
  return out;
}

// The direction matters: added is what only after has, removed what only before has. For before
// {a, b} and after {b, c} with a new value for b, c is added, b changed and a removed. The maps
// are sorted, so the lists are too.
ManifestChanges compare(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  ManifestChanges c;
  for (const auto& [path, value] : after) {
    auto it = before.find(path);
    if (it == before.end()) {
      c.added.push_back(path);
    } else if (it->second != value) {
      c.changed.push_back(path);
    }
  }
  for (const auto& [path, value] : before) {
    if (!after.count(path)) c.removed.push_back(path);
  }
  return c;
}

bool endsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than end.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A manifest at the top of a version folder ("md5<locale>.zip"), or its signature.
bool isTopManifestOrSignature(const std::string& rel) {
  if (rel.find('/') != std::string::npos || rel.rfind("md5", 0) != 0) return false;
  std::string name = endsWith(rel, ".sig") ? rel.substr(0, rel.size() - 4) : rel;
  // "md5" and ".zip" take 7 characters, so a longer name has a locale between them: "md5en_US.zip"
  // matches, "md5.zip" does not and is compared like an ordinary file.
  return name.size() > 7 && endsWith(name, ".zip");
}

fs::path signatureFileOf(const fs::path& document) {
  fs::path p = document;
  // Appends to the whole name and keeps the extension: "md5en_US.zip" becomes "md5en_US.zip.sig".
  p += ".sig";
  return p;
}

// Returns null when no key is given, which publish takes as publishing unsigned. It runs before
// anything is written, so a bad key leaves the output untouched.
std::unique_ptr<Ed25519Signer> loadSigner(const fs::path& keyFile) {
  if (keyFile.empty()) return nullptr;
  std::error_code ec;
  if (!fs::is_regular_file(keyFile, ec))
    throw PublishError("--sign-key \"" + keyFile.string() + "\" is no readable file");
  try {
    return std::make_unique<Ed25519Signer>(readWhole(keyFile));
  } catch (const SigningError& e) {
    throw PublishError("--sign-key \"" + keyFile.string() + "\": " + e.what() +
                       " (preflight keygen makes one)");
  }
}

// Writes the signature of content beside document, unless it is there already.
void writeSignature(const fs::path& document, const std::string& content, const Ed25519Signer& signer,
                    PublishReport& report) {
  fs::path file = signatureFileOf(document);
  std::string signature = signer.signatureFile(content);
  // Ed25519 gives the same signature for the same key and content, so comparing texts is enough to
  // tell whether the file is current. The path is reported either way.
  if (readWhole(file) != signature) writeWhole(file, signature);
  report.signatures.push_back(file);
}

// How an existing version folder differs from the one publish would write. A
// file counts as changed when its manifest value or its served bytes differ;
// other locales' manifests at the top are not files of the release.
struct FolderComparison {
  ManifestChanges changes;
  bool manifestMissing = false;
};

// Compares with the disk as before and the release as after: added lists files the folder lacks,
// removed those the release no longer has. Callers must pass records digested from the current
// source.
FolderComparison compareFolder(const fs::path& dir, const std::string& manifestName,
                               const std::vector<ManifestRecord>& records) {
  FolderComparison result;
  auto wanted = manifestValues(records);
  auto recorded = wanted;  // what the manifest must say: the 64-bit copies are not in it
  for (const auto& rec : records) {
    if (auto wide = wideScriptPath(rec.path)) wanted[*wide] = recorded[rec.path];
  }
  std::map<std::string, std::string> held;
  std::error_code ec;
  // Errors end the scan instead of throwing. Wanted files not reached by then are missing from
  // held and count as added, so the folder is not taken for unchanged.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory()) continue;
    std::string rel = it->path().lexically_relative(dir).generic_string();
    if (isTopManifestOrSignature(rel)) continue;
    auto want = wanted.find(rel);
    FileDigest d;
    std::string error;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (want != wanted.end() &&
        digestStoredContent(it->path(), bodyFormOf(savePathFor(rel)), limit, d, error))
      held[rel] = d.md5 + "_" + std::to_string(d.size);
    else
      held[rel] = "";
  }
  auto onDisk = inflateWhole(readWhole(dir / manifestName));
  result.manifestMissing = !fs::exists(dir / manifestName);
  result.changes = compare(held, wanted);
  // A 64-bit copy goes with its file: named only when the file itself is not.
  for (auto* list : {&result.changes.added, &result.changes.changed, &result.changes.removed}) {
    // The names are copied first because erase_if moves the list's elements while the test still
    // has to look them up. If "script/a.lua" and its copy "script64/a.lua" both changed, only the
    // first stays; a copy that differs alone stays listed.
    std::set<std::string> named(list->begin(), list->end());
    std::erase_if(*list, [&](const std::string& path) {
      return std::any_of(records.begin(), records.end(), [&](const ManifestRecord& rec) {
        return named.count(rec.path) && wideScriptPath(rec.path) == path;
      });
    });
  }
  // A missing manifest is kept apart from a wrong one: with all files equal, publish can add just
  // the manifest, while an unreadable or disagreeing one makes the folder count as different.
  if (!result.manifestMissing && (!onDisk || manifestValues(*onDisk) != recorded)) {
    // The files agree but their record does not: the folder still differs.
    if (result.changes.empty()) result.changes.changed.push_back(manifestName);
  }
  return result;
}

std::string listOf(const std::vector<std::string>& paths) {
  constexpr std::size_t kShown = 5;
  std::string out;
  // Seven paths give the first five and then " and 2 more".
  for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) out += (i ? ", " : "") + paths[i];
  if (paths.size() > kShown) out += " and " + std::to_string(paths.size() - kShown) + " more";
  return out;
}

// The previous release for this app version: the resource version its area
// list announced, and that version folder's manifest values.
void findPrevious(const fs::path& areaList, const fs::path& out, const std::string& manifestName,
                  PublishReport& report) {
  std::string doc = readWhole(areaList);
  if (doc.empty()) return;
  XmlNode root;
  try {
    root = XmlUtil::collect(doc);
  } catch (const XmlError&) {
    return;
  }
  for (const XmlNode& node : root.items()) {
    if (node.isText() || node.label() != "resources") continue;
    auto v = node.attr("resversion");
    // The value comes from a file on disk and becomes a folder name below, so it must pass the
    // same check as --resversion. The first resources element decides; later ones are not looked
    // at.
    if (!v || plainNameProblem(std::string(*v))) return;
    report.previousResVersion = std::string(*v);
    auto manifest = inflateWhole(readWhole(out / report.previousResVersion / manifestName));
    if (manifest) report.sincePrevious = compare(manifestValues(*manifest), manifestValues(report.records));
    return;
  }
}

}  // namespace

std::string packageDefaultText(const std::string& name, const std::string& fallback) {
  for (const auto& [key, value] : packageDefaults()) {
    // A key with an empty or non-text value is passed over as if it were not set, and the fallback
    // applies.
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

// isTopManifestOrSignature recognizes names of this shape; change both together, or other locales'
// manifests will count as foreign files in a version folder.
std::string manifestFileName(const std::string& locale) { return "md5" + locale + ".zip"; }

const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::Written:
      return "written";
    case Outcome::Unchanged:
      return "unchanged";
    case Outcome::Replaced:
      return "replaced";
  }
  return "written";
}

// Everything up to the dry-run return only reads; the writing starts after it. Bad options,
// refused names and a differing version folder are thus reported before the output changes.
PublishReport publish(const PublishOptions& options) {
  Resolved r = resolve(options);
  const PublishOptions& o = r.o;
  PublishReport report;
  report.options = o;
  std::unique_ptr<Ed25519Signer> signer = loadSigner(o.signKey);
  if (signer) report.signedBy = signer->publicKeyHex();
  PathFilter filter(o.exclude, o.include);
  std::vector<ReleaseFile> files;
  try {
    files = listReleaseFiles(r.from, &filter, &report.skipped);
  } catch (const ReleaseError& e) {
    throw PublishError("--from: " + std::string(e.what()));
  }
  const std::string manifestName = manifestFileName(o.locale);
  // Name problems are collected over all files and thrown together, so one run shows the full
  // list.
  std::string refusals;
  std::vector<std::string> paths;
  for (const auto& f : files) {
    if (f.path == manifestName)
      throw PublishRefusal("--from holds \"" + manifestName +
                           "\", the name of the manifest it would publish");
    if (auto why = unstorableNameReason(f.path)) refusals += "\n  " + quotedName(f.path) + " " + *why;
    paths.push_back(f.path);
  }
  for (const auto& conflict : saveConflicts(paths)) refusals += "\n  " + conflict;
  for (const auto& clash : wideScriptClashes(paths)) refusals += "\n  " + clash;
  if (!refusals.empty()) throw PublishRefusal("--from holds names no device can fetch or store:" + refusals);
  report.warnings = nameWarnings(paths);
  for (const auto& p : paths) {
    if (auto wide = wideScriptPath(p)) report.wideCopies.push_back(*wide);
  }
  for (const auto& m : o.mirrors) {
    if (auto wide = wideScriptPath(m))
      report.warnings.push_back("mirror \"" + m + "\": 64-bit iPhones and iPads ask \"" + *wide +
                                "\" instead (the launcher puts script64 for script in the whole address)");
  }
  if (auto wide = wideScriptPath(o.resVersion))
    report.warnings.push_back("resource version \"" + o.resVersion +
                              "\": 64-bit iPhones and iPads ask for \"" + *wide +
                              "/\" instead (the launcher puts script64 for script in the whole address)");

  // This first pass digests the sources without copying, which is what the folder comparison and a
  // dry run work from.
  try {
    for (const auto& f : files) {
      FileDigest d = digestFile(f.source);
      report.bytes += d.size;
      report.records.push_back({f.path, d});
    }
  } catch (const ReleaseError& e) {
    throw PublishWriteError(e.what());
  }

  report.versionDir = r.out / o.resVersion;
  report.manifest = report.versionDir / manifestName;
  // The file is named for appVersion even when announce differs: installs of the old version read
  // this list and learn of the new one from it.
  report.areaList = r.out / o.hostDir / areaListFileName(o.bundleId, o.appVersion);
  findPrevious(report.areaList, r.out, manifestName, report);

  bool manifestOnly = false;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(report.versionDir, ec))) {
    if (!fs::is_directory(report.versionDir, ec))
      throw PublishError("\"" + report.versionDir.string() + "\" exists and is not a version folder");
    FolderComparison cmp = compareFolder(report.versionDir, manifestName, report.records);
    // Equal content needs no new folder. If just the manifest is absent, manifestOnly has it
    // written into the existing folder later.
    if (cmp.changes.empty()) {
      report.versionOutcome = Outcome::Unchanged;
      manifestOnly = cmp.manifestMissing;
    } else if (!o.force) {
      std::string what;
      if (!cmp.changes.changed.empty()) what += "\n  changed: " + listOf(cmp.changes.changed);
      if (!cmp.changes.added.empty()) what += "\n  new:     " + listOf(cmp.changes.added);
      if (!cmp.changes.removed.empty()) what += "\n  gone:    " + listOf(cmp.changes.removed);
      throw PublishRefusal(
          "version folder \"" + report.versionDir.string() +
          "\" exists with other content; devices that hold resource version " + o.resVersion +
          " never fetch it again. Publish a new --resversion, or --force to replace it:" + what);
    } else {
      report.versionOutcome = Outcome::Replaced;
      report.replaced = cmp.changes;
    }
  }

  std::string document = areaListDocument(o);
  if (fs::exists(report.areaList, ec))
    report.areaListOutcome = readWhole(report.areaList) == document ? Outcome::Unchanged : Outcome::Replaced;
  fs::path areaListSignature = signatureFileOf(report.areaList);
  // The outcomes are settled by now, so the report of a dry run tells what a real run would do;
  // the signature paths are named but not created.
  if (o.dryRun) {
    if (signer) report.signatures = {signatureFileOf(report.manifest), areaListSignature};
    return report;
  }

  try {
    fs::create_directories(r.out);
    fs::create_directories(r.out / o.hostDir);
    if (manifestOnly) {
      writeWhole(report.manifest, deflateWhole(manifestText(report.records)));
    } else if (report.versionOutcome != Outcome::Unchanged) {
      // Staged inside the output folder so that the final rename stays on one file system. If
      // anything below throws, the destructor removes the partial copy.
      Staging staging(r.out / ("." + o.resVersion + ".partial-" + std::to_string(::getpid())));
      // Records and total are rebuilt from the results of copying, so the manifest describes the
      // files as copied even if a source changed after the first pass.
      report.records.clear();
      report.bytes = 0;
      for (const auto& f : files) {
        fs::path dst = staging.dir() / fs::path(f.path);
        fs::create_directories(dst.parent_path());
        FileDigest d = copyFile(f.source, dst, isCompressedKind(savePathFor(f.path)));
        report.bytes += d.size;
        report.records.push_back({f.path, d});
        if (auto wide = wideScriptPath(f.path)) {
          fs::path copy = staging.dir() / fs::path(*wide);
          fs::create_directories(copy.parent_path());
          // Copies the stored file, not the source, so both paths serve the same bytes, compressed
          // or not. The copy gets no record, and compareFolder expects it to be absent from the
          // manifest.
          fs::copy_file(dst, copy);
        }
      }
      writeWhole(staging.dir() / manifestName, deflateWhole(manifestText(report.records)));
      staging.moveTo(report.versionDir);
    }
    // Signatures before the document they sign, so a device that reads the
    // new document finds its signature in place.
    if (signer) {
      // Reads the manifest back from disk, which covers all three cases: just built, just added,
      // or left from an earlier publish.
      writeSignature(report.manifest, readWhole(report.manifest), *signer, report);
      writeSignature(report.areaList, document, *signer, report);
    } else if (report.areaListOutcome == Outcome::Replaced && fs::exists(areaListSignature, ec)) {
      fs::remove(areaListSignature);
      report.warnings.push_back("removed " + areaListSignature.string() +
                                ": it signed the area list this one replaces; builds with PUBLICKEYS "
                                "refuse the new one until it is published with --sign-key");
    }
    // The document last: no device sees it before the files it announces.
    if (report.areaListOutcome != Outcome::Unchanged) writeWhole(report.areaList, document);
  } catch (const ReleaseError& e) {
    throw PublishWriteError(e.what());
  } catch (const fs::filesystem_error& e) {
    // Failures from renames, folder creation and copying arrive here. A PublishWriteError from
    // writeWhole or moveTo matches neither handler and passes through with its own message.
    throw PublishWriteError(std::string("cannot write the release: ") + e.what());
  }
  return report;
}

}  // namespace preflight
