/*
 * Turns the publish command line into PublishOptions, runs publish() and reports the result as
 * text or JSON. The parser fills PublishFlags, whose command pointer lets publishOptions() tell a
 * typed flag from one left at its default, so that defaults don't override the release file.
 * addPublishCommand() must therefore have run on the same PublishFlags: without the pointer, the
 * flags checked through given() all count as absent.
 */
#include "PublishCommand.h"

#include <nlohmann/json.hpp>

#include "ReleaseConfig.h"
#include "platform/ScriptHost.h"

namespace preflight {

namespace {

using nlohmann::ordered_json;

// Counts uses on the command line, so a typed value equal to the default still counts. CLI11's
// count() throws for a name it doesn't know, so the names asked for in publishOptions() must stay
// the same as those registered in addPublishCommand().
bool given(const PublishFlags& f, const char* name) { return f.command && f.command->count(name) > 0; }

// ordered_json keeps the keys in the order written here; the plain json type would sort them.
ordered_json changesJson(const ManifestChanges& c) {
  return {{"added", c.added}, {"changed", c.changed}, {"removed", c.removed}};
}

// Two changed paths, one added and none removed give "2 changed, 1 new, 0 gone".
std::string changesText(const ManifestChanges& c) {
  return std::to_string(c.changed.size()) + " changed, " + std::to_string(c.added.size()) + " new, " +
         std::to_string(c.removed.size()) + " gone";
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

// The verify command that checks what was just written: every option that
// names the area list or what it should announce, and none left to defaults
// that could differ.
std::string verifyHint(const PublishReport& r) {
  const PublishOptions& o = r.options;
  // The folder to verify is the version folder's parent: for out/1.1.0 the command starts with
  // "preflight verify out".
  std::string cmd =
      "preflight verify " + r.versionDir.parent_path().string() + " --appversion " + o.appVersion;
  if (o.bundleId != defaultBundleId()) cmd += " --bundle-id " + o.bundleId;
  if (o.hostDir != "serverlist") cmd += " --host-dir " + o.hostDir;
  if (o.locale != defaultLocale()) cmd += " --locale " + o.locale;
  cmd += " --resversion " + o.resVersion;
  // Announcing the app's own version asks for no upgrade, so it is treated like an empty value.
  // printSummary() and publishJson() apply the same test, and the three must agree.
  if (!o.announce.empty() && o.announce != o.appVersion) cmd += " --announce " + o.announce;
  return cmd;
}

void printSummary(const PublishReport& r, std::ostream& out) {
  const PublishOptions& o = r.options;
  bool dry = o.dryRun;
  out << (dry ? "Would publish" : "Published") << " resource version " << o.resVersion << " for app version "
      << o.appVersion;
  if (!o.announce.empty() && o.announce != o.appVersion)
    out << ", announcing app version " << o.announce
        << (o.forceUpgrade ? " (forced upgrade)" : " (optional upgrade)");
  out << ": " << r.records.size() << " files, " << r.bytes << " bytes\n";
  out << "  version folder: " << r.versionDir.string() << " (" << (dry ? "would be " : "")
      << outcomeName(r.versionOutcome);
  // r.replaced is used only for this outcome: the counts go inside the brackets here, the paths on
  // rows of their own below.
  if (r.versionOutcome == Outcome::Replaced) out << ": " << changesText(r.replaced);
  out << ")\n";
  if (r.versionOutcome == Outcome::Replaced) {
    // The braced list holds pointers, so the path lists themselves are not copied.
    for (const auto& [label, paths] :
         {std::pair{"changed", &r.replaced.changed}, std::pair{"new", &r.replaced.added},
          std::pair{"gone", &r.replaced.removed}}) {
      for (const auto& p : *paths) out << "    " << label << ": " << p << "\n";
    }
  }
  out << "  area list:      " << r.areaList.string() << " (" << (dry ? "would be " : "")
      << outcomeName(r.areaListOutcome) << ")\n";
  // Left out when there is no previous version to compare with, and when the same version is
  // published again.
  if (!r.previousResVersion.empty() && r.previousResVersion != o.resVersion)
    out << "  since " << r.previousResVersion << ": " << changesText(r.sincePrevious) << "\n";
  if (!r.wideCopies.empty())
    out << "  64-bit copies:  " << r.wideCopies.size()
        << " (script64 for script, where 64-bit iPhones and iPads ask)\n";
  if (!r.skipped.empty()) out << "  left out:       " << joined(r.skipped) << "\n";
  if (!r.signedBy.empty()) {
    out << "  signed by:      " << r.signedBy << (dry ? " (would be)" : "") << "\n";
    for (const auto& s : r.signatures) out << "    " << s.string() << "\n";
  }
  // A dry run lists each file with its size and MD5. The verify command is offered only after a
  // real run, as a dry run leaves nothing new to check.
  if (dry) {
    for (const auto& rec : r.records)
      out << "    " << rec.path << "  " << rec.digest.size << " bytes  " << rec.digest.md5 << "\n";
    out << "Dry run: nothing was written.\n";
  } else {
    out << "Check it with: " << verifyHint(r) << "\n";
  }
}

}  // namespace

// The options are bound by reference to the fields of f, so f must stay alive and in place until
// the command line has been parsed and the command has run.
void addPublishCommand(CLI::App& app, PublishFlags& f) {
  PublishOptions& o = f.given;
  auto* c = app.add_subcommand("publish",
                               "Write what the servers hold for a release: the area-list document and "
                               "the version folder with its manifest and files.");
  f.command = c;
  c->add_option("--release", f.release,
                "A release file (JSON) describing the release; the flags below override what it says")
      ->type_name("FILE");
  // Not marked required, like --appversion and --resversion, because the release file may supply
  // it; publishOptions() checks for all three after merging.
  c->add_option("--from", o.from,
                "The release's resource files, laid out as the download root will hold them")
      ->type_name("DIR");
  c->add_option("--out", o.out, "Where to write; other version folders in it are kept")
      ->required()
      ->type_name("DIR");
  c->add_option("--appversion", o.appVersion, "The app version whose area list this writes (its file name)")
      ->type_name("A");
  c->add_option("--resversion", o.resVersion, "The resource version: the version folder's name")
      ->type_name("V");
  c->add_option(
       "--locale", o.locale,
       "The locale in the manifest's name md5<L>.zip (default: the build's, " + defaultLocale() + ")")
      ->type_name("L");
  c->add_option("--mirror", o.mirrors,
                "A mirror's absolute http(s) base URL; repeat for more, tried in order. At least one")
      ->type_name("URL");
  // capture_default_str() puts the value o.hostDir holds at this moment into the help text, so the
  // default must be set before this call.
  c->add_option("--host-dir", o.hostDir,
                "The folder for the area-list document: the path the HOSTS entries end with")
      ->capture_default_str()
      ->type_name("NAME");
  c->add_option("--bundle-id", o.bundleId,
                "The bundle id in the document's name (default: the build's, " + defaultBundleId() + ")")
      ->type_name("ID");
  c->add_option("--announce", o.announce,
                "The app version the area list announces; another than --appversion asks that app to upgrade")
      ->type_name("A");
  c->add_flag("--forced-upgrade", o.forceUpgrade, "With --announce: the upgrade cannot be ignored");
  c->add_option("--upgrade-url", o.upgradeUrl, "With --announce: the page the upgrade dialog opens")
      ->type_name("URL");
  c->add_option("--exclude", o.exclude, "Leave out paths matching this pattern (*, ?, **); repeatable")
      ->type_name("PATTERN");
  c->add_option("--include", o.include,
                "Take in paths matching this pattern even when left out (dot-files are by default)")
      ->type_name("PATTERN");
  c->add_option("--sign-key", o.signKey,
                "Sign the area list and the manifest with this Ed25519 private key (preflight keygen), each "
                "signature beside its document under its name + .sig")
      ->type_name("FILE");
  c->add_flag("--verify-files", o.verifyFiles,
              "Devices reading this area list check each saved file's size and MD5 against the manifest "
              "(VERIFYFILES in its config)");
  c->add_flag("--force", o.force, "Replace a version folder of the same name that holds other content");
  c->add_flag("--dry-run", o.dryRun, "Write nothing; tell what would be written");
  c->add_flag("--json", f.json, "Print one JSON document: files, bytes, MD5s, what changed");
}

// Merges in layers: the built-in defaults, then the release file, then the flags that were typed.
// The checks for missing values come last, so that either source can supply them.
PublishOptions publishOptions(const PublishFlags& f) {
  PublishOptions o;
  if (!f.release.empty()) o = readReleaseConfig(f.release, o);
  const PublishOptions& g = f.given;
  if (given(f, "--from")) o.from = g.from;
  // The parser insists on --out, so it is copied without asking given(), over anything the release
  // file put there.
  o.out = g.out;
  if (given(f, "--appversion")) o.appVersion = g.appVersion;
  if (given(f, "--resversion")) o.resVersion = g.resVersion;
  if (given(f, "--locale")) o.locale = g.locale;
  // Mirrors from the command line replace the release file's list as a whole, unlike the patterns
  // further down.
  if (given(f, "--mirror")) o.mirrors = g.mirrors;
  if (given(f, "--host-dir")) o.hostDir = g.hostDir;
  if (given(f, "--bundle-id")) o.bundleId = g.bundleId;
  if (given(f, "--announce")) o.announce = g.announce;
  // The flag can only switch this on: leaving it out keeps what the release file set.
  // --verify-files works the same way.
  if (given(f, "--forced-upgrade")) o.forceUpgrade = true;
  if (given(f, "--upgrade-url")) o.upgradeUrl = g.upgradeUrl;
  if (given(f, "--sign-key")) o.signKey = g.signKey;
  if (given(f, "--verify-files")) o.verifyFiles = true;
  // Patterns add up: "*.psd" in the release file and --exclude raw leave out both.
  o.exclude.insert(o.exclude.end(), g.exclude.begin(), g.exclude.end());
  o.include.insert(o.include.end(), g.include.begin(), g.include.end());
  // These two are taken from the command line alone, so a release file cannot turn on replacing a
  // folder or a dry run.
  o.force = g.force;
  o.dryRun = g.dryRun;
  if (o.appVersion.empty())
    throw PublishError("--appversion is missing (or \"appVersion\" in the release file)");
  if (o.resVersion.empty())
    throw PublishError("--resversion is missing (or \"resVersion\" in the release file)");
  if (o.from.empty()) throw PublishError("--from is missing (or \"from\" in the release file)");
  // Tested on the merged options, so an announced version from the release file satisfies an
  // upgrade flag typed here.
  if ((o.forceUpgrade || !o.upgradeUrl.empty()) && o.announce.empty())
    throw PublishError("--forced-upgrade and --upgrade-url need --announce: the app version to upgrade to");
  return o;
}

std::string publishJson(const PublishReport& r) {
  const PublishOptions& o = r.options;
  ordered_json files = ordered_json::array();
  // Whether a file is of a compressed kind is asked of its save path, not of the path it is
  // published under.
  for (const auto& rec : r.records)
    files.push_back({{"path", rec.path},
                     {"size", rec.digest.size},
                     {"md5", rec.digest.md5},
                     {"compressed", isCompressedKind(savePathFor(rec.path))}});
  // The library reads a braced list of pairs that each start with a string as an object, so a new
  // entry must keep that form. "announces" falls back to the app version and "forcedUpgrade" is
  // true only for a different one: app version 1.0 announcing 1.0 with the force flag gives false.
  ordered_json doc = {
      {"command", "publish"},
      {"dryRun", o.dryRun},
      {"bundleId", o.bundleId},
      {"appVersion", o.appVersion},
      {"announces", o.announce.empty() ? o.appVersion : o.announce},
      {"forcedUpgrade", !o.announce.empty() && o.announce != o.appVersion && o.forceUpgrade},
      {"resVersion", o.resVersion},
      {"locale", o.locale},
      {"mirrors", o.mirrors},
      {"areaList", {{"path", r.areaList.string()}, {"outcome", outcomeName(r.areaListOutcome)}}},
      {"versionFolder", {{"path", r.versionDir.string()}, {"outcome", outcomeName(r.versionOutcome)}}},
      {"manifest", r.manifest.string()},
      {"files", files},
      {"fileCount", r.records.size()},
      {"bytes", r.bytes},
      {"wideCopies", r.wideCopies},
      {"skipped", r.skipped},
      {"warnings", r.warnings},
  };
  // An unsigned release gets null rather than no key, so a reader finds "signatures" in every
  // document; "previous" is treated alike.
  if (r.signedBy.empty()) {
    doc["signatures"] = nullptr;
  } else {
    std::vector<std::string> signatureFiles;
    for (const auto& s : r.signatures) signatureFiles.push_back(s.string());
    doc["signatures"] = {{"publicKey", r.signedBy}, {"files", signatureFiles}};
  }
  // This key, in contrast, is absent unless a folder was replaced.
  if (r.versionOutcome == Outcome::Replaced) doc["versionFolder"]["replaced"] = changesJson(r.replaced);
  if (r.previousResVersion.empty()) {
    doc["previous"] = nullptr;
  } else {
    doc["previous"] = changesJson(r.sincePrevious);
    // Must follow the assignment above, which puts a whole new object in place and would drop the
    // key.
    doc["previous"]["resVersion"] = r.previousResVersion;
  }
  return doc.dump(2) + "\n";
}

int publishCommand(const PublishFlags& flags, std::ostream& out, std::ostream& err,
                   const std::function<int(const std::string&)>& badArguments) {
  // Handlers are tried in order, so the two specific ones stand before std::runtime_error, which
  // would otherwise take any error derived from it.
  try {
    PublishReport r = publish(publishOptions(flags));
    // Warnings go to err even with --json, so that out carries nothing but the one document.
    for (const auto& w : r.warnings) err << "preflight publish: warning: " << w << "\n";
    if (flags.json) {
      out << publishJson(r);
    } else {
      printSummary(r, out);
    }
    return kExitNormal;
  } catch (const PublishRefusal& e) {
    err << "preflight publish: " << e.what() << "\n";
    return kExitFailure;
  } catch (const PublishWriteError& e) {
    err << "preflight publish: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::runtime_error& e) {  // PublishError, ReleaseConfigError
    // What is left counts as a mistake in the flags or the release file; the callback gets the
    // message and its result becomes the exit code.
    return badArguments(e.what());
  }
}

}  // namespace preflight
