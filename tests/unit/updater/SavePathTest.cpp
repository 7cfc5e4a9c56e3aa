/*
 * Table-driven checks of four path functions: where a manifest path is saved, how it is written in
 * a request, whether its kind counts as compressed, and whether it is accepted at all. The tests
 * share no state, and a failing row prints its path while the later rows still run.
 */
#include <gtest/gtest.h>

#include "updater/SavePath.h"

namespace preflight {
namespace {

TEST(SavePath, DropsLocalePiecesLeftToRight) {
  // A piece is two lowercase letters, a hyphen and two capitals between slashes. The slash closing
  // a dropped piece does not open the next, so after zh-CN goes, en-US stays.
  const std::pair<const char*, const char*> cases[] = {
      {"res/en-US/ui/a.png", "res/ui/a.png"},
      {"res/zh-CN/en-US/a.png", "res/en-US/a.png"},  // of two in a row only the first
      {"en-US/a.png", "en-US/a.png"},                // no "/" before it
      {"res/en-US/ui/zh-CN/a.png", "res/ui/a.png"},
      {"a/en-US/b/fr-FR/c.png", "a/b/c.png"},
      {"res/en-us/a.png", "res/en-us/a.png"},
      {"res/EN-US/a.png", "res/EN-US/a.png"},
      {"res/en_US/a.png", "res/en_US/a.png"},
      {"res/en-USA/a.png", "res/en-USA/a.png"},
      {"res/en-US", "res/en-US"},  // needs the closing "/"
      {"plain.png", "plain.png"},
  };
  for (const auto& [path, saved] : cases) EXPECT_EQ(savePathFor(path), saved) << path;
}

TEST(SavePath, RequestPathsEncodeEveryPieceAndKeepTheSlashes) {
  // Input counts as unencoded, so a percent sign becomes %25. Escaping goes byte by byte in
  // uppercase hex: one three-byte UTF-8 character gives three escapes.
  const std::pair<const char*, const char*> cases[] = {
      {"res/ui/a-b_c.d~e.png", "res/ui/a-b_c.d~e.png"},
      {"ui/a b.png", "ui/a%20b.png"},
      {"ui/what?.png", "ui/what%3F.png"},
      {"ui/hash#1.png", "ui/hash%231.png"},
      {"ui/100%.png", "ui/100%25.png"},
      {"ui/c++.png", "ui/c%2B%2B.png"},
      {"ui/\xE4\xB8\xAD.png", "ui/%E4%B8%AD.png"},
      {"a;b=c&d/e:f@g,h!$'()*", "a%3Bb%3Dc%26d/e%3Af%40g%2Ch%21%24%27%28%29%2A"},
      {"a//b", "a//b"},
  };
  for (const auto& [path, request] : cases) EXPECT_EQ(requestPathFor(path), request) << path;
}

TEST(SavePath, CompressedKindsByExactExtension) {
  // Only the last extension of the last piece counts, and case matters.
  const std::pair<const char*, bool> cases[] = {
      {"script/main.lua", true}, {"config/a.txt", true}, {"ui/sheet.plist", true}, {"a.TXT", false},
      {"README", false},         {"a.png", false},       {"dir.txt/file", false},  {"a.txt.png", false},
      {"a.lua.bak", false},      {"alua", false},
  };
  for (const auto& [path, compressed] : cases) EXPECT_EQ(isCompressedKind(path), compressed) << path;
}

TEST(SavePath, RefusesPathsThatCouldLeaveTheRoot) {
  using namespace std::string_literals;
  // The paths are std::string because a const char* would end at the embedded NUL, turning that
  // row into plain "res/a". Dots are refused only as a whole ".." piece or a final ".", so "..a"
  // passes.
  const std::pair<std::string, bool> cases[] = {
      {"res/ui/a.png", true},
      {"a//b.png", true},  // an inner empty piece stays below the root
      {"./a.png", true},
      {"res/..a/b..png", true},
      {"", false},
      {"/etc/passwd", false},
      {"../a.png", false},
      {"res/../../a.png", false},
      {"res/..", false},
      {"res\\..\\a.png", false},
      {"C:/a.png", false},
      {"c:a.png", false},
      {"res/a\0.png"s, false},
      {"res/", false},  // names a directory
      {"res/.", false},
      {".", false},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(isSafeManifestPath(path), safe) << path;
}

}  // namespace
}  // namespace preflight
