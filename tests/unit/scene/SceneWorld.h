#pragma once
// The loading scene on the sim platform: real files in a temporary app
// package, a sim video backend, the real updater and a private settings store
// loaded with the build's settings. One per test.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimVideo.h"
#include "scene/UpdateSceneModule.h"
#include "settings/PackageDefine.h"
#include "support/ImageFixtures.h"
#include "updater/Updater.h"

namespace preflight::test {

// A PNG of one colour.
inline std::string pngOf(int w, int h) {
  return pngBytes(w, h, std::string(static_cast<std::size_t>(w) * h * 4, '\x7f'));
}

// A zlib-wrapped ("CCZ!") PVR v2 texture of RGBA8888 pixels.
inline std::string pvrCczOf(std::uint32_t w, std::uint32_t h) {
  return ccz(pvrV2(w, h, 0x12u, std::string(std::size_t{w} * h * 4, '\x40')));
}

// A format-2 sheet of 16 x 16 frames side by side, named "36/%04d.png".
inline std::string busySheet(const std::vector<int>& numbers) {
  std::string frames;
  int x = 0;
  for (int n : numbers) {
    char name[16];
    std::snprintf(name, sizeof name, "36/%04d.png", n);
    frames += std::string("<key>") + name + "</key><dict><key>frame</key><string>{{" + std::to_string(x) +
              ",0},{16,16}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
              "<key>sourceSize</key><string>{16,16}</string></dict>";
    x += 16;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" +
         frames +
         "</dict><key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>";
}

// Image sizes of the loading art, chosen so that every scale is easy to check.
inline constexpr Size kBackgroundSize{1200, 600};
inline constexpr Size kLogoSize{200, 100};
inline constexpr Size kBadgeSize{120, 40};
inline constexpr Size kFrameSize{600, 30};
inline constexpr Size kBandSize{480, 60};

struct SceneWorld {
  explicit SceneWorld(Size frame = {960, 540}) {
    platform.video = &video;
    sim.fs.addSearchPath("");
    loadPackageDefine(settings, sim.clock);
    settings.set("REPORTURL", "http://127.0.0.1:8/gamereport/client/");
    engine.director().setFrameSize(frame);
  }

  // Loads the module (building the display) and starts the scene.
  std::shared_ptr<UpdateScene> enter() {
    auto us = module.load();
    engine.director().runWithScene(us);
    return us;
  }

  void addPng(const std::string& path, Size s) {
    sim.addAppFile(path, pngOf(static_cast<int>(s.width), static_cast<int>(s.height)));
  }
  void addLoadingArt(bool badge = true) {
    addPng("image/ui/login/dldt.jpg", kBackgroundSize);  // recognised by content, not by name
    addPng("image/ui/login/logo.png", kLogoSize);
    if (badge) addPng("image/ui/login/yjad.png", kBadgeSize);
    addBusyAnimation({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  }
  void addBusyAnimation(const std::vector<int>& numbers) {
    sim.addAppFile("image/ui/effect/36.plist", busySheet(numbers));
    sim.addAppFile("image/ui/effect/36.pvr.ccz",
                   pvrCczOf(static_cast<std::uint32_t>(16 * numbers.size()), 16));
  }
  void addProgressArt() {
    addPng("image/ui/login/jdt-5.png", {88, 19});
    addPng("image/ui/login/jdt-1.png", kFrameSize);
    addPng("image/ui/login/jdt-2.png", {166, 50});
    addPng("image/ui/login/dldtbg.png", kBandSize);
  }
  void addVideoFile() { sim.addAppFile("res/open.mp4", "not really a movie"); }

  // Bodies of the report requests made so far.
  std::vector<std::string> reportEvents() const {
    std::vector<std::string> events;
    for (const auto& r : sim.http.requests()) {
      auto at = r.body.find("\"event\":\"");
      if (at == std::string::npos) continue;
      at += 9;
      events.push_back(r.body.substr(at, r.body.find('"', at) - at));
    }
    return events;
  }

  double now() { return engine.scheduler().now(); }

  sim::SimPlatform sim;
  sim::SimVideo video;
  Platform platform = sim.platform();
  Engine engine{platform};
  Settings settings;
  Updater updater{platform, settings};
  UpdateSceneModule module{engine, settings, updater};
};

}  // namespace preflight::test
