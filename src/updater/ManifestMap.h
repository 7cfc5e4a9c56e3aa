#pragma once
// A manifest map: path text -> value text, built for manifests of a hundred
// thousand records. Every key and value lives in one growing byte arena and
// the hash index holds only entry numbers and hash tags, so filling or
// dropping a map costs a few large allocations instead of several small ones
// per record, and a lookup reads one entry (the one it finds) at most. The
// arena holds up to 4 GiB.
//
// Views handed out (by get() and by iteration) point into the arena: they stay
// valid until the next set() or erase() on the map, or its destruction.
// Iteration runs in first-insertion order; nothing may rely on that order.
// Engine thread only, like every user of it.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace preflight {

class ManifestMap {
  struct Entry {
    std::uint64_t hash;
    std::uint32_t keyOff;
    std::uint32_t valueOff;
    std::uint32_t keyLen;
    std::uint32_t valueLen;
    bool live;
  };
  // An index slot: the entry number (or kEmpty, kErased) and the high half of
  // its hash, so that a probe passes other keys without reading their entries.
  struct Slot {
    std::int32_t entry;
    std::uint32_t tag;
  };

 public:
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ManifestMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    value_type operator*() const { return map_->entryAt(i_); }
    const_iterator& operator++() {
      ++i_;
      skipDead();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    friend class ManifestMap;
    const_iterator(const ManifestMap* map, std::size_t i) : map_(map), i_(i) { skipDead(); }
    void skipDead() {
      while (i_ < map_->entries_.size() && !map_->entries_[i_].live) ++i_;
    }
    const ManifestMap* map_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;

  ManifestMap() = default;
  ManifestMap(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  // Room for n entries and their bytes without regrowing the index.
  void reserve(std::size_t entries, std::size_t bytes = 0);

  std::optional<std::string_view> get(std::string_view path) const { return get(path, hashOf(path)); }
  bool contains(std::string_view path) const { return findEntry(path, hashOf(path)) >= 0; }
  std::size_t count(std::string_view path) const { return contains(path) ? 1 : 0; }
  // Adds the entry or replaces its value. Either view may point into this map.
  void set(std::string_view path, std::string_view value) { set(path, value, hashOf(path)); }
  // True when the path was there.
  bool erase(std::string_view path);

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, entries_.size()}; }

  // For readers of many paths at a time: the hash a path is filed under, the
  // lookups and the change given it, and a hint that starts loading what a
  // lookup of it will read first, so that the loads of several overlap.
  static std::uint64_t hashOf(std::string_view s);
  std::optional<std::string_view> get(std::string_view path, std::uint64_t hash) const;
  void set(std::string_view path, std::string_view value, std::uint64_t hash);
  void prefetch(std::uint64_t hash) const {
    if (!index_.empty()) __builtin_prefetch(&index_[hash & (index_.size() - 1)]);
  }

  // Same paths with the same values, whatever the order.
  bool operator==(const ManifestMap& o) const;

 private:
  static constexpr std::int32_t kEmpty = -1;
  static constexpr std::int32_t kErased = -2;

  static std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  value_type entryAt(std::size_t i) const {
    const Entry& e = entries_[i];
    return {std::string_view(arena_.data() + e.keyOff, e.keyLen),
            std::string_view(arena_.data() + e.valueOff, e.valueLen)};
  }
  std::string_view keyOf(const Entry& e) const { return {arena_.data() + e.keyOff, e.keyLen}; }
  // Entry number, or -1.
  std::int64_t findEntry(std::string_view path, std::uint64_t hash) const;
  std::size_t append(std::string_view bytes);
  void growIndex(std::size_t minEntries);

  std::string arena_;
  std::vector<Entry> entries_;
  std::vector<Slot> index_;  // a power of two long
  std::size_t live_ = 0;
  std::size_t usedSlots_ = 0;  // entries and erased marks in the index
};

}  // namespace preflight
