/*
 * Follows a manifest from text to table and back. The text holds path@value records separated by
 * carriage returns, md52table applies them to a ManifestMap, and diffManifests compares two such
 * maps to decide what to download. The map's own storage is tested directly, with growth, erasure
 * and arguments that point into it. The last tests read and write md5.txt in a temporary folder
 * that stands for both the download root and the app package.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/posix/PosixDirs.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/sim/SimScriptHost.h"
#include "support/TempDir.h"
#include "updater/FileStore.h"
#include "updater/Manifest.h"

namespace preflight {
namespace {

using testing::TempDir;

// A manifest text and the table it must give when read into an empty map.
struct ParseCase {
  const char* name;
  std::string text;
  ManifestMap expected;
};

// Records f0@v_0 .. f<n-1>@v_<n-1>, each followed by a carriage return.
std::string filler(int n) {
  // The text ends in a separator, so a caller can append a further record directly: filler(2) is
  // "f0@v_0\rf1@v_1\r".
  std::string text;
  for (int i = 0; i < n; ++i) text += "f" + std::to_string(i) + "@v_" + std::to_string(i) + "\r";
  return text;
}
// Starts from the entries in more and reads the filler on top. The expected tables thus lean on
// the parser, but only for plain records with distinct paths, which the first cases check against
// literal tables.
ManifestMap fillerMap(int n, std::initializer_list<std::pair<std::string_view, std::string_view>> more) {
  ManifestMap map(more);
  std::string text = filler(n);
  // md52table returns a reference to the local map, and the return type makes a copy of it before
  // the local goes away.
  return md52table(map, text);
}

TEST(Md52Table, ParsesRecordsByteForByte) {
  // Only a carriage return ends a record. In "a.png@x_1\r\nb.png@y_2\r\n" the first line feed
  // therefore begins the next path, and the last one is a record without @, which removes a path
  // that was never there. The filler cases put many records between two that name the same path,
  // where an order mistake could hide.
  const ParseCase cases[] = {
      {"plain", "a.png@x_1\rb.png@y_2", {{"a.png", "x_1"}, {"b.png", "y_2"}}},
      {"trailing carriage return", "a.png@x_1\rb.png@y_2\r", {{"a.png", "x_1"}, {"b.png", "y_2"}}},
      {"double carriage return", "a.png@x_1\r\rb.png@y_2", {{"a.png", "x_1"}, {"b.png", "y_2"}}},
      {"line feeds are ordinary bytes", "a.png@x_1\r\nb.png@y_2\r\n", {{"a.png", "x_1"}, {"\nb.png", "y_2"}}},
      {"two @ keep the middle piece", "a.png@x_1@junk", {{"a.png", "x_1"}}},
      {"no @ stores nothing and removes the path", "a.png@x_1\ra.png\rb@y_2", {{"b", "y_2"}}},
      {"later record wins", "a@x_1\ra@y_2", {{"a", "y_2"}}},
      {"no trimming", " a @ x_1 ", {{" a ", " x_1 "}}},
      {"empty text", "", {}},
      // Records far apart act in their order as well.
      {"later record wins across many", "a@x_1\r" + filler(40) + "a@y_2", fillerMap(40, {{"a", "y_2"}})},
      {"removal across many", "a@x_1\r" + filler(40) + "a", fillerMap(40, {})},
      {"set again after a removal across many", "a@x_1\r" + filler(20) + "a\r" + filler(20) + "a@z_3",
       fillerMap(20, {{"a", "z_3"}})},
  };
  for (const ParseCase& c : cases) {
    // A new map for each case, because md52table keeps what is already in the map.
    ManifestMap map;
    EXPECT_EQ(md52table(map, c.text), c.expected) << c.name;
  }
}

TEST(Md52Table, AddsToTheGivenMapAndReturnsIt) {
  // "old" is not in the text and must stay, while "a" is in it and must take the new value.
  ManifestMap map{{"old", "o_1"}, {"a", "stale_1"}};
  ManifestMap& out = md52table(map, "a@x_1");
  // Compares addresses: the result is the caller's map, not a copy.
  EXPECT_EQ(&out, &map);
  EXPECT_EQ(map, (ManifestMap{{"old", "o_1"}, {"a", "x_1"}}));
}

// The value is split at underscores and the second field must be a number as a whole.
// "abc_12_extra" gives 12, but "abc_12x" gives nothing instead of a 12 read from its front. A
// minus sign or a leading blank is refused too, so a size cannot be negative.
TEST(ManifestSize, ReadsTheSecondUnderscoreField) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"abc_123", 123},         {"abc_0", 0},
      {"abc_12_extra", 12},     {"abc_1.5", 1.5},
      {"abc", std::nullopt},    {"abc_", std::nullopt},
      {"abc_x", std::nullopt},  {"abc_12x", std::nullopt},
      {"abc_-1", std::nullopt}, {"abc_ 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, size] : cases) EXPECT_EQ(manifestSize(value), size) << value;
}

// The remote side decides: an entry is queued when the local value is absent, empty or different,
// and a path known only locally is ignored. The total counts the queued entries alone, 20 + 30 +
// 40 = 90, without the 10 of "same".
TEST(DiffManifests, QueuesMissingEmptyAndDifferentEntries) {
  ManifestMap remote{{"same", "s_10"}, {"changed", "new_20"}, {"missing", "m_30"}, {"emptyLocal", "e_40"}};
  ManifestMap local{{"same", "s_10"}, {"changed", "old_20"}, {"emptyLocal", ""}, {"localOnly", "l_1"}};
  ManifestDiff diff = diffManifests(remote, local);
  std::vector<std::string> queue;
  for (const QueueEntry& e : diff.queue) queue.push_back(e.text());
  // Sorted so that the test does not depend on the order in which the map is walked.
  std::sort(queue.begin(), queue.end());
  EXPECT_EQ(queue, (std::vector<std::string>{"changed@new_20", "emptyLocal@e_40", "missing@m_30"}));
  EXPECT_EQ(diff.totalSize, 90);
}

TEST(DiffManifests, FindsEveryChangeInALongManifest) {
  ManifestMap remote, local;
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    std::string path = "p" + std::to_string(i), value = "v_" + std::to_string(i);
    remote.set(path, value);
    // Every seventh path differs, 15 of the 100. The 8 even ones among them have an old local
    // value and the 7 odd ones have none, so both reasons for queueing are spread along the whole
    // map.
    if (i % 7 == 0) {
      expected.push_back(path + "@" + value);
      if (i % 2 == 0) local.set(path, "old_" + std::to_string(i));
    } else {
      local.set(path, value);
    }
  }
  ManifestDiff diff = diffManifests(remote, local);
  std::vector<std::string> queue;
  for (const QueueEntry& e : diff.queue) queue.push_back(e.text());
  std::sort(queue.begin(), queue.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(queue, expected);
}

TEST(ManifestMapStore, SetReplaceEraseAndGrow) {
  ManifestMap map;
  EXPECT_FALSE(map.get("a"));
  // Erasing an absent key answers false and changes nothing.
  EXPECT_FALSE(map.erase("a"));
  map.set("a", "long-value_10");
  map.set("a", "short_1");  // replaced in place
  map.set("b", "x_2");
  // The new value is longer than the one it replaces, so it cannot simply be written over the old
  // bytes.
  map.set("b", "a-much-longer-value_3");
  EXPECT_EQ(map.get("a"), std::optional<std::string_view>("short_1"));
  EXPECT_EQ(map.get("b"), std::optional<std::string_view>("a-much-longer-value_3"));
  EXPECT_TRUE(map.erase("a"));
  EXPECT_FALSE(map.contains("a"));
  // An empty key is an ordinary key and counts in the size.
  map.set("", "empty key_0");
  EXPECT_EQ(map.size(), 2u);

  // Grows well past its first index, with erased marks in the way.
  for (int i = 0; i < 5000; ++i) map.set("k" + std::to_string(i), "v" + std::to_string(i));
  // Half the keys go, so lookups of the other half have to pass over erased places without
  // stopping early.
  for (int i = 0; i < 5000; i += 2) EXPECT_TRUE(map.erase("k" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) {
    auto v = map.get("k" + std::to_string(i));
    if (i % 2) {
      EXPECT_EQ(v, std::optional<std::string_view>("v" + std::to_string(i)));
    } else {
      EXPECT_FALSE(v) << i;
    }
  }
  // 2500 odd keys, plus "b" and the empty key from above.
  EXPECT_EQ(map.size(), 2502u);
  std::size_t seen = 0;
  // Iteration must visit each live entry once and skip the erased ones: the count catches repeats
  // and omissions, the lookup catches stale values.
  for (auto [k, v] : map) {
    ++seen;
    EXPECT_EQ(map.get(k), std::optional<std::string_view>(v));
  }
  EXPECT_EQ(seen, map.size());
}

TEST(ManifestMapStore, TakesViewsOfItselfAndComparesWhateverTheOrder) {
  ManifestMap map{{"a", "x_1"}};
  // A view into the map stays good while the map grows under it.
  for (int i = 0; i < 2000; ++i) map.set("copy" + std::to_string(i), *map.get("a"));
  EXPECT_EQ(map.get("copy1999"), std::optional<std::string_view>("x_1"));
  // The arguments point into storage that set may be extending, so the map must not lose their
  // bytes while it adds the entry.
  map.set(*map.get("a"), *map.get("a"));  // key and value both from the arena
  EXPECT_EQ(map.get("x_1"), std::optional<std::string_view>("x_1"));

  // Equality looks at content only. The next two differ in one value and in the number of entries.
  EXPECT_EQ((ManifestMap{{"a", "1"}, {"b", "2"}}), (ManifestMap{{"b", "2"}, {"a", "1"}}));
  EXPECT_NE((ManifestMap{{"a", "1"}, {"b", "2"}}), (ManifestMap{{"a", "1"}, {"b", "3"}}));
  EXPECT_NE((ManifestMap{{"a", "1"}}), (ManifestMap{{"a", "1"}, {"b", "2"}}));
}

// Gives the store a writable folder and an app folder under one temporary directory. The order of
// the members matters: fs is built from tmp's paths, and store is handed the four members declared
// before it.
class LocalManifestTest : public ::testing::Test {
 protected:
  LocalManifestTest() : fs(tmp / "w/", tmp / "app/"), store(fs, dirs, script, settings) {
    std::filesystem::create_directories(tmp / "w/");
    std::filesystem::create_directories(tmp / "app/");
    settings.set("DOWNLOAD_PATH", root());
    // The download root is added ahead of the empty path, matching the preference for downloaded
    // files over shipped ones.
    fs.addSearchPath(root());
    fs.addSearchPath("");
  }
  // Only forms the path. The fixture does not create this folder, because some tests depend on its
  // absence.
  std::string root() const { return tmp / "w/dl/"; }

  TempDir tmp;
  PosixFileSystem fs;
  PosixDirs dirs;
  sim::SimScriptHost script;
  Settings settings;
  FileStore store;
};

TEST_F(LocalManifestTest, PrefersTheDownloadRootAndFallsBackToTheShippedOne) {
  tmp.put("app/md5.txt", "a@shipped_1\rb@shipped_2");
  // No download root yet: it is made, and the shipped manifest stands in.
  EXPECT_EQ(readLocalMd5File(store, root()), (ManifestMap{{"a", "shipped_1"}, {"b", "shipped_2"}}));
  EXPECT_TRUE(std::filesystem::is_directory(root()));
  // A download root manifest wins whole, even when it lists fewer files.
  tmp.put("w/dl/md5.txt", "a@mine_1");
  // The two manifests are not merged: "b" from the shipped one is gone.
  EXPECT_EQ(readLocalMd5File(store, root()), (ManifestMap{{"a", "mine_1"}}));
}

// A missing manifest is no error. An empty table makes every remote entry count as missing, so
// everything gets fetched.
TEST_F(LocalManifestTest, NeitherManifestGivesAnEmptyMap) {
  EXPECT_TRUE(readLocalMd5File(store, root()).empty());
}

TEST_F(LocalManifestTest, WritesRecordsJoinedByCarriageReturnsAndReadsThemBack) {
  std::filesystem::create_directories(root());
  ASSERT_TRUE(writeLocalMd5File(store, root(), {{"k1", "v1_1"}, {"k2", "v2_2"}}));
  std::string text = tmp.read("w/dl/md5.txt");
  // Either order is right, since the map promises none. There is no separator after the last
  // record.
  EXPECT_TRUE(text == "k1@v1_1\rk2@v2_2" || text == "k2@v2_2\rk1@v1_1") << text;

  ManifestMap big;
  for (int i = 0; i < 500; ++i) big.set("res/" + std::to_string(i) + ".png", "sum_" + std::to_string(i));
  ASSERT_TRUE(writeLocalMd5File(store, root(), big));
  EXPECT_EQ(readLocalMd5File(store, root()), big);
  // An empty table still writes the file, and nothing of the 500 earlier records may remain.
  ASSERT_TRUE(writeLocalMd5File(store, root(), {}));
  EXPECT_EQ(tmp.read("w/dl/md5.txt"), "");
}

// Unlike reading, writing does not create the download root. Both failures come back as false, so
// the caller has to look at the result.
TEST_F(LocalManifestTest, AFailedWriteAnswersFalse) {
  // No download root to write into.
  EXPECT_FALSE(writeLocalMd5File(store, root(), {{"a", "x_1"}}));
  // A directory standing under the manifest's name.
  std::filesystem::create_directories(root() + "md5.txt/");
  EXPECT_FALSE(writeLocalMd5File(store, root(), {{"a", "x_1"}}));
  EXPECT_TRUE(std::filesystem::is_directory(root() + "md5.txt/"));
}

}  // namespace
}  // namespace preflight
