/*
 * Turns the options of the verify subcommand into one VerifyOptions, runs verifyRelease on it and
 * prints the report as text or JSON. addVerifyCommand has to run first: it binds the parser to the
 * fields of a VerifyFlags, which must therefore stay in place until parsing is done. verifyCommand
 * then merges in the release file and attaches a progress callback. Progress goes to err and the
 * report to out, so a redirected out holds the report alone. A ReleaseConfigError or VerifyError
 * goes to badArguments, whose return value becomes the exit code.
 */
#include "VerifyCommand.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "ReleaseConfig.h"
#include "platform/ScriptHost.h"

namespace preflight {

namespace {

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Tells an option typed by the user from one still at its default, which the value alone cannot
// show. CLI11 throws for a name that was not registered, so the names passed here must match those
// in addVerifyCommand.
bool given(const VerifyFlags& f, const char* name) { return f.command && f.command->count(name) > 0; }

// Typed options win over the release file, and the file wins over defaults. Source, mirrors,
// device, public keys and jobs are not taken from the file. A ReleaseConfigError passes through to
// verifyCommand.
VerifyOptions verifyOptions(const VerifyFlags& f) {
  VerifyOptions o = f.given;
  if (!f.release.empty()) {
    PublishOptions r = readReleaseConfig(f.release);
    if (!given(f, "--bundle-id")) o.bundleId = r.bundleId;
    if (!given(f, "--appversion")) o.appVersion = r.appVersion;
    if (!given(f, "--host-dir")) o.hostDir = r.hostDir;
    if (!given(f, "--locale")) o.locale = r.locale;
    if (!given(f, "--resversion")) o.resVersion = r.resVersion;
    if (!given(f, "--announce")) o.announce = r.announce;
  }
  return o;
}

// ordered_json keeps the keys in the order written here. An empty upgrade becomes null, while
// other empty strings stay as they are.
std::string json(const VerifyReport& r) {
  ordered_json problems = ordered_json::array();
  for (const auto& p : r.problems)
    problems.push_back({{"where", p.where}, {"path", p.path}, {"problem", p.what}});
  ordered_json doc = {{"command", "verify"},
                      {"ok", r.ok()},
                      {"areaList", r.areaList},
                      {"resVersion", r.resVersion},
                      {"announces", r.announces},
                      {"upgrade", r.upgrade.empty() ? ordered_json(nullptr) : ordered_json(r.upgrade)},
                      {"manifest", r.manifestName},
                      {"checked", r.mirrors},
                      {"files", r.files},
                      {"bytes", r.bytes},
                      {"fileChecks", r.checks},
                      {"deviceChecked", r.deviceChecked},
                      {"signaturesChecked", r.signatures},
                      {"notes", r.notes},
                      {"problems", problems}};
  return doc.dump(2) + "\n";
}

void summary(const VerifyReport& r, std::ostream& out) {
  out << "Area list " << r.areaList << ": resource version " << (r.resVersion.empty() ? "?" : r.resVersion)
      << ", app version " << (r.announces.empty() ? "?" : r.announces) << "\n";
  for (const auto& m : r.mirrors) out << "  checked " << m << "\n";
  if (r.signatures > 0) out << "  signatures checked: " << r.signatures << " documents\n";
  for (const auto& n : r.notes) out << "  note: " << n << "\n";
  // Both branches leave the sentence open, and the verdict after the colon closes it, as in "No
  // manifest to read: 1 problem:".
  if (r.manifestName.empty()) {
    out << "No manifest to read";
  } else {
    out << r.files << " files (" << r.bytes << " bytes) in the manifest " << r.manifestName << ", "
        << r.checks << " file checks" << (r.deviceChecked ? ", and the device" : "");
  }
  out << ": ";
  if (r.ok()) {
    out << "all good.\n";
    return;
  }
  out << r.problems.size() << (r.problems.size() == 1 ? " problem" : " problems") << ":\n";
  for (const auto& p : r.problems)
    out << "  " << p.where << ": " << (p.path.empty() ? "" : p.path + ": ") << p.what << "\n";
}

}  // namespace

void addVerifyCommand(CLI::App& app, VerifyFlags& f) {
  // The options write straight into f.given, so values already there act as the defaults.
  VerifyOptions& o = f.given;
  auto* c =
      app.add_subcommand("verify",
                         "Check a release as devices will meet it: the area list, the manifest, and every "
                         "file under every mirror (size and MD5); optionally a device's download root.");
  // given() needs this pointer; without it the release file would override typed options.
  f.command = c;
  c->add_option("SOURCE", o.source,
                "publish's --out folder (before upload), or the base address the HOSTS entries extend, "
                "e.g. https://updates.example.com (checks every mirror the live area list names)")
      ->required()
      ->type_name("DIR|URL");
  c->add_option("--release", f.release,
                "The release file: the area list to check and what it should announce")
      ->type_name("FILE");
  c->add_option("--appversion", o.appVersion, "The app version whose area list to check")->type_name("A");
  c->add_option("--bundle-id", o.bundleId, "The bundle id in the area list's name (default: the build's)")
      ->type_name("ID");
  c->add_option("--host-dir", o.hostDir, "The area list's folder")->capture_default_str()->type_name("NAME");
  c->add_option("--locale", o.locale, "The manifest's locale, unless the area list sets LOCALETYPE")
      ->type_name("L");
  c->add_option("--resversion", o.resVersion, "Fail unless the area list announces this resource version")
      ->type_name("V");
  c->add_option("--announce", o.announce, "Fail unless the area list announces this app version")
      ->type_name("A");
  c->add_flag("--mirrors", o.mirrors,
              "With a folder: check every mirror its area list names instead of its own version folder "
              "(after uploading the version folder, before the area list)");
  // The blank description keeps CLI11 from adding the validator's own text to DIR in the help.
  c->add_option(
       "--device", o.device,
       "A device's download root (the writable folder's ...cached_res/): compare its files and md5.txt")
      ->check(CLI::ExistingDirectory.description(""))
      ->type_name("DIR");
  c->add_option(
       "--public-key", o.publicKeys,
       "A public key (64 hexadecimal digits, as preflight keygen prints it) a build trusts in "
       "PUBLICKEYS: the area list and each manifest must be signed by one of those given; repeatable")
      ->check(CLI::Validator(
          [](std::string& key) -> std::string {
            // CLI11 takes an empty string as acceptance and other text as the error message. Upper
            // and lower case digits both pass; 63 digits do not.
            bool hex =
                key.size() == 64 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            return hex ? "" : "\"" + key + "\" is not a public key (64 hexadecimal digits)";
          },
          "HEX"))
      ->type_name("HEX");
  c->add_option("--jobs", o.jobs, "Files checked at once, 1 to 64")
      ->check(CLI::Range(1, 64).description(""))
      ->capture_default_str()
      ->type_name("N");
  c->add_flag("--json", f.json, "Print one JSON document: what was checked and every problem");
}

int verifyCommand(const VerifyFlags& flags, std::ostream& out, std::ostream& err, bool progressOnTerminal,
                  const std::function<int(const std::string&)>& badArguments) {
  VerifyOptions o;
  try {
    o = verifyOptions(flags);
  } catch (const ReleaseConfigError& e) {
    return badArguments(e.what());
  }
  // A line rewritten in place on a terminal; elsewhere one line every few seconds.
  auto last = Clock::now() - std::chrono::hours(1);
  // drew records that a terminal line is still open; shownEnd, that the final count is already
  // out. Since last starts an hour back, the first report is shown at once.
  bool drew = false, shownEnd = false;
  // The callback holds references to this function's locals and changes them without a lock, so
  // calls must not overlap or come after the return.
  o.progress = [&](const VerifyProgress& p) {
    auto now = Clock::now();
    bool end = p.done == p.total;
    // Drops repeats of a finished count, yet allows for a total that grows: after 10/10 a second
    // 10/10 is skipped, 10/20 clears shownEnd, and 20/20 is printed.
    if (end && shownEnd) return;
    shownEnd = end;
    if (!end && now - last < (progressOnTerminal ? std::chrono::milliseconds(200) : std::chrono::seconds(5)))
      return;
    last = now;
    std::string line = "verify: " + std::to_string(p.done) + "/" + std::to_string(p.total) +
                       " files checked, " + std::to_string(p.bytes) + " bytes";
    if (progressOnTerminal) {
      // The escape sequence erases what a longer earlier line left to the right. With no newline
      // written, the flush makes the text appear.
      err << "\r" << line << "\x1b[K" << std::flush;
      drew = true;
    } else {
      err << line << "\n";
    }
  };
  try {
    VerifyReport r = verifyRelease(o);
    // Ends the rewritten line, so that the report does not start on it when both streams share a
    // terminal.
    if (drew) err << "\n";
    if (flags.json) {
      out << json(r);
    } else {
      summary(r, out);
    }
    return r.ok() ? kExitNormal : kExitFailure;
  } catch (const VerifyError& e) {
    if (drew) err << "\n";
    return badArguments(e.what());
  }
}

}  // namespace preflight
