// Whole launches of the program with RESUMEDOWNLOADS on, against a mirror
// that cuts the first answer of every large file half-way and answers ranges
// of the version it serves: each large file is continued with one range
// request, and with a tenth of all answers broken on top (the continued ones
// too) the download root still ends up holding exactly what was served.
#include <gtest/gtest.h>

#include <random>

#include "FaultTrial.h"

namespace preflight::testing {
namespace {

// Files of 1.5 to 3 MiB under res/big/, all changing from version to version.
std::vector<RootFile> largeFiles(int count, int version) {
  std::vector<RootFile> files;
  for (int i = 0; i < count; ++i) {
    std::mt19937_64 random(static_cast<std::uint64_t>(i) * 31 + static_cast<std::uint64_t>(version));
    std::string content(static_cast<std::size_t>((3u << 19) + random() % (3u << 19)), '\0');
    for (char& c : content) c = static_cast<char>(random());
    files.push_back({"res/big/b" + std::to_string(i) + ".bin", std::move(content)});
  }
  return files;
}

// With VERIFYFILES on as well, a continued file's digest covers the kept bytes
// too: it is accepted at once, so the clean run asks for no more files than
// without the check.
TEST(Faults, CutLargeFilesAreContinuedAndEveryFileIsExact) {
  constexpr int kLarge = 4;
  std::vector<std::uint64_t> cleanRequests;
  for (std::string extra : {"", ", \"VERIFYFILES\": \"1\""}) {
    SCOPED_TRACE("settings: RESUMEDOWNLOADS" + extra);
    FaultTrial t(31337, "\"RESUMEDOWNLOADS\": \"1\"" + extra);
    t.server().serveRanges(true);
    for (int version : {1, 2}) {
      SCOPED_TRACE("version " + std::to_string(version));
      // Version 1 on a clean network, version 2 (every large file changed) on a flaky one.
      t.server().setFaultRate(version == 1 ? 0 : 0.10);
      const std::uint64_t rangesBefore = t.server().rangesAnswered();
      const std::uint64_t requestsBefore = t.server().resourceRequests();
      std::vector<RootFile> files = t.publishVersion(version, version, 60, largeFiles(kLarge, version));
      int launches = t.launchUntilTheGameStarts();
      ASSERT_GT(launches, 0) << t.lastFailed().out << t.lastFailed().err;
      if (version == 1) {
        EXPECT_EQ(launches, 1);
        EXPECT_EQ(t.server().rangesAnswered() - rangesBefore, static_cast<std::uint64_t>(kLarge));
        cleanRequests.push_back(t.server().resourceRequests() - requestsBefore);
      }
      t.expectRootHolds(files);
    }
  }
  ASSERT_EQ(cleanRequests.size(), 2u);
  EXPECT_EQ(cleanRequests[1], cleanRequests[0]);
}

}  // namespace
}  // namespace preflight::testing
