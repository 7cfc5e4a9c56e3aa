#include <gtest/gtest.h>

#include <sstream>

#include "CommandLine.h"
#include "platform/ScriptHost.h"
#include "support/TempDir.h"

namespace preflight {
namespace {

using testing::TempDir;

struct Result {
  int code;
  std::string out, err;
};

Result cli(std::vector<std::string> args) {
  args.insert(args.begin(), "preflight");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

TEST(CommandLine, HelpDescribesEveryOption) {
  const std::pair<const char*, std::vector<const char*>> commands[] = {
      {"run",
       {"--package", "--writable", "--settings", "--platform", "--network", "--answer", "--frame",
        "--verbose", "windows,linux,mac,android,iphone,ipad", "wifi,mobile,offline", "Exit codes"}},
      {"publish",
       {"--from", "--out", "--appversion", "--resversion", "--locale", "--mirror", "--host-dir",
        "--bundle-id", "en_US", "com.example.vantrel", "serverlist"}},
      {"serve", {"DIR", "--port", "--bind", "127.0.0.1", "8080"}},
      {"demo", {"--files", "--writable", "--fresh"}},
  };
  for (const auto& [command, words] : commands) {
    Result r = cli({command, "--help"});
    EXPECT_EQ(r.code, kExitNormal) << command;
    for (const char* w : words) EXPECT_NE(r.out.find(w), std::string::npos) << command << " help lacks " << w;
  }
  Result top = cli({"--help"});
  EXPECT_EQ(top.code, kExitNormal);
  for (const char* c : {"run", "publish", "serve", "demo"})
    EXPECT_NE(top.out.find(c), std::string::npos) << c;
}

TEST(CommandLine, BadArgumentsNameTheArgumentAndTheUsage) {
  TempDir dir;
  dir.put("pkg/res/md5.txt", "");
  dir.put("bad.json", "[1]");
  const std::string pkg = dir / "pkg";
  const std::pair<std::vector<std::string>, std::vector<const char*>> cases[] = {
      {{}, {"subcommand", "Usage: preflight run|publish|serve|demo"}},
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
      {{"publish", "--from", pkg, "--out", dir / "out", "--appversion", "1"},
       {"--resversion", "Usage: preflight publish"}},
      {{"publish", "--from", dir / "nowhere", "--out", dir / "out", "--appversion", "1", "--resversion", "1"},
       {"--from", "Usage: preflight publish"}},
      {{"serve"}, {"DIR", "Usage: preflight serve DIR"}},
      {{"serve", pkg, "--port", "70000"}, {"--port"}},
      {{"serve", dir / "nowhere"}, {"DIR", "nowhere"}},
      {{"demo", "--files", "-1"}, {"--files", "Usage: preflight demo"}},
  };
  for (const auto& [args, words] : cases) {
    Result r = cli(args);
    std::string shown = args.empty() ? "(none)" : args.front();
    EXPECT_EQ(r.code, kExitBadArguments) << shown << ": " << r.err;
    for (const char* w : words) EXPECT_NE(r.err.find(w), std::string::npos) << shown << ": " << r.err;
  }
}

TEST(CommandLine, PublishReportsWhereTheReleaseWent) {
  TempDir dir;
  dir.put("from/script/a.lua", "return 1\n");
  Result r = cli({"publish", "--from", dir / "from", "--out", dir / "out", "--appversion", "0.0.1",
                  "--resversion", "1.2", "--mirror", "http://127.0.0.1:9000"});
  EXPECT_EQ(r.code, kExitNormal) << r.err;
  EXPECT_NE(r.out.find("1 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir / "out/serverlist/arealist_com.example.vantrel_0.0.1.xml"), std::string::npos)
      << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/1.2/script/a.lua"));
}

}  // namespace
}  // namespace preflight
