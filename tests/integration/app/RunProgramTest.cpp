// `preflight run` as a person or a CI job meets it: the program itself against
// loopback servers, its exit codes, the cause lines and the summary on
// standard error, and what it leaves on the device when it is stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "ReleaseServer.h"
#include "integration/desktop/SelfSignedCert.h"
#include "integration/script/ScriptFixtures.h"
#include "platform/ScriptHost.h"

namespace preflight::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The entries of the device's md5.txt below text/t/, sorted.
std::vector<std::string> recordedExtras(const std::string& writable) {
  // A file that cannot be opened leaves the text empty, so the result is an empty list and not an
  // error.
  std::ifstream in(writable + "/0.0.1cached_res/md5.txt", std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    // Records are separated by a carriage return, and the last one may lack it: then the rest of
    // the text is the record and the loop ends after it.
    std::size_t end = text.find('\r', start);
    std::string record = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The path is what stands before the first "@"; records of the sample release's other files
    // are dropped.
    if (record.rfind("text/t/", 0) == 0) out.push_back(record.substr(0, record.find('@')));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Sorted, so that tests can compare with lists written in ascending file number, whatever order
  // the downloads ended in.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RunProgram, ADeadHostSaysWhyBesideTheAlertAndTheSummarySaysHowTheRunEnded) {
  TempDir dir;
  int dead = 0;
  {
    LoopbackServer gone;  // bound and let go: nothing listens on its port afterwards
    dead = std::stoi(gone.url("").substr(gone.url("").rfind(':') + 1));
  }
  std::string host = "http://127.0.0.1:" + std::to_string(dead) + "/serverlist";
  dir.put("settings.json", "{\"HOSTS\": [\"" + host + "\"], \"SPLASHIMAGES\": []}");
  // The answer is given up front because nobody is there to press a button; choosing Quit is what
  // leads to exit code 3.
  Program run({"run", "--package", std::string(PREFLIGHT_SOURCE_DIR) + "/examples/app", "--writable",
               dir / "w", "--settings", dir / "settings.json", "--answer", "Quit"});
  ProgramResult r = run.wait();
  EXPECT_EQ(r.code, kExitByDialog) << r.err;
  // The fragment stops after "arealist_", so the rest of the requested name is left open.
  EXPECT_TRUE(contains(r.err, "preflight: area list: " + host + "/arealist_")) << r.err;
  EXPECT_TRUE(contains(r.err, "Failed to connect to 127.0.0.1 port " + std::to_string(dead))) << r.err;
  EXPECT_TRUE(contains(r.err, "  area list: none accepted\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "  exit:      3, a dialog ended the process\n")) << r.err;
}

TEST(RunProgram, AFileTheMirrorAnswers404IsGivenUpAndFailsTheRunOnlyUnderStrict) {
  // This is text/t/f002.txt, which the server sees as /1.1.0/text/t/f002.txt.
  const std::string missing = ReleaseServer::extraFile(2);
  ReleaseOptions options;
  options.extraFiles = 3;
  options.notFound = {ReleaseServer::pathOf(missing)};
  for (bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "without --strict");
    // A new server and an empty device for each pass, so the second run has to fetch everything
    // again and meets the 404 itself.
    ReleaseServer server(options);
    TempDir device;
    std::vector<std::string> args = server.runArgs(device / "w");
    if (strict) args.push_back("--strict");
    ProgramResult r = Program(args).wait();
    EXPECT_EQ(r.code, strict ? kExitStrict : kExitNormal) << r.err;
    EXPECT_TRUE(contains(r.out, "Sample game 1.1 started")) << "the game starts either way\n" << r.out;
    EXPECT_TRUE(contains(r.err, "  mirror:    " + server.url("/1.1.0/") + "\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "; 1 given up\n    given up: " + missing + " (HTTP 404)\n")) << r.err;
    EXPECT_TRUE(contains(r.err, strict ? "  exit:      6, --strict: 1 file(s) given up\n"
                                       : "  exit:      0, the game ended the process\n"))
        << r.err;
    // The file given up must not be recorded as present, while its neighbours on both sides are.
    EXPECT_EQ(recordedExtras(device / "w"),
              (std::vector<std::string>{ReleaseServer::extraFile(1), ReleaseServer::extraFile(3)}));
  }
}

// Two runs share one device folder. The first is interrupted while two downloads hang; the second,
// against a server that holds nothing, shows by its requests what the first had recorded.
TEST(RunProgram, SigintMidUpdateRecordsWhatWasSavedSoTheRelaunchFetchesOnlyTheRest) {
  TempDir device;
  const std::string writable = device / "w";
  // Kept in ascending order, since the list is compared at the end with the sorted requests of the
  // second run.
  const std::vector<std::string> stalled = {ReleaseServer::extraFile(4), ReleaseServer::extraFile(9)};
  std::vector<std::string> others;
  ReleaseOptions options;
  options.extraFiles = 12;
  for (const auto& f : stalled) options.held.insert(ReleaseServer::pathOf(f));
  // Collects the ten files that can finish, in ascending order, to match what recordedExtras
  // returns.
  for (int i = 1; i <= options.extraFiles; ++i) {
    std::string f = ReleaseServer::extraFile(i);
    if (std::find(stalled.begin(), stalled.end(), f) == stalled.end()) others.push_back(f);
  }
  {
    ReleaseServer server(options);
    Program run(server.runArgs(writable));
    // Every file but the stalled ones is saved (as fewer than 5 stall, the
    // other slots go on); then the person presses Ctrl-C.
    bool saved = run.waitFor([&] {
      // The files themselves are watched, not the output, so the signal is sent only once all ten
      // exist on the device.
      return std::all_of(others.begin(), others.end(), [&](const std::string& f) {
        return fs::exists(writable + "/0.0.1cached_res/" + f);
      });
    });
    ASSERT_TRUE(saved) << run.errSoFar();
    run.signal(SIGINT);
    ProgramResult r = run.wait();
    EXPECT_EQ(r.code, kExitInterrupted) << r.err;
    EXPECT_TRUE(contains(r.err, "  exit:      130, interrupted")) << r.err;
    // The stalled files are missing from this list too: equality fails both when a saved file is
    // unrecorded and when an unfinished one is recorded.
    EXPECT_EQ(recordedExtras(writable), others) << "every saved file is in md5.txt";
    // Lets the held answers go, so the server's handlers need not wait out their 60 seconds.
    server.release();
  }
  ReleaseServer again({.extraFiles = 12});
  ProgramResult r = Program(again.runArgs(writable)).wait();
  EXPECT_EQ(r.code, kExitNormal) << r.err;
  std::vector<std::string> fetched;
  // Only the extra files count. The wait above did not look at the sample release's own files, so
  // whether the first run had saved those is not known.
  for (const auto& f : again.filesFetched())
    if (f.rfind("text/t/", 0) == 0) fetched.push_back(f);
  EXPECT_EQ(fetched, stalled) << "only what the first run had not saved";
}

TEST(RunProgram, SigtermEndsAWindowedRunWith143) {
  ReleaseOptions options;
  options.extraFiles = 2;
  // One file hangs and the other can finish, so the run is still in its update when the second
  // file appears and the signal is sent.
  options.held = {ReleaseServer::pathOf(ReleaseServer::extraFile(1))};
  ReleaseServer server(options);
  TempDir device;
  std::vector<std::string> args = server.runArgs(device / "w");
  args.push_back("--window");
  ProgramOptions po;
  // SDL's dummy drivers need no display or sound device, so the windowed path also runs on a build
  // machine.
  po.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  Program run(args, po);
  ASSERT_TRUE(run.waitFor([&] {
    return fs::exists(device / "w/0.0.1cached_res/" + ReleaseServer::extraFile(2));
  })) << run.errSoFar();
  run.signal(SIGTERM);
  ProgramResult r = run.wait();
  // 143 is 128 plus 15, the number of SIGTERM, as a shell reports it; an interrupt gives 128 plus
  // 2.
  EXPECT_EQ(r.code, kExitTerminated) << r.err;
  EXPECT_FALSE(contains(r.err, "running headless")) << "the dummy driver gives a window\n" << r.err;
  EXPECT_EQ(recordedExtras(device / "w"), std::vector<std::string>{ReleaseServer::extraFile(2)});
  server.release();
}

// Each case changes the staged release before it is published, so the run downloads the altered
// game.zip as part of a regular release. The first archive loads but its start function raises an
// error; the second is no archive at all.
TEST(RunProgram, AGameThatDoesNotStartIsReportedAndEndsAHeadlessRunWith5) {
  struct Case {
    const char* name;
    std::function<void(const std::string& releaseDir)> game;
    std::vector<std::string> said;
  } cases[] = {
      {"an error in GameClient.start",
       [](const std::string& release) {
         writeZip(release + "game.zip",
                  {{"GameClient.lua",
                    "local G = {}\nfunction G.start()\n  error(\"no ships in the harbour\")\n"
                    "end\nreturn G\n"}});
       },
       {"preflight run: the game did not start:\n", "no ships in the harbour", "stack traceback"}},
      {"a game archive that does not load",
       [](const std::string& release) { std::ofstream(release + "game.zip") << "not a zip archive"; },
       {"preflight run: the game did not start:\n", "GameClient",
        "preflight run: the code archive game.zip did not load (--verbose says why)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseOptions options;
    options.stage = c.game;
    ReleaseServer server(options);
    TempDir device;
    ProgramResult r = Program(server.runArgs(device / "w")).wait();
    EXPECT_EQ(r.code, kExitGameFailed) << r.err;
    // The fragments are looked for one by one, so their order in the output is not checked.
    for (const auto& words : c.said) EXPECT_TRUE(contains(r.err, words)) << words << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "  exit:      5, the game did not start\n")) << r.err;
  }
}

// The server's certificate is its own CA, which the system does not trust.
TEST(RunProgram, AStudioCaIsTrustedFromTheOptionTheSettingOrTheEnvironmentAndVerificationStaysOn) {
  TempDir certs;
  const std::string ca = certs / "studio-ca.pem";
  writeSelfSignedCert(ca, certs / "key.pem");
  // OpenSSL finds certificates in a folder by a file name made from the subject's hash, so the
  // copy must carry that name for the SSL_CERT_DIR case.
  certs.put("trusted/" + hashedCertName(ca), certs.read("studio-ca.pem"));
  certs.put("plain.txt", "not a certificate\n");
  ReleaseOptions options;
  // One file serves as the server's certificate and as the CA handed to the client.
  options.certFile = ca;
  options.keyFile = certs / "key.pem";
  ReleaseServer server(options);
  // The same settings with CAFILE, relative to the settings file's folder.
  nlohmann::json settings = nlohmann::json::parse(std::ifstream(server.settingsFile()));
  // The new settings file lies beside studio-ca.pem, while the server's own settings are in
  // another folder; the bare name is found only if it is resolved from the settings file's place.
  settings["CAFILE"] = "studio-ca.pem";
  certs.put("with-cafile.json", settings.dump());

  // The first case gives no CA and must fail, which shows that verification is on; the next five
  // each name the CA in one way only. The last three name something unusable and must end as bad
  // arguments. In the folder list "trusted:gone" one good entry does not make up for the missing
  // one, and the message names only the latter.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string settingsFile;  // empty: the server's
    int code;
    std::string said;  // on standard error
  } cases[] = {
      {"the system's trust alone", {"--answer", "Quit"}, {}, "", kExitByDialog, "SSL certificate problem"},
      {"--ca-file", {"--ca-file", ca}, {}, "", kExitNormal, "  exit:      0"},
      {"the CAFILE setting", {}, {}, certs / "with-cafile.json", kExitNormal, "  exit:      0"},
      {"CURL_CA_BUNDLE", {}, {{"CURL_CA_BUNDLE", ca}}, "", kExitNormal, "  exit:      0"},
      {"SSL_CERT_FILE", {}, {{"SSL_CERT_FILE", ca}}, "", kExitNormal, "  exit:      0"},
      {"SSL_CERT_DIR", {}, {{"SSL_CERT_DIR", certs / "trusted"}}, "", kExitNormal, "  exit:      0"},
      {"a CA file that is missing",
       {"--ca-file", certs / "gone.pem"},
       {},
       "",
       kExitBadArguments,
       "--ca-file \"" + certs / "gone.pem" + "\" cannot be read"},
      {"a CA file without a certificate",
       {},
       {{"CURL_CA_BUNDLE", certs / "plain.txt"}},
       "",
       kExitBadArguments,
       "CURL_CA_BUNDLE \"" + certs / "plain.txt" + "\" holds no PEM certificate"},
      {"a CA folder that is missing",
       {},
       {{"SSL_CERT_DIR", certs / "trusted:" + certs / "gone"}},
       "",
       kExitBadArguments,
       "SSL_CERT_DIR \"" + certs / "gone" + "\" is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir device;
    std::vector<std::string> args = {"run",
                                     "--package",
                                     server.package(),
                                     "--writable",
                                     device / "w",
                                     "--settings",
                                     c.settingsFile.empty() ? server.settingsFile() : c.settingsFile};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramOptions po;
    po.env = c.env;
    // Variables the case does not set are removed from the child's environment; otherwise a CA
    // configured on the test machine could decide the outcome. For CURL_CA_BUNDLE, for example,
    // the two SSL_ variables are unset.
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"})
      if (!c.env.count(name)) po.unsetEnv.push_back(name);
    ProgramResult r = Program(args, po).wait();
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << r.err;
    // Compares two truths: the game must have started when the expected code is normal, and must
    // not have started in any other case.
    EXPECT_EQ(contains(r.out, "Sample game 1.1 started"), c.code == kExitNormal) << r.out;
  }
}

}  // namespace
}  // namespace preflight::testing
