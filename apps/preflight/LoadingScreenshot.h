#pragma once
// The picture `--screenshot` asks for: the loading scene as the launch hands
// over to the game (the downloads have ended, or there were none, and the
// opening video is over), or at a set time from the start of the run. The
// opening video plays over the scene from the end of the splash, as a layer of
// its own, so it is left out: the picture shows the status, bar and tip
// beneath it. A run that ends before that moment gets the scene as it stands
// at its end (after a closed window, which takes the scene with it, the last
// frame drawn). Engine thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace preflight {

class Engine;
class SoftwareRenderer;

class LoadingScreenshot {
 public:
  // atSeconds counts from startTime on the engine's clock; without it the
  // picture waits for handOver(). The renderer must outlive this.
  LoadingScreenshot(Engine& engine, SoftwareRenderer& renderer, std::filesystem::path file,
                    std::optional<double> atSeconds, double startTime);
  ~LoadingScreenshot();
  LoadingScreenshot(const LoadingScreenshot&) = delete;
  LoadingScreenshot& operator=(const LoadingScreenshot&) = delete;

  // The launch is about to start the game: the moment, unless a time was set.
  void handOver();
  // At the end of the run: takes the picture now unless its moment came already.
  void finish();
  // Once taken: the line for the user, and whether the picture was written.
  const std::string& report() const { return report_; }
  bool written() const { return written_; }

 private:
  void take(const std::string& when);

  Engine& engine_;
  SoftwareRenderer& renderer_;
  std::filesystem::path file_;
  std::optional<double> atSeconds_;
  std::uint64_t ticker_ = 0;
  bool taken_ = false;
  bool written_ = false;
  std::string report_;
};

}  // namespace preflight
