// The boolean engine's working form of an operand: welded vertices and
// triangles with their projection frames and boxes.
#ifndef QUILLAN_GEOMETRY_BOOL_ENGINE_HPP
#define QUILLAN_GEOMETRY_BOOL_ENGINE_HPP

#include <algorithm>
#include <array>
#include <vector>

#include "exact.hpp"
#include "quillan/boolean.h"

namespace quillan::boolean {

struct Box {
  Vec3 lo, hi;
  void grow(const Box& b) {
    lo = {std::min(lo.x, b.lo.x), std::min(lo.y, b.lo.y), std::min(lo.z, b.lo.z)};
    hi = {std::max(hi.x, b.hi.x), std::max(hi.y, b.hi.y), std::max(hi.z, b.hi.z)};
  }
  bool overlaps(const Box& b) const {
    return lo.x <= b.hi.x && b.lo.x <= hi.x && lo.y <= b.hi.y && b.lo.y <= hi.y && lo.z <= b.hi.z &&
           b.lo.z <= hi.z;
  }
};

// The coordinate plane (i, j) a triangle is seen in, and the sign of its
// orientation there: sigma * orient2d > 0 is counter-clockwise seen from
// outside.
struct Frame {
  int i = 0, j = 1, sigma = 0;
  Vec3 normal{};  // (b - a) x (c - a), rounded
};

struct Operand {
  std::vector<Vec3> pos;
  std::vector<std::array<int, 3>> tri;
  std::vector<int> group;  // the input face each triangle comes from
  // Per triangle and edge: the neighbour across it when both lie in one
  // plane, else -1.
  std::vector<std::array<int, 3>> flat_next;
  std::vector<Frame> frame;
  std::vector<Box> box;
  Vec3 lo{}, hi{};
};

// Welds equal positions, splits quads into triangles, and checks that the
// solid is closed and consistently wound (turning it when inside out).
bool PrepareSolidFaces(const BooleanSolid& in, Operand& op);

struct BoxTree {
  struct Node {
    Box box;
    int first = 0, count = 0;  // a leaf's items, or (count 0) the first of two children
  };
  std::vector<Node> nodes;
  std::vector<int> items;

  void build(const std::vector<Box>& boxes);
  template <class Out>
  void query(const Box& b, const std::vector<Box>& boxes, Out& out) const {
    if (nodes.empty()) return;
    int stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& n = nodes[static_cast<size_t>(stack[--top])];
      if (!n.box.overlaps(b)) continue;
      if (n.count > 0) {
        for (int k = n.first; k < n.first + n.count; ++k)
          if (boxes[static_cast<size_t>(items[static_cast<size_t>(k)])].overlaps(b))
            out.push_back(items[static_cast<size_t>(k)]);
      } else if (top + 2 <= 128) {
        stack[top++] = n.first;
        stack[top++] = n.first + 1;
      }
    }
  }
};

}  // namespace quillan::boolean

#endif
