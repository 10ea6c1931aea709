// A small open-addressing hash map from 64-bit keys to ints, for the
// engine's edge and corner look-ups, which a node-based map makes slow.  It
// offers the few map operations the engine uses, with pointers as
// iterators (end() is none).
#ifndef QUILLAN_GEOMETRY_BOOL_FLAT_MAP_HPP
#define QUILLAN_GEOMETRY_BOOL_FLAT_MAP_HPP

#include <cstdint>
#include <utility>
#include <vector>

namespace quillan::boolean {

class FlatMap {
 public:
  struct Entry {
    uint64_t first;
    int second;
  };

  FlatMap() { rehash(16); }

  void reserve(size_t n) {
    if (capacity_for(n) > slots_.size()) rehash(capacity_for(n));
  }
  size_t size() const { return size_; }
  Entry* end() const { return nullptr; }

  Entry* find(uint64_t key) const {
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      const Entry& e = slots_[i];
      if (e.first == kEmpty) return nullptr;
      if (e.first == key) return const_cast<Entry*>(&e);
    }
  }
  size_t count(uint64_t key) const { return find(key) ? 1 : 0; }

  std::pair<Entry*, bool> emplace(uint64_t key, int value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
    size_t i = slot(key);
    for (; slots_[i].first != kEmpty; i = (i + 1) & mask_)
      if (slots_[i].first == key) return {&slots_[i], false};
    slots_[i] = {key, value};
    ++size_;
    return {&slots_[i], true};
  }
  int& operator[](uint64_t key) { return emplace(key, 0).first->second; }

  void erase(Entry* e) {
    if (!e) return;
    size_t i = static_cast<size_t>(e - slots_.data());
    // Backward shift: later entries of the run move into the hole.
    for (size_t j = (i + 1) & mask_; slots_[j].first != kEmpty; j = (j + 1) & mask_) {
      const size_t home = slot(slots_[j].first);
      const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].first = kEmpty;
    --size_;
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static size_t capacity_for(size_t n) {
    size_t cap = 16;
    while (cap * 3 < n * 4 + 4) cap <<= 1;
    return cap;
  }
  size_t slot(uint64_t key) const {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return static_cast<size_t>(key) & mask_;
  }
  void rehash(size_t cap) {
    std::vector<Entry> old(cap, Entry{kEmpty, 0});
    old.swap(slots_);
    mask_ = cap - 1;
    size_ = 0;
    for (const Entry& e : old)
      if (e.first != kEmpty) emplace(e.first, e.second);
  }

  std::vector<Entry> slots_;
  size_t mask_ = 0, size_ = 0;
};

// The directed edges of a list of triangles by their first corner: the
// face that runs a -> b is found among the few edges leaving a.
class EdgeIndex {
 public:
  template <class Tris>
  void build(const Tris& tris, size_t vertex_count) {
    first_.assign(vertex_count + 1, 0);
    for (const auto& t : tris)
      for (int k = 0; k < 3; ++k) ++first_[static_cast<size_t>(t.v[k]) + 1];
    for (size_t v = 0; v < vertex_count; ++v) first_[v + 1] += first_[v];
    to_.resize(tris.size() * 3);
    face_.resize(tris.size() * 3);
    std::vector<int> fill(first_.begin(), first_.end() - 1);
    for (size_t i = 0; i < tris.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const int at = fill[static_cast<size_t>(tris[i].v[k])]++;
        to_[static_cast<size_t>(at)] = tris[i].v[(k + 1) % 3];
        face_[static_cast<size_t>(at)] = static_cast<int>(i);
      }
  }
  // The face running a -> b (the last one when several do), or -1.
  int face(int a, int b) const {
    int found = -1;
    for (int i = first_[static_cast<size_t>(a)]; i < first_[static_cast<size_t>(a) + 1]; ++i)
      if (to_[static_cast<size_t>(i)] == b) found = face_[static_cast<size_t>(i)];
    return found;
  }
  // How many faces run a -> b.
  int count(int a, int b) const {
    int n = 0;
    for (int i = first_[static_cast<size_t>(a)]; i < first_[static_cast<size_t>(a) + 1]; ++i)
      n += to_[static_cast<size_t>(i)] == b;
    return n;
  }

 private:
  std::vector<int> first_, to_, face_;
};

}  // namespace quillan::boolean

#endif
