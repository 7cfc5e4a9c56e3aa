// Parsing a large remote manifest and diffing it against the local one: the
// work readMd5File does on the engine thread before the first download.
#include <benchmark/benchmark.h>

#include <string>

#include "updater/Manifest.h"

namespace preflight {
namespace {

constexpr int kEntries = 100'000;

// A 32-digit checksum from a number, in the form the mirrors write.
std::string checksum(unsigned n) {
  static const char* hex = "0123456789abcdef";
  std::string out(32, '0');
  unsigned x = n * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = hex[x & 15];
  }
  return out;
}

std::string path(int i) {
  return "res/image/ui/module" + std::to_string(i % 97) + "/part" + std::to_string(i / 97) + "/item" +
         std::to_string(i) + ".png";
}

// The remote manifest text, and the local manifest text with every tenth
// entry carrying an older checksum.
struct Texts {
  std::string remote;
  std::string local;
};

Texts makeTexts() {
  Texts t;
  for (int i = 0; i < kEntries; ++i) {
    std::string size = std::to_string(1000 + (i * 37) % 90000);
    t.remote += path(i) + "@" + checksum(i) + "_" + size + "\r";
    t.local += path(i) + "@" + checksum(i % 10 == 0 ? i + kEntries : i) + "_" + size + "\r";
  }
  return t;
}

void BM_ParseAndDiff(benchmark::State& state) {
  static const Texts texts = makeTexts();
  ManifestMap local;
  md52table(local, texts.local);
  std::size_t queued = 0;
  for (auto _ : state) {
    ManifestMap remote;
    md52table(remote, texts.remote);
    ManifestDiff diff = diffManifests(remote, local);
    queued = diff.queue.size();
    benchmark::DoNotOptimize(diff.totalSize);
  }
  if (queued != kEntries / 10) state.SkipWithError("the diff did not find the changed tenth");
  state.counters["queued"] = static_cast<double>(queued);
}
BENCHMARK(BM_ParseAndDiff)->Unit(benchmark::kMillisecond);

// The whole of it as readMd5File does it: both manifests parsed, then the diff.
void BM_ParseBothAndDiff(benchmark::State& state) {
  static const Texts texts = makeTexts();
  for (auto _ : state) {
    ManifestMap remote;
    ManifestMap local;
    md52table(remote, texts.remote);
    md52table(local, texts.local);
    ManifestDiff diff = diffManifests(remote, local);
    benchmark::DoNotOptimize(diff.queue.size());
  }
}
BENCHMARK(BM_ParseBothAndDiff)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace preflight
