// preflight-make-examples EXAMPLES_DIR: regenerates the binary files of the
// sample app package (artwork, opening video, code archives) and release from code and the Lua sources in
// EXAMPLES_DIR/scripts, then the package's shipped manifest md5.txt. The outputs
// are committed, so a clean clone runs the demo without this tool.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Artwork.h"
#include "CodeArchive.h"
#include "OpeningVideo.h"
#include "ReleaseFiles.h"
#include "SpriteSheet.h"

namespace fs = std::filesystem;
using namespace preflight;
using namespace preflight::examples;

namespace {

void writeText(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void makeSpinner(const fs::path& effectDir) {
  const int count = 10, size = 64, cols = 4, rows = 3;
  Canvas atlas(cols * size, rows * size);
  std::vector<SheetFrame> frames;
  for (int i = 0; i < count; ++i) {
    Canvas f = spinnerFrame(i, count, size);
    int ox = (i % cols) * size, oy = (i / cols) * size;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) atlas.set(ox + x, oy + y, f.at(x, y));
    char name[16];
    std::snprintf(name, sizeof name, "36/%04d.png", i + 1);
    frames.push_back({name, ox, oy, size, size});
  }
  writeText(effectDir / "36.pvr.ccz", cczWrap(pvr3Rgba8888(atlas)));
  writeText(effectDir / "36.plist", sheetPlist(frames, "36.pvr.ccz", atlas.width(), atlas.height()));
}

void makePackage(const fs::path& examples) {
  fs::path res = examples / "app" / "res";
  fs::path login = res / "image" / "ui" / "login";
  fs::create_directories(login);
  writeJpeg(background(), (login / "dldt.jpg").string(), 88);
  writePng(logo(""), (login / "logo.png").string());
  writePng(badge(), (login / "yjad.png").string());
  writePng(barFrame(), (login / "jdt-1.png").string());
  writePng(barOverlay(), (login / "jdt-2.png").string());
  writePng(barFill(), (login / "jdt-5.png").string());
  writePng(bottomBand(), (login / "dldtbg.png").string());
  makeSpinner(res / "image" / "ui" / "effect");
  writeOpeningVideo(res / "open.mp4");
  fs::path scripts = examples / "scripts";
  for (const char* name : {"framework.zip", "framework64.zip"})
    writeCodeArchive(scripts / "framework", res / name);
  for (const char* name : {"game.zip", "game64.zip"}) writeCodeArchive(scripts / "game-1.0", res / name);

  // The shipped manifest lists every file of the package but itself, so a first
  // update fetches only what the release changed.
  std::vector<ManifestRecord> records;
  for (const auto& f : listReleaseFiles(res)) {
    if (f.path != "md5.txt") records.push_back({f.path, digestFile(f.source)});
  }
  writeText(res / "md5.txt", manifestText(records));
}

void makeRelease(const fs::path& examples) {
  fs::path release = examples / "release";
  fs::create_directories(release / "image" / "ui" / "login");
  writePng(logo("1.1"), (release / "image" / "ui" / "login" / "logo.png").string());
  for (const char* name : {"game.zip", "game64.zip"})
    writeCodeArchive(examples / "scripts" / "game-1.1", release / name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: preflight-make-examples EXAMPLES_DIR\n";
    return 2;
  }
  try {
    fs::path examples = argv[1];
    makePackage(examples);
    makeRelease(examples);
    std::cout << "examples regenerated in " << examples.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "preflight-make-examples: " << e.what() << "\n";
    return 1;
  }
}
