// Whole launches onto a device whose download root has symbolic links planted
// in it, pointing outside: a folder, a file, a link in the middle of the
// paths of many files, a dangling one, md5.txt itself and the copied
// configuration. Nothing outside changes, and the update still ends with
// exactly the served bytes, recorded as such.
#include <gtest/gtest.h>

#include "FaultTrial.h"

namespace preflight::testing {
namespace {

std::vector<std::string> linksUnder(const std::string& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_symlink()) out.push_back(it->path().lexically_relative(root).string());
  return out;
}

// Moves root/rel outside and leaves a link to it in its place.
void moveOutAndLink(const std::string& root, const std::string& outside, const std::string& rel) {
  fs::path to = fs::path(outside) / rel;
  fs::create_directories(to.parent_path());
  fs::rename(root + rel, to);
  fs::create_symlink(to, root + rel);
}

void plant(const std::string& root, const std::string& outside) {
  moveOutAndLink(root, outside, "res/d0");         // a folder
  moveOutAndLink(root, outside, "script");         // in the middle of every script's path
  moveOutAndLink(root, outside, "md5.txt");        // the records themselves
  moveOutAndLink(root, outside, "res/d1/f1.png");  // a file
  fs::remove(root + "res/d2/f2.txt");
  fs::create_symlink(outside + "nowhere", root + "res/d2/f2.txt");  // dangling
  fs::remove(root + "config/config.txt");
  fs::create_symlink(outside + "config.txt", root + "config/config.txt");
}

TEST(Faults, PlantedLinksLeadNowhereAndTheUpdateStillEndsExact) {
  FaultTrial t(4242);
  t.publishVersion(1, 1);
  ASSERT_EQ(t.launchUntilTheGameStarts(1), 1) << t.lastFailed().out << t.lastFailed().err;
  const std::string outside = t.temp() / "outside/";
  // An update to a new version, then a launch where the version announced is
  // the one already stored.
  for (int version : {2, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    fs::remove_all(outside);
    fs::create_directories(outside);
    plant(t.root(), outside);
    const auto before = entriesBelow(outside);
    std::vector<RootFile> files = t.publishVersion(version, version);
    ASSERT_GT(t.launchUntilTheGameStarts(2), 0) << t.lastFailed().out << t.lastFailed().err;
    EXPECT_EQ(entriesBelow(outside), before);
    EXPECT_EQ(linksUnder(t.root()), std::vector<std::string>{});
    t.expectRootHolds(files);
    EXPECT_TRUE(fs::is_regular_file(t.root() + "config/config.txt"));
  }
  std::printf("fault trial planted links: %d launches, %zu files checked, %zu mismatches, peak RSS %ld KiB\n",
              t.launches(), t.filesChecked(), t.mismatches(), t.peakRssKb());
}

}  // namespace
}  // namespace preflight::testing
