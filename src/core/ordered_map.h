// OrderedMap: the insertion-ordered map of the sheet. Lookups match the key text exactly;
// assigning to a present key keeps its position; a new key goes to the end; erasing keeps the
// order of the rest. Erase leaves a tombstone (O(1)) and the storage is compacted once
// tombstones outnumber live entries, so mass deletions stay linear.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

namespace tabrix {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class V>
class OrderedMap {
  struct Slot {
    std::string key;
    std::optional<V> value;  // empty: erased
  };

 public:
  class const_iterator {
   public:
    const_iterator(const std::vector<Slot>* slots, size_t i) : slots_(slots), i_(i) { skip(); }
    std::pair<const std::string&, const V&> operator*() const {
      const Slot& s = (*slots_)[i_];
      return {s.key, *s.value};
    }
    const_iterator& operator++() {
      ++i_;
      skip();
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    void skip() {
      while (i_ < slots_->size() && !(*slots_)[i_].value) ++i_;
    }
    const std::vector<Slot>* slots_;
    size_t i_;
  };

  const_iterator begin() const { return {&slots_, 0}; }
  const_iterator end() const { return {&slots_, slots_.size()}; }

  size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  const V* find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*slots_[it->second].value;
  }
  V* find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &*slots_[it->second].value;
  }
  bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }
  // The stored key and value of a present key; nulls when it is absent.
  std::pair<const std::string*, const V*> find_entry(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return {nullptr, nullptr};
    const Slot& slot = slots_[it->second];
    return {&slot.key, &*slot.value};
  }
  // Whether a new key would move the entries (pointers to keys and values would go stale).
  bool full() const { return slots_.size() == slots_.capacity(); }

  // Makes room for `n` entries in all, so that filling the map does not move it. Returns
  // whether the entries moved (pointers to keys and values are then stale). Cannot fail
  // (but may throw std::bad_alloc as any insertion).
  bool reserve(size_t n) {
    const bool had = !slots_.empty();
    const Slot* before = slots_.data();
    slots_.reserve(n);
    index_.reserve(n);
    return had && before != slots_.data();
  }

  // Replaces the value of a present key in place, or appends a new entry.
  V& set(std::string_view key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) return *(slots_[it->second].value = std::move(value));
    index_.emplace(std::string(key), slots_.size());
    slots_.push_back({std::string(key), std::move(value)});
    ++live_;
    return *slots_.back().value;
  }

  // Removes the key if present; returns whether it was.
  bool erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    slots_[it->second].value.reset();
    index_.erase(it);
    --live_;
    if (slots_.size() > 32 && slots_.size() > 2 * live_) compact();
    return true;
  }

  void clear() {
    slots_.clear();
    index_.clear();
    live_ = 0;
    ++layouts_;
  }

  // Slots, for indexes kept beside the map: a new key takes slot `slot_end()` and keeps it
  // until `layout()` changes (a compaction or a clear renumbers the slots). `at_slot` is null
  // for an erased slot. Cannot fail (`i` must be below `slot_end()`).
  size_t slot_end() const { return slots_.size(); }
  const V* at_slot(size_t i) const { return slots_[i].value ? &*slots_[i].value : nullptr; }
  V* at_slot(size_t i) { return slots_[i].value ? &*slots_[i].value : nullptr; }
  const std::string& key_at_slot(size_t i) const { return slots_[i].key; }
  uint64_t layout() const { return layouts_; }

 private:
  // In place: the storage keeps its capacity, so a map that empties and fills again (the
  // cells of a spill, every pass) does not reallocate and move its entries each time.
  void compact() {
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].value) continue;
      if (i != kept) {
        slots_[kept] = std::move(slots_[i]);
        index_[slots_[kept].key] = kept;
      }
      ++kept;
    }
    slots_.erase(slots_.begin() + kept, slots_.end());
    ++layouts_;
  }

  std::vector<Slot> slots_;
  // Open addressing with each key's hash kept beside it: lookups touch one array, and
  // growing the table does not hash the keys again.
  tsl::robin_map<std::string, size_t, StringHash, std::equal_to<>,
                 std::allocator<std::pair<std::string, size_t>>, /*StoreHash=*/true>
      index_;
  size_t live_ = 0;
  uint64_t layouts_ = 0;
};

}  // namespace tabrix
