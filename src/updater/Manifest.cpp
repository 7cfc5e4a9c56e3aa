/*
 * Reads and writes manifest text, path@value records separated by '\r', and works out what an
 * update must fetch. md52table lays a text over a map, which is how readLocalMd5File builds the
 * local one; diffManifests compares that with the remote map and gives the download queue and its
 * byte total. manifestText turns a map back into the same form for writing.
 */
#include "updater/Manifest.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "updater/FileStore.h"

namespace preflight {

namespace {

// Records go through a short window: each one's index slot is asked for when
// it is read and used a few records later, so that the map's memory is read
// for several records at once instead of one miss after another.
constexpr std::size_t kWindow = 8;

}  // namespace

// A later record overrides an earlier one, and a record without '@' removes its path: "a@1\ra"
// leaves no "a". This is why records must reach the map in text order.
ManifestMap& md52table(ManifestMap& map, std::string_view text) {
  // Sized by the record count, a large manifest fills the map without regrowing it.
  map.reserve(map.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) + 1,
              text.size());
  struct Record {
    std::string_view path;
    std::string_view value;
    std::uint64_t hash;
    bool erases;
  };
  Record window[kWindow];
  std::size_t held = 0, next = 0;  // records in the window; the oldest one's place
  auto apply = [&map](const Record& r) {
    if (r.erases) {
      map.erase(r.path);
    } else {
      map.set(r.path, r.value, r.hash);
    }
  };
  std::size_t start = 0;
  // At start == text.size() the record is empty and skipped; end + 1 then ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view record = text.substr(start, end - start);
    start = end + 1;
    if (record.empty()) continue;
    std::size_t at = record.find('@');
    Record r{record.substr(0, at), {}, 0, at == std::string_view::npos};
    if (!r.erases) {
      std::string_view rest = record.substr(at + 1);
      // Anything after a second '@' is dropped: "p@v@x" stores "v".
      r.value = rest.substr(0, rest.find('@'));
    }
    r.hash = ManifestMap::hashOf(r.path);
    map.prefetch(r.hash);
    // Once the window is full, the oldest record is applied and its place reused, which keeps text
    // order.
    if (held == kWindow) {
      apply(window[next]);
      window[next] = r;
      next = (next + 1) % kWindow;
    } else {
      window[(next + held++) % kWindow] = r;
    }
  }
  for (; held > 0; --held, next = (next + 1) % kWindow) apply(window[next]);
  return map;
}

// Reads the field after the first '_': "ab_2048_1" gives 2048. The whole field must be a plain
// number, so "20kb" and "1e3" give nullopt.
std::optional<double> manifestSize(std::string_view value) {
  std::size_t first = value.find('_');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view field = value.substr(first + 1);
  field = field.substr(0, field.find('_'));
  if (field.empty()) return std::nullopt;
  double size = 0;
  auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), size, std::chars_format::fixed);
  if (ec != std::errc() || ptr != field.data() + field.size() || !std::isfinite(size) || size < 0) {
    return std::nullopt;
  }
  return size;
}

ManifestDiff diffManifests(const ManifestMap& remote, const ManifestMap& local) {
  ManifestDiff diff;
  // The local lookups go through a window as in md52table.
  std::uint64_t hashes[kWindow];
  auto ahead = remote.begin();
  for (std::size_t i = 0; i < kWindow && ahead != remote.end(); ++i, ++ahead) {
    hashes[i] = ManifestMap::hashOf((*ahead).first);
    local.prefetch(hashes[i]);
  }
  std::size_t n = 0;
  for (auto [path, value] : remote) {
    // Slot n % kWindow holds this entry's hash until the entry eight further on overwrites it, so
    // it must be read first.
    std::uint64_t hash = hashes[n % kWindow];
    if (ahead != remote.end()) {
      hashes[n % kWindow] = ManifestMap::hashOf((*ahead).first);
      local.prefetch(hashes[n % kWindow]);
      ++ahead;
    }
    ++n;
    std::optional<std::string_view> mine = local.get(path, hash);
    if (mine && !mine->empty() && *mine == value) continue;
    diff.queue.push_back({std::string(path), std::string(value)});
    // An entry without a readable size is still queued but adds nothing to the total.
    diff.totalSize += manifestSize(value).value_or(0);
  }
  return diff;
}

ManifestMap readLocalMd5File(FileStore& store, const std::string& downloadPath) {
  store.checkDirOK(downloadPath);
  ManifestMap map;
  auto content = store.readFile(downloadPath + kLocalManifestName);
  // A missing or empty manifest below the download path falls back to the bare name, found along
  // the search order. If that fails too, the map stays empty and a diff queues every remote entry.
  if (!content || content->empty()) content = store.readFile(kLocalManifestName);
  if (content && !content->empty()) md52table(map, *content);
  return map;
}

std::string manifestText(const ManifestMap& map, const std::unordered_set<std::string_view>& without) {
  std::size_t bytes = 0;
  for (auto [key, value] : map) bytes += key.size() + value.size() + 2;
  std::string text;
  text.reserve(bytes);
  for (auto [key, value] : map) {
    if (!without.empty() && without.count(key)) continue;
    // Testing the text, not the position, keeps a skipped first record from leaving a leading
    // '\r'.
    if (!text.empty()) text += '\r';
    text.append(key).append(1, '@').append(value);
  }
  return text;
}

bool writeLocalMd5File(FileStore& store, const std::string& downloadPath, const ManifestMap& map) {
  return store.writeFile(downloadPath + kLocalManifestName, manifestText(map));
}

}  // namespace preflight
