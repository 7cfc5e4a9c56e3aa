/*
 * Stores path and value bytes in one arena and finds them through an open-addressed hash index
 * with linear probing. set() looks the path up first, then either rewrites the value or appends
 * bytes, a new entry and an index slot. erase() marks the entry dead and its slot erased without
 * moving anything, so entry numbers and offsets stay valid. growIndex() rebuilds the index from
 * the live entries, while dead entries and replaced bytes stay in memory.
 */
#include "updater/ManifestMap.h"

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace preflight {
namespace {

// At least 16, and a power of two so that hash & mask can stand in for a modulo: 19 gives 32.
std::size_t roundUpPow2(std::size_t n) {
  std::size_t p = 16;
  while (p < n) p <<= 1;
  return p;
}

// std::less orders pointers into unrelated buffers too, where a plain < gives no specified result.
bool within(const std::string& arena, std::string_view s) {
  std::less<const char*> before;
  return !s.empty() && !arena.empty() && !before(s.data(), arena.data()) &&
         before(s.data(), arena.data() + arena.size());
}

}  // namespace

ManifestMap::ManifestMap(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  reserve(entries.size());
  for (const auto& [k, v] : entries) set(k, v);
}

std::uint64_t ManifestMap::hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

void ManifestMap::reserve(std::size_t entries, std::size_t bytes) {
  entries_.reserve(entries);
  if (bytes > 0) arena_.reserve(bytes);
  if (entries * 2 > index_.size()) growIndex(entries);
}

// The probe ends because the index is kept at most half full, so an empty slot exists. Erased
// slots are passed over, as the path may lie beyond them.
std::int64_t ManifestMap::findEntry(std::string_view path, std::uint64_t hash) const {
  if (index_.empty()) return -1;
  const std::size_t mask = index_.size() - 1;
  const std::uint32_t tag = tagOf(hash);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot s = index_[slot];
    if (s.entry == kEmpty) return -1;
    if (s.entry == kErased || s.tag != tag) continue;
    const Entry& e = entries_[static_cast<std::size_t>(s.entry)];
    if (e.hash == hash && keyOf(e) == path) return s.entry;
  }
}

std::optional<std::string_view> ManifestMap::get(std::string_view path, std::uint64_t hash) const {
  std::int64_t i = findEntry(path, hash);
  if (i < 0) return std::nullopt;
  const Entry& e = entries_[static_cast<std::size_t>(i)];
  return std::string_view(arena_.data() + e.valueOff, e.valueLen);
}

std::size_t ManifestMap::append(std::string_view bytes) {
  // Offsets are 32 bits wide. Subtracting from the maximum keeps the test itself from overflowing.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max() - arena_.size())
    throw std::length_error("manifest too large");
  std::size_t at = arena_.size();
  arena_.append(bytes);
  return at;
}

// Can also just clean up: 16 slots with 8 used but 2 live, asked for 3 entries, give 3 * 2 + 1 = 7
// and so 16 slots again.
void ManifestMap::growIndex(std::size_t minEntries) {
  // At most half full, so probes stay short; erased marks are dropped here.
  std::size_t slots = roundUpPow2(std::max(minEntries, live_) * 2 + 1);
  index_.assign(slots, Slot{kEmpty, 0});
  const std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].live) continue;
    std::size_t slot = entries_[i].hash & mask;
    while (index_[slot].entry != kEmpty) slot = (slot + 1) & mask;
    index_[slot] = {static_cast<std::int32_t>(i), tagOf(entries_[i].hash)};
  }
  usedSlots_ = live_;
}

// The hash must be hashOf(path), or later lookups miss the entry.
void ManifestMap::set(std::string_view path, std::string_view value, std::uint64_t hash) {
  // A view into the arena would dangle once the arena grows.
  std::string pathCopy, valueCopy;
  if (within(arena_, path)) path = pathCopy.assign(path);
  if (within(arena_, value)) value = valueCopy.assign(value);

  if (std::int64_t i = findEntry(path, hash); i >= 0) {
    Entry& e = entries_[static_cast<std::size_t>(i)];
    // A value that fits overwrites the old bytes; a longer one goes to the arena's end.
    if (value.size() <= e.valueLen) {
      std::memcpy(arena_.data() + e.valueOff, value.data(), value.size());
    } else {
      e.valueOff = static_cast<std::uint32_t>(append(value));
    }
    e.valueLen = static_cast<std::uint32_t>(value.size());
    return;
  }
  if ((usedSlots_ + 1) * 2 > index_.size()) growIndex(live_ + 1);
  if (entries_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("manifest too large");
  }
  Entry e{hash, 0, 0, static_cast<std::uint32_t>(path.size()), static_cast<std::uint32_t>(value.size()),
          true};
  // Both appends come before the index changes, so a length_error leaves no slot naming a missing
  // entry.
  e.keyOff = static_cast<std::uint32_t>(append(path));
  e.valueOff = static_cast<std::uint32_t>(append(value));
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = hash & mask;
  while (index_[slot].entry >= 0) slot = (slot + 1) & mask;
  // A reused erased slot is already counted in usedSlots_.
  if (index_[slot].entry == kEmpty) ++usedSlots_;
  index_[slot] = {static_cast<std::int32_t>(entries_.size()), tagOf(hash)};
  entries_.push_back(e);
  ++live_;
}

bool ManifestMap::erase(std::string_view path) {
  if (index_.empty()) return false;
  const std::uint64_t hash = hashOf(path);
  const std::uint32_t tag = tagOf(hash);
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot s = index_[slot];
    if (s.entry == kEmpty) return false;
    if (s.entry == kErased || s.tag != tag) continue;
    Entry& e = entries_[static_cast<std::size_t>(s.entry)];
    if (e.hash == hash && keyOf(e) == path) {
      e.live = false;
      // Marking it empty would cut off paths filed further along the same probe run.
      index_[slot].entry = kErased;
      --live_;
      return true;
    }
  }
}

// Paths are unique within a map, so equal sizes and a one-way lookup are enough.
bool ManifestMap::operator==(const ManifestMap& o) const {
  if (size() != o.size()) return false;
  for (auto [path, value] : *this) {
    auto other = o.get(path);
    if (!other || *other != value) return false;
  }
  return true;
}

}  // namespace preflight
