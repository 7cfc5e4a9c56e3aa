// A program of its own that embeds the launcher: it builds against an
// installed Preflight (find_package(Preflight)) and runs one whole launch on
// the sim platform, where the area-list host and the mirror are scripted
// answers and the clock is virtual, so the launch takes no real time. The
// release on the mirror changes one packaged file and adds one; the launch
// downloads both, records the version and hands over to the game, which ends
// the process. Prints what it found and exits 0 when the launch did all that.
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "codec/Md5.h"
#include "engine/Engine.h"
#include "launch/LaunchEntry.h"
#include "launch/UpdateApp.h"
#include "platform/Log.h"
#include "platform/sim/SimPlatform.h"
#include "updater/SavePath.h"

using namespace preflight;

namespace {

const char* const kHost = "http://127.0.0.1:8701/serverlist";
const char* const kMirror = "http://127.0.0.1:8801/cdn";
const char* const kReports = "http://127.0.0.1:8899/gamereport/client/";

struct File {
  std::string path;
  std::string content;
};

// md5.txt's form: path@md5_size, one entry per "\r".
std::string manifestOf(const std::vector<File>& files) {
  std::string text;
  for (const File& f : files) {
    text += f.path + "@" + md5Hex(f.content) + "_" + std::to_string(f.content.size()) + "\r";
  }
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
}

// Nobody sits at this device: an alert is printed and ends the launch, as a
// run with nobody to answer ends.
class UnattendedDevice : public sim::SimDevice {
 public:
  explicit UnattendedDevice(ScriptHost& script) : script_(script) {}
  void showAlert(const AlertRequest& alert, AlertCallback) override {
    std::cerr << "alert: " << alert.title << ": " << alert.message << "\n";
    script_.exit(kExitNoAnswer);
  }

 private:
  ScriptHost& script_;
};

}  // namespace

int main() {
  log::silence();
  sim::SimPlatform sim;
  UnattendedDevice device(sim.script);
  Platform platform{sim.clock, sim.system, sim.fs,     sim.dirs, sim.store,       sim.http, sim.network,
                    device,    sim.bridge, sim.script, nullptr,  &sim.signatures, nullptr,  &sim.space};
  sim.fs.addSearchPath("");

  // The app package as shipped: one text, its manifest, the script archives.
  const std::vector<File> packaged = {{"text/intro.txt", "welcome, captain"}};
  const std::vector<File> release = {{"text/intro.txt", "welcome back, captain"},
                                     {"text/news.txt", "the harbour is open"}};
  sim.addAppFile("res/md5.txt", manifestOf(packaged));
  for (const File& f : packaged) sim.addAppFile("res/" + f.path, f.content);
  for (const char* archive : {"framework.zip", "game.zip"})
    sim.addAppFile(std::string("res/") + archive, "PK");

  // The servers: the area list names release 1.0.5 on the mirror, which serves
  // its files (deflated where the updater expects them so) and its manifest.
  sim.http.onPrefix(std::string(kHost) + "/arealist_")
      .always(sim::SimHttpAnswer::ok("<areas><area id=\"1\" name=\"Harbour\"/></areas>\n"
                                     "<resources resversion=\"1.0.5\" appversion=\"1.2.0\">" +
                                     std::string(kMirror) + "</resources>\n"));
  const std::string folder = std::string(kMirror) + "/1.0.5/";
  for (const File& f : release) {
    bool deflated = isCompressedKind(savePathFor(f.path));
    sim.http.on(folder + f.path)
        .always(sim::SimHttpAnswer::ok(deflated ? deflateWhole(f.content) : f.content));
  }
  sim.http.on(folder + "md5en_US.zip").always(sim::SimHttpAnswer::ok(deflateWhole(manifestOf(release))));
  sim.http.on(kReports).always(sim::SimHttpAnswer::ok("{}"));

  // The framework and the game: the game's start is the hand-over, and it
  // ends the process at once.
  std::map<std::string, sim::SimModule> framework;
  for (const char* name : kFrameworkInitModules) framework[name] = sim::SimModule{};
  sim.script.addArchive(sim.appRoot() + "res/framework.zip", framework);
  UpdateApp* controller = nullptr;
  bool gameStarted = false;
  sim::SimModule game{{{"start",
                        [&] {
                          gameStarted = true;
                          controller->exit();
                        }}},
                      nullptr};
  sim.script.addArchive(sim.appRoot() + "res/game.zip", {{"GameClient", game}});

  LaunchOptions options;
  options.settings = {{"HOSTS", TextList{kHost}},
                      {"REPORTURL", kReports},
                      {"AppVersion", "1.2.0"},
                      {"BundleID", "org.example.embed"}};
  options.hooks.onRegister = [&](Launcher&, const std::string&, UpdateApp& c) { controller = &c; };
  Engine engine(platform);
  int code = runLaunch(platform, engine, options);

  const std::string root = sim.writableDir() + "0.0.1cached_res/";
  std::string intro = readFile(root + "text/intro.txt");
  std::string news = readFile(root + "text/news.txt");
  std::string version = sim.store.get("resversion").value_or("<none>");
  std::cout << "exit code: " << code << "\n"
            << "text/intro.txt: " << intro << "\n"
            << "text/news.txt: " << news << "\n"
            << "resource version: " << version << "\n"
            << "game started: " << (gameStarted ? "yes" : "no") << "\n";
  bool done = code == kExitNormal && intro == release[0].content && news == release[1].content &&
              version == "1.2.0_1.0.5" && gameStarted;
  std::cout << (done ? "the launch updated the resources and started the game\n" : "the launch went wrong\n");
  return done ? 0 : 1;
}
