// The desktop's flusher syncs the files handed in on its own thread; settle()
// returns once all of them are done and names the ones the system refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/desktop/FlusherThread.h"
#include "support/TempDir.h"

namespace preflight::testing {
namespace {

TEST(FlusherThread, SettleWaitsForEveryFileAndNamesOnlyTheOnesThatCannotBeSynced) {
  // A few files are synced one by one; many, by one sync of the file system.
  for (int count : {3, 50}) {
    SCOPED_TRACE(count);
    TempDir dir;
    FlusherThread flusher;
    EXPECT_TRUE(flusher.settle().empty());  // nothing handed in: no thread, no wait

    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(dir / ("f" + std::to_string(i)));
      dir.put("f" + std::to_string(i), std::string(4096, 'x'));
    }
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& f : files) flusher.flush(f, 4096);
    flusher.flush(dir / "gone", 4096);  // removed before its turn: not a failure
    flusher.flush(pipe, 0);             // no file to sync: a failure, and no hang
    EXPECT_EQ(flusher.settle(), std::vector<std::string>{pipe});
    // Reported once; later rounds start clean.
    flusher.flush(files[0], 4096);
    EXPECT_TRUE(flusher.settle().empty());
  }
}

TEST(FlusherThread, AskingForATicketGetsItDoneWithoutWaitingAndSettlingThroughItNamesOnlyItsFailures) {
  TempDir dir;
  FlusherThread flusher;
  const std::string pipeA = dir / "pipe-a", pipeB = dir / "pipe-b";
  ASSERT_EQ(::mkfifo(pipeA.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(pipeB.c_str(), 0600), 0);
  dir.put("a", "a");
  dir.put("b", "b");
  // Two small files would wait for company; asking for them starts them.
  flusher.flush(dir / "a", 1);
  const std::uint64_t mark = flusher.flush(pipeA, 0);
  flusher.flush(dir / "b", 1);
  flusher.flush(pipeB, 0);
  EXPECT_EQ(mark, 2u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flusher.synced(mark) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(flusher.synced(mark));
  EXPECT_EQ(flusher.settle(mark), std::vector<std::string>{pipeA});
  EXPECT_EQ(flusher.settle(), std::vector<std::string>{pipeB});
  EXPECT_TRUE(flusher.synced(FileFlusher::kEvery));
}

}  // namespace
}  // namespace preflight::testing
