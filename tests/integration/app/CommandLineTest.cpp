/*
 * Runs the program's command line inside the test process and judges it by what a shell or a CI
 * job would see: exit code, output text, error text and the files left behind. The tests go
 * through cli(), which feeds an argument list to runCommandLine and captures both streams. Those
 * that touch files work in a TempDir of their own, so they share no state and can run in any
 * order. Within a test the order matters: a release has to be published before it can be verified,
 * and later steps damage or reuse what earlier ones wrote.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CommandLine.h"
#include "StaticServer.h"
#include "codec/Md5.h"
#include "platform/ScriptHost.h"
#include "platform/desktop/Ed25519Signer.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::TempDir;

// What one run left: the exit code, with the normal and the error stream kept apart, because the
// tests also check which of the two a message goes to.
struct Result {
  int code;
  std::string out, err;
};

// Takes the arguments without the program name and puts that in front as argv[0]. The list is
// passed by value, so the caller's own stays as it was.
Result cli(std::vector<std::string> args) {
  args.insert(args.begin(), "preflight");
  // The pointers refer into the strings of args, so the insertion above has to come first: it
  // moves the strings and would leave earlier pointers dangling. No null pointer closes the list,
  // so argc alone marks its end.
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

TEST(CommandLine, HelpDescribesEveryOption) {
  // Each row pairs a subcommand with texts its help has to contain. Besides option names these are
  // accepted values such as "wifi,mobile,offline" and defaults such as "8080", so changing a
  // default means changing the row too.
  const std::pair<const char*, std::vector<const char*>> commands[] = {
      {"run",
       {"--package", "--writable", "--settings", "--platform", "--network", "--answer", "--frame", "--frames",
        "--frame-every", "--screenshot-at", "--verbose", "windows,linux,mac,android,iphone,ipad",
        "wifi,mobile,offline", "Exit codes"}},
      {"publish", {"--release",        "--from",        "--out",      "--appversion",        "--resversion",
                   "--locale",         "--mirror",      "--host-dir", "--bundle-id",         "--announce",
                   "--forced-upgrade", "--upgrade-url", "--exclude",  "--include",           "--force",
                   "--dry-run",        "--json",        "en_US",      "com.example.vantrel", "serverlist"}},
      {"serve", {"DIR", "--port", "--bind", "127.0.0.1", "8080"}},
      {"verify",
       {"SOURCE", "--release", "--appversion", "--bundle-id", "--host-dir", "--locale", "--resversion",
        "--announce", "--mirrors", "--device", "--jobs", "--json"}},
      {"demo", {"--files", "--writable", "--fresh", "--verbose"}},
  };
  for (const auto& [command, words] : commands) {
    Result r = cli({command, "--help"});
    EXPECT_EQ(r.code, kExitNormal) << command;
    // A plain EXPECT keeps the loop going, so one run lists all the words that are lacking.
    for (const char* w : words) EXPECT_NE(r.out.find(w), std::string::npos) << command << " help lacks " << w;
  }
  Result top = cli({"--help"});
  EXPECT_EQ(top.code, kExitNormal);
  for (const char* c : {"run", "publish", "verify", "serve", "demo"})
    EXPECT_NE(top.out.find(c), std::string::npos) << c;
}

// Each case is wrong in one chosen way. It must end with the exit code for bad arguments, and the
// error text must contain all the words listed for it.
TEST(CommandLine, BadArgumentsNameTheArgumentAndTheUsage) {
  TempDir dir;
  // Having a res/ folder makes pkg pass as a package, so the cases that use it get as far as the
  // argument they are about. The temporary folder itself has no res/ and serves as the package
  // that is refused for that.
  dir.put("pkg/res/md5.txt", "");
  // Valid JSON but a list instead of an object, so it is refused as settings. It also stands in as
  // a plain file where --writable and --frames need a folder.
  dir.put("bad.json", "[1]");
  // The right key with a number where a list of texts belongs, which has to be reported by key.
  dir.put("hosts.json", R"({"HOSTS": 5})");
  const std::string pkg = dir / "pkg";
  std::filesystem::create_directory(dir / "locked");
  // Without the owner's write permission no file can be created in the folder, while it can still
  // be listed and entered. So the screenshot case fails for being unwritable and not for being
  // absent.
  std::filesystem::permissions(dir / "locked",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Arguments first, then the texts expected on the error stream. Where a "Usage:" text is listed,
  // the usage has to be that of the subcommand at hand, as in "Usage: preflight serve DIR".
  const std::pair<std::vector<std::string>, std::vector<const char*>> cases[] = {
      {{}, {"subcommand", "Usage: preflight run|publish|verify|serve|demo"}},
      {{"launch"}, {"launch", "Usage: preflight"}},
      {{"run", "--writable", "/tmp/w"}, {"--package", "Usage: preflight run --package DIR"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--platform", "beos"}, {"--platform", "beos"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--network", "lan"}, {"--network"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--frame", "1136"}, {"--frame"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--frame", "0x640"}, {"--frame"}},
      {{"run", "--package", dir / "nowhere", "--writable", "/tmp/w"}, {"--package", "not a directory"}},
      {{"run", "--package", dir.path(), "--writable", "/tmp/w"}, {"--package", "res/"}},
      {{"run", "--package", pkg, "--writable", dir / "bad.json"}, {"--writable", "not a directory"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--settings", dir / "bad.json"},
       {"--settings", "bad.json"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--settings", dir / "none.json"}, {"--settings"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--settings", dir / "hosts.json"},
       {"\"HOSTS\"", "must be a list of at least one text"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--frame-every", "2"},
       {"--frame-every", "--frames"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--frames", dir / "bad.json"},
       {"--frames", "not a directory"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--frames", dir / "f", "--frame-every", "0"},
       {"--frame-every", "above 0"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--frames", dir / "f", "--frame-every", "nan"},
       {"--frame-every"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--screenshot", dir / "nowhere/shot.png"},
       {"--screenshot", "nowhere", "does not exist"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--screenshot", pkg},
       {"--screenshot", "a directory"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--screenshot-at", "2"},
       {"--screenshot-at", "--screenshot"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--screenshot", dir / "s.png", "--screenshot-at",
        "-1"},
       {"--screenshot-at", "0 or more"}},
      {{"run", "--package", pkg, "--writable", "/tmp/w", "--screenshot", dir / "s.png", "--screenshot-at",
        "inf"},
       {"--screenshot-at", "0 or more"}},
      {{"publish", "--from", pkg, "--out", dir / "out", "--appversion", "1"},
       {"--resversion", "Usage: preflight publish"}},
      {{"publish", "--from", dir / "nowhere", "--out", dir / "out", "--appversion", "1", "--resversion", "1"},
       {"--from", "Usage: preflight publish"}},
      {{"serve"}, {"DIR", "Usage: preflight serve DIR"}},
      {{"serve", pkg, "--port", "70000"}, {"--port"}},
      {{"serve", dir / "nowhere"}, {"DIR", "nowhere"}},
      {{"demo", "--files", "-1"}, {"--files", "Usage: preflight demo"}},
  };
  // Copied into a vector because the array's size is fixed, and one more case depends on which
  // user runs the test.
  std::vector<std::pair<std::vector<std::string>, std::vector<const char*>>> all(std::begin(cases),
                                                                                 std::end(cases));
  // The superuser may write into any folder, so a read-only one shows nothing then.
  if (::geteuid() != 0)
    all.push_back({{"run", "--package", pkg, "--writable", "/tmp/w", "--screenshot", dir / "locked/shot.png"},
                   {"--screenshot", "locked", "not writable"}});
  for (const auto& [args, words] : all) {
    Result r = cli(args);
    // The first case has no arguments at all, and front() on an empty vector is undefined, hence
    // the substitute text. For the others the subcommand labels the failure.
    std::string shown = args.empty() ? "(none)" : args.front();
    EXPECT_EQ(r.code, kExitBadArguments) << shown << ": " << r.err;
    for (const char* w : words) EXPECT_NE(r.err.find(w), std::string::npos) << shown << ": " << r.err;
  }
}

TEST(CommandLine, VersionNamesTheProgram) {
  Result r = cli({"--version"});
  EXPECT_EQ(r.code, kExitNormal);
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check: any other place gives npos and not 0.
  EXPECT_EQ(r.out.rfind("preflight ", 0), 0u) << r.out;
  // Any digit will do, so a new version number does not break the test.
  EXPECT_NE(r.out.find_first_of("0123456789"), std::string::npos) << r.out;
}

TEST(CommandLine, PublishTakesAReleaseFileWithFlagsOnTopAndTellsCiInJson) {
  TempDir dir;
  dir.put("files/script/a.lua", "return 1\n");
  // Version control data inside the source folder must not be published. It has to turn up under
  // "skipped", which leaves a.lua as the only file counted below.
  dir.put("files/.git/HEAD", "ref");
  dir.put("release.json", R"({"appVersion": "1.0.0", "resVersion": "1.0", "from": "files",
                              "mirrors": ["http://127.0.0.1:9000"], "upgrade": {"appVersion": "1.1.0"}})");
  Result r = cli({"publish", "--release", dir / "release.json", "--out", dir / "out", "--resversion", "2.0",
                  "--forced-upgrade", "--json"});
  ASSERT_EQ(r.code, kExitNormal) << r.err;
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["resVersion"], "2.0");
  // Two app versions are in play. 1.1.0 is the one announced to players, while the area list
  // checked below is named after 1.0.0, the version that asks for it.
  EXPECT_EQ(doc["announces"], "1.1.0");
  EXPECT_EQ(doc["forcedUpgrade"], true);
  EXPECT_EQ(doc["files"].size(), 1u);
  EXPECT_EQ(doc["files"][0]["md5"], md5Hex("return 1\n"));
  EXPECT_EQ(doc["skipped"], nlohmann::json::array({".git/"}));
  EXPECT_EQ(doc["versionFolder"]["outcome"], "written");
  // The forced upgrade has to reach the area list as well as the JSON report. The bundle id in the
  // file name is the default, as neither the release file nor a flag gives one.
  EXPECT_NE(dir.read("out/serverlist/arealist_com.example.vantrel_1.0.0.xml")
                .find("<FORCEUPGRADE>1</FORCEUPGRADE>"),
            std::string::npos);

  // The release file's own mirror was accepted above, so the refusal can only come from the flag.
  // The message has to quote both the flag and its value.
  Result refused =
      cli({"publish", "--release", dir / "release.json", "--out", dir / "out", "--mirror", "ftp://x"});
  EXPECT_EQ(refused.code, kExitBadArguments);
  EXPECT_NE(refused.err.find("--mirror \"ftp://x\""), std::string::npos) << refused.err;
  // The key is "mirrors", so this one is a near miss. An unknown key has to stop the publish by
  // name, or a misspelt setting would be dropped unnoticed.
  dir.put("bad.json", R"({"mirror": ["http://a"]})");
  Result unknown = cli({"publish", "--release", dir / "bad.json", "--out", dir / "out"});
  EXPECT_EQ(unknown.code, kExitBadArguments);
  EXPECT_NE(unknown.err.find("\"mirror\" is not a key"), std::string::npos) << unknown.err;
}

TEST(CommandLine, ServeRefusesABusyPortWithAMessageAndAnExitCode) {
  TempDir dir;
  dir.put("www/a.txt", "a");
  StaticServerOptions o;
  o.root = dir / "www";
  // Port 0 lets the system pick a free port, and start() returns the one it got. The test thus
  // needs no fixed port that something else might hold.
  o.port = 0;
  StaticServer first(o);
  int port = first.start();
  // The first server is still in scope and holds the port. The argument itself is well formed, so
  // the run ends with kExitFailure and not with kExitBadArguments. No --bind is given, so the
  // message shows the default address.
  Result r = cli({"serve", dir / "www", "--port", std::to_string(port)});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("127.0.0.1:" + std::to_string(port) + ": the port is already in use"),
            std::string::npos)
      << r.err;
}

TEST(CommandLine, VerifyExitsNonZeroOnAProblemAndTellsCiInJson) {
  TempDir dir;
  dir.put("files/a.png", "png");
  dir.put("release.json", R"({"appVersion": "1.0.0", "resVersion": "1.0", "from": "files",
                              "mirrors": ["http://127.0.0.1:9000"]})");
  // Verify needs a published release to look at, so nothing below means anything if this step
  // fails.
  ASSERT_EQ(cli({"publish", "--release", dir / "release.json", "--out", dir / "out"}).code, kExitNormal);
  Result good = cli({"verify", dir / "out", "--release", dir / "release.json"});
  EXPECT_EQ(good.code, kExitNormal) << good.out << good.err;
  EXPECT_NE(good.out.find("all good"), std::string::npos) << good.out;
  // Progress goes to the error stream and the verdict to the normal one. That keeps the output of
  // --json parseable, as the next run relies on.
  EXPECT_NE(good.err.find("verify: 1/1 files checked"), std::string::npos) << good.err;

  // The new content is as long as the old, three bytes each, so the size cannot give the change
  // away and only the MD5 can.
  dir.put("out/1.0/a.png", "gif");
  Result bad = cli({"verify", dir / "out", "--release", dir / "release.json", "--json"});
  EXPECT_EQ(bad.code, kExitFailure);
  auto doc = nlohmann::json::parse(bad.out);
  EXPECT_EQ(doc["ok"], false);
  // An ASSERT, because the next lines index the first problem and need it to exist.
  ASSERT_EQ(doc["problems"].size(), 1u);
  EXPECT_EQ(doc["problems"][0]["path"], "a.png");
  EXPECT_EQ(doc["problems"][0]["problem"], "wrong MD5: " + md5Hex("gif") + ", listed " + md5Hex("png"));

  // The altered a.png is still there and would fail this run on its own, so the exit code proves
  // little here. The message shows that the version given by the flag was compared with the
  // announced one.
  Result other = cli({"verify", dir / "out", "--release", dir / "release.json", "--resversion", "2.0"});
  EXPECT_EQ(other.code, kExitFailure);
  EXPECT_NE(other.out.find("announces resource version \"1.0\", not 2.0"), std::string::npos) << other.out;
  EXPECT_EQ(cli({"verify", dir / "out"}).code, kExitBadArguments);  // no app version
}

TEST(CommandLine, KeygenWritesAKeyOnlyItsOwnerReadsAndReplacesOneOnlyWhenForced) {
  TempDir dir;
  const std::string key = dir / "release.key";
  Result r = cli({"keygen", key});
  ASSERT_EQ(r.code, kExitNormal) << r.err;
  // The mask drops bits beyond the ordinary permissions, such as the sticky bit. What remains must
  // be exactly read and write for the owner (0600), neither more nor less.
  EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string pem = dir.read("release.key");
  // The public key is derived again from the file that was written, so the printed key is shown to
  // belong to the stored one. The two spaces and the line break make sure it stands whole at the
  // end of its line.
  EXPECT_NE(r.out.find("  " + Ed25519Signer(pem).publicKeyHex() + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("PRIVATE KEY"), std::string::npos) << "the private key is never printed";

  // Without --force an existing key has to survive byte for byte: losing it would mean that no
  // further release could be signed with it.
  Result again = cli({"keygen", key});
  EXPECT_EQ(again.code, kExitFailure);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  EXPECT_EQ(dir.read("release.key"), pem);
  // A forced run generates a fresh key, so the content has to differ from the first one.
  Result forced = cli({"keygen", key, "--force"});
  EXPECT_EQ(forced.code, kExitNormal) << forced.err;
  EXPECT_NE(dir.read("release.key"), pem);
  // Looks at the folder after all three runs, the refused one included, so a leftover from any of
  // them would show.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "release.key") << "no temporary left";
}

TEST(CommandLine, VerifyChecksTheSignaturesPublishWrote) {
  TempDir dir;
  dir.put("from/script/a.lua", "return 1\n");
  // Generated here and not with keygen, so the expected public key is known without reading any
  // output.
  Ed25519KeyPair pair = Ed25519Signer::generate();
  dir.put("release.key", pair.privateKeyPem);
  Result pub =
      cli({"publish", "--from", dir / "from", "--out", dir / "out", "--appversion", "0.0.1", "--resversion",
           "1.2", "--mirror", "http://127.0.0.1:9000", "--sign-key", dir / "release.key", "--json"});
  ASSERT_EQ(pub.code, kExitNormal) << pub.err;
  auto doc = nlohmann::json::parse(pub.out);
  EXPECT_EQ(doc["signatures"]["publicKey"], pair.publicKeyHex);
  // Two documents are signed, however many files the release holds. The count returns in verify's
  // "2 documents" and in the two refusals below.
  EXPECT_EQ(doc["signatures"]["files"].size(), 2u);

  Result ok = cli({"verify", dir / "out", "--appversion", "0.0.1", "--public-key", pair.publicKeyHex});
  EXPECT_EQ(ok.code, kExitNormal) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("signatures checked: 2 documents"), std::string::npos) << ok.out;

  // A well-formed key from another pair: the signatures are present and intact but do not match
  // it, which is a failed check and not a bad argument.
  Result other = cli({"verify", dir / "out", "--appversion", "0.0.1", "--public-key",
                      Ed25519Signer::generate().publicKeyHex});
  EXPECT_EQ(other.code, kExitFailure);
  std::size_t first = other.out.find("refuse it: the signature matches none of the 1 public keys");
  // Has to stop the test when nothing is found: npos + 1 wraps round to 0, and the search below
  // would then start at the beginning again.
  ASSERT_NE(first, std::string::npos) << other.out;
  // Starting one character after the first hit finds a second one, so both documents have to be
  // refused and not just the first.
  EXPECT_NE(other.out.find("refuse it: the signature matches none", first + 1), std::string::npos)
      << other.out;

  // Only the signature goes and the manifest stays as it was. A document without a signature must
  // count as a failure once a public key is given.
  std::filesystem::remove(dir / "out/1.2/md5en_US.zip.sig");
  Result unsignedManifest =
      cli({"verify", dir / "out", "--appversion", "0.0.1", "--public-key", pair.publicKeyHex});
  EXPECT_EQ(unsignedManifest.code, kExitFailure);
  EXPECT_NE(unsignedManifest.out.find("md5en_US.zip: its signature is missing"), std::string::npos)
      << unsignedManifest.out;

  // A text that cannot be a key at all is the caller's mistake, so the exit code differs from that
  // of a signature that does not match.
  Result bad = cli({"verify", dir / "out", "--appversion", "0.0.1", "--public-key", "abc"});
  EXPECT_EQ(bad.code, kExitBadArguments);
  EXPECT_NE(bad.err.find("\"abc\" is not a public key"), std::string::npos) << bad.err;
}

TEST(CommandLine, PublishReportsWhereTheReleaseWent) {
  TempDir dir;
  dir.put("from/script/a.lua", "return 1\n");
  // Locale, bundle id and announced version are all given explicitly and differ from the usual
  // ones, so a suggested command that left them out would look for the wrong documents.
  Result r = cli({"publish", "--from", dir / "from", "--out", dir / "out", "--appversion", "0.0.1",
                  "--resversion", "1.2", "--mirror", "http://127.0.0.1:9000", "--locale", "fr_FR",
                  "--bundle-id", "org.sample.game", "--announce", "0.0.2"});
  EXPECT_EQ(r.code, kExitNormal) << r.err;
  EXPECT_NE(r.out.find("1 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir / "out/serverlist/arealist_org.sample.game_0.0.1.xml"), std::string::npos)
      << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/1.2/script/a.lua"));

  // The verify command it suggests checks this release as it is, defaults aside.
  const std::string prefix = "Check it with: preflight ";
  // The prefix includes the program name because cli() adds that itself. What follows it is only
  // the subcommand and its arguments.
  std::size_t at = r.out.find(prefix);
  ASSERT_NE(at, std::string::npos) << r.out;
  // Cuts from behind the prefix to the end of the line. With the prefix of 25 characters found at
  // 100 and the line break at 180, that gives 180 - 100 - 25 = 55 characters.
  std::istringstream hint(r.out.substr(at + prefix.size(), r.out.find('\n', at) - at - prefix.size()));
  // Splits at white space alone, with no shell quoting, so this works as long as no path in the
  // hint contains a space. The empty braces are the end-of-stream iterator.
  std::vector<std::string> args{std::istream_iterator<std::string>(hint), {}};
  Result check = cli(args);
  EXPECT_EQ(check.code, kExitNormal) << check.out << check.err;
  // The announced 0.0.2 is newer than the app's 0.0.1, and verify has to say what that means for a
  // player.
  EXPECT_NE(check.out.find("asked to upgrade to 0.0.2"), std::string::npos) << check.out;
}

}  // namespace
}  // namespace preflight
