/*
 * Checks the key-value store against real files in a temporary directory: values come back byte
 * for byte after reopening, a kill costs just what was not flushed, and a path that cannot be
 * opened gives a store that reports failure instead of throwing. The first two tests end one
 * store, by scope or by SIGKILL, before they open the next on the same path, so what the second
 * one reads came from the file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/desktop/SqliteKeyValueStore.h"
#include "support/TempDir.h"

namespace preflight::testing {
namespace {

TEST(SqliteKeyValueStore, KeepsBytesAcrossReopening) {
  TempDir dir;
  // The length is needed: without it the string would stop at the NUL and hold just "a". The five
  // bytes are a, NUL, b, 0xff and a newline.
  const std::string binary("a\0b\xff\n", 5);
  {
    SqliteKeyValueStore store(dir / "store.db");
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_EQ(store.get("resversion"), std::nullopt);
    EXPECT_EQ(store.get("resversion", "none"), "none");
    store.set("resversion", "1.0_4");
    store.set("resversion", "1.0_5");
    store.set("LOCALETYPE", "");
    store.set("odd'key\"; DROP TABLE kv; --", binary);
    EXPECT_EQ(store.get("resversion"), "1.0_5");  // seen before the flush
    EXPECT_TRUE(store.flush());
  }
  SqliteKeyValueStore again(dir / "store.db");
  EXPECT_EQ(again.get("resversion"), "1.0_5");
  // An empty value is still a value: it must not read back as a missing key.
  EXPECT_EQ(again.get("LOCALETYPE"), "");
  EXPECT_EQ(again.get("odd'key\"; DROP TABLE kv; --"), binary);
  EXPECT_EQ(again.get("SecondRes"), std::nullopt);
}

// A new store's table is made in its first transaction, so a store killed
// before its first flush must leave a file that opens as an empty store.
TEST(SqliteKeyValueStore, AKillKeepsWhatWasFlushedAndNothingSetSince) {
  for (bool flushFirst : {true, false}) {
    SCOPED_TRACE(flushFirst ? "killed after a flush" : "a new store killed before its first flush");
    TempDir dir;
    std::string path = dir / "store.db";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Opened after the fork, because an SQLite connection must not be carried into a child
      // process.
      SqliteKeyValueStore store(path);
      store.set("resversion", "2.0_7");
      bool flushed = !flushFirst || store.flush();
      store.set("unflushed", "x");
      // A failed flush leaves by a normal exit, so the parent's SIGKILL check reports it.
      if (!flushed) _exit(1);
      ::kill(::getpid(), SIGKILL);
      _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    SqliteKeyValueStore store(path);
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_EQ(store.get("resversion"), flushFirst ? std::optional<std::string>("2.0_7") : std::nullopt);
    EXPECT_EQ(store.get("unflushed"), std::nullopt);  // rolled back whole, not half-written
    store.set("resversion", "3.0_1");
    EXPECT_TRUE(store.flush());
  }
}

TEST(SqliteKeyValueStore, AStoreThatCannotOpenFailsItsFlushAndHarmsNothing) {
  TempDir dir;
  dir.put("not-a-db", "plain text that must survive");
  for (std::string path : {dir / "missing/store.db", dir / "not-a-db"}) {
    SCOPED_TRACE(path);
    SqliteKeyValueStore store(path);
    EXPECT_FALSE(store.ok());
    EXPECT_FALSE(store.error().empty());
    store.set("k", "v");
    // The value is not kept in memory either.
    EXPECT_EQ(store.get("k"), std::nullopt);
    EXPECT_FALSE(store.flush());
  }
  EXPECT_EQ(dir.read("not-a-db"), "plain text that must survive");
}

}  // namespace
}  // namespace preflight::testing
