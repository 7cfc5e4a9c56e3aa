// Whole launches of the program against a server that answers one request
// with a hostile body, generated as it is sent: a 2 GiB answer for a 100-byte
// record, a compressed-kind file inflating far past its record, a manifest
// that inflates past any sane size, an area list of 100 MB of "<a/>". Each
// launch ends with a clear error, reads little of the body, saves and records
// nothing wrong, and stays small in memory.
#include <gtest/gtest.h>

#include "FaultTrial.h"

namespace preflight::testing {
namespace {

constexpr std::uint64_t kGiB = 1ULL << 30;

struct Case {
  const char* what;
  const char* path;  // requested path, after the version folder for resources
  bool resource;     // below the version folder
  HostileBody body;
  const char* cause;  // in what the person sees
  const char* name;   // of the test
};

const Case kCases[] = {
    {"a 2 GiB body for a 100-byte record",
     "res/huge.png",
     true,
     {"\x89PNG", 2 * kGiB, false},
     "res/huge.png: answer longer than 100 bytes",
     "TwoGiBForAHundredByteRecord"},
    // zlib's bound for 1000 bytes is 1025.
    {"a compressed-kind file inflating to 1 GiB, recorded as 1000 bytes",
     "res/bomb.txt",
     true,
     {"aaaa", kGiB, true},
     "res/bomb.txt: answer longer than 1025 bytes",
     "CompressedFileInflatingPastItsRecord"},
    {"a manifest inflating to 1 GiB",
     "",
     true,
     {"a.png@x\r", kGiB, true},
     "the manifest inflates past MANIFESTLIMIT",
     "ManifestZipBomb"},
    {"an area list of 100 MB of <a/>",
     "/serverlist/arealist_com.example.vantrel_0.0.1.xml",
     false,
     {"<a/>", 100ULL << 20, false},
     "answer longer than 1048576 bytes",
     "HugeAreaList"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

std::string manifestPathIn(const fs::path& versionDir) {
  for (const auto& e : fs::directory_iterator(versionDir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("md5", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".zip") return name;
  }
  return "";
}

class HostileAnswer : public ::testing::TestWithParam<Case> {};

TEST_P(HostileAnswer, EndsWithAClearErrorAndNothingWronglyRecorded) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.what);
  FaultTrial t(99);
  std::vector<RootFile> extra{{"res/huge.png", std::string(100, 'p')},
                              {"res/bomb.txt", std::string(1000, 'b')}};
  t.publishVersion(1, 1, 20, extra);
  std::string path = c.path;
  if (std::string(c.what).find("manifest") != std::string::npos)
    path = manifestPathIn(t.temp() / "site/1.1.0");
  ASSERT_FALSE(path.empty());
  if (c.resource) path = "/1.1.0/" + path;
  t.server().serveHostile(path, c.body);

  Launch l = t.launch();
  EXPECT_FALSE(l.gameStarted());
  EXPECT_NE(l.code, -2) << "the launch did not end by itself";
  EXPECT_NE(l.code, 0);
  EXPECT_NE(l.err.find(c.cause), std::string::npos) << l.err;
  EXPECT_GT(t.server().hostileRequests(), 0u);
  // Nothing under a real name that its record does not describe, no record
  // of the hostile file, no temporary left.
  RootCheck records = checkRecords(t.root(), t.packageRoot());
  EXPECT_EQ(records.mismatches, std::vector<std::string>{});
  if (c.resource && *c.path) {
    EXPECT_FALSE(fs::exists(t.root() + c.path));
    EXPECT_EQ(readWhole(t.root() + "md5.txt").value_or("").find(c.path), std::string::npos);
  }
  EXPECT_EQ(temporariesUnder(t.root()), std::vector<std::string>{});
  // Far below what reading the body whole would take.
  EXPECT_LT(l.maxRssKb, 1024 * 1024);
  std::printf("hostile launch, %s: exit %d, %llu hostile requests, peak RSS %ld KiB\n", c.what, l.code,
              static_cast<unsigned long long>(t.server().hostileRequests()), l.maxRssKb);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileAnswer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace preflight::testing
