// The operand pairs the boolean benchmark times, shared by the benchmark
// and by the program that writes them out for the peer run under node.
#ifndef QUILLAN_BENCH_BOOL_CASES_HPP
#define QUILLAN_BENCH_BOOL_CASES_HPP

#include <string>
#include <vector>

#include "bool_support.hpp"

namespace boolbench {

using quillan::boolean::BooleanSolid;

struct Case {
  std::string name;
  std::vector<std::pair<BooleanSolid, BooleanSolid>> pairs;  // timed together
};

inline std::vector<Case> cases() {
  using namespace booltest;
  std::vector<Case> out;
  out.push_back({"offset_cubes", {{box(0, 0, 0, 1, 1, 1), box(0.5, 0.5, 0.5, 1, 1, 1)}}});
  out.push_back({"through_hole", {{box(0, 0, 0, 2, 2, 1), cylinder(0.5, 3, 64)}}});
  Motion m;
  m.q[0] = std::cos(0.3);
  m.q[1] = std::sin(0.3) * 0.6;
  m.q[2] = std::sin(0.3) * 0.8;
  m.t[0] = 0.5;
  m.t[1] = 0.3;
  m.t[2] = 0.2;
  out.push_back({"spheres_32x16", {{sphere(1, 32, 16), moved(sphere(1, 32, 16), m)}}});
  out.push_back({"tori_48x24", {{torus(1, 0.3, 48, 24), moved(torus(1, 0.3, 48, 24), m)}}});
  out.push_back({"spheres_200x200", {{sphere(1, 200, 200), moved(sphere(1, 200, 200), m)}}});
  // The test's random rigid motions of primitive pairs, 100 of them.
  Case suite{"random_pairs_100", {}};
  std::mt19937_64 rng(20261226);
  auto shape = [](int kind) {
    switch (kind) {
      case 0: return box(0, 0, 0, 2, 1.5, 1);
      case 1: return cylinder(0.7, 2, 24);
      case 2: return sphere(1, 16, 8);
      default: return torus(1, 0.3, 16, 8);
    }
  };
  for (int round = 0; round < 10; ++round)
    for (int ka = 0; ka < 4; ++ka)
      for (int kb = ka; kb < 4; ++kb) {
        BooleanSolid a = moved(shape(ka), random_motion(rng, 0.3));
        BooleanSolid b = moved(shape(kb), random_motion(rng, 0.9));
        suite.pairs.push_back({std::move(a), std::move(b)});
      }
  out.push_back(std::move(suite));
  return out;
}

// Triangles of a solid (quads split along their first diagonal).
inline std::vector<std::array<int, 3>> triangles(const BooleanSolid& s) {
  std::vector<std::array<int, 3>> t;
  for (const auto& f : s.Faces) {
    t.push_back({f.Slot[0], f.Slot[1], f.Slot[2]});
    if (f.Slot[3] != f.Slot[2]) t.push_back({f.Slot[0], f.Slot[2], f.Slot[3]});
  }
  return t;
}

}  // namespace boolbench

#endif
