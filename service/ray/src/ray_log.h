// A record of every ray a render hands to Embree, call by call, so that a
// benchmark can send exactly the same rays through the same scene with
// nothing else around them. A render records only when it is given a log.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace quillan::ray::detail {

class RayLog {
 public:
  enum Kind : std::uint8_t { kIntersect = 0, kOccluded = 1 };

  // One Embree call: a packet of `width` lanes, the active ones in `lanes`
  // (bit k for lane k), their rays stored in lane order from `first`.
  struct Call {
    Kind kind;
    bool coherent;
    bool secondary;  // a reflected or refracted ray, or a shadow ray of one
    std::uint8_t width;
    std::uint32_t lanes;
    std::uint32_t first;
  };
  struct Ray {
    float org[3], dir[3], tfar;
  };
  // The calls of one piece of work (a row's first pass or its refinement),
  // with a digest of what Embree answered, to check a replay against.
  struct Unit {
    int id = 0;
    std::vector<Call> calls;
    std::vector<Ray> rays;
    std::uint64_t digest = 0;
  };

  // A new unit for the calling thread to fill; units never move.
  Unit* begin(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    units_.emplace_back();
    units_.back().id = id;
    return &units_.back();
  }

  // The units in the order of their ids; valid until the log is changed.
  std::vector<const Unit*> units() const {
    std::vector<const Unit*> out;
    for (const Unit& u : units_) out.push_back(&u);
    std::sort(out.begin(), out.end(), [](const Unit* a, const Unit* b) { return a->id < b->id; });
    return out;
  }

  // Folds a hit (or, for a shadow ray, whether it was blocked) into a digest.
  static std::uint64_t mix(std::uint64_t digest, std::uint32_t a, std::uint32_t b) {
    std::uint64_t h = (digest ^ (static_cast<std::uint64_t>(a) << 32 | b)) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
  }

 private:
  std::mutex mutex_;
  std::deque<Unit> units_;
};

}  // namespace quillan::ray::detail
