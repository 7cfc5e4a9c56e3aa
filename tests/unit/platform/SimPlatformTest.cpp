/*
 * Checks that the simulated platform serves files from a real temporary tree and removes it when
 * it goes out of scope. Root and working directory are saved outside the inner block, because they
 * are compared after the destructor has run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sim/SimPlatform.h"

namespace preflight::sim {
namespace {

TEST(SimPlatform, GivesRealFilesInATemporaryTreeAndRemovesIt) {
  std::string root;
  std::string cwd = std::filesystem::current_path().string();
  {
    SimPlatform sim;
    root = sim.root();
    Platform p = sim.platform();
    EXPECT_EQ(p.fs.writablePath(), sim.writableDir());
    sim.addAppFile("config/config.txt", "k=v");
    p.fs.addSearchPath("config/");
    EXPECT_EQ(p.fs.readFile("config.txt"), "k=v");
    EXPECT_EQ(p.dirs.kind(sim.writableDir()), EntryKind::Directory);
    // Moves the process into the tree on purpose, so that the destructor has to restore the
    // earlier working directory.
    ASSERT_TRUE(p.dirs.chdir(sim.writableDir()));
    EXPECT_EQ(&p.clock, &sim.clock);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "left the deleted tree";
}

}  // namespace
}  // namespace preflight::sim
