// Hand-written DXF for the reader's tests: pairs, and the sections around them.
#ifndef QUILLAN_TESTS_DXF_TEXT_H
#define QUILLAN_TESTS_DXF_TEXT_H

#include <string>
#include <utility>
#include <vector>

namespace quillan::testing {

// One group pair.
inline std::string g(int code, const std::string& value) {
  // The value goes in as it is and always gets its own line, so an empty one leaves a blank line
  // and the pairs after it stay in step.
  return std::to_string(code) + "\n" + value + "\n";
}

// The body must be whole pairs, each ending in a newline, because the pieces are joined with
// nothing between them.
inline std::string section(const std::string& name, const std::string& body) {
  return g(0, "SECTION") + g(2, name) + body + g(0, "ENDSEC");
}

inline std::string file_of(const std::string& sections) { return sections + g(0, "EOF"); }

inline std::string entities_file(const std::string& body) {
  return file_of(section("ENTITIES", body));
}

inline std::string table(const std::string& name, const std::string& entries) {
  // The 70 count stays 1 however many entries are passed.
  return g(0, "TABLE") + g(2, name) + g(70, "1") + entries + g(0, "ENDTAB");
}

// The layer goes on BLOCK and ENDBLK only; members carry their own.
inline std::string block(const std::string& name, const std::string& members,
                         const std::string& layer = "0") {
  return g(0, "BLOCK") + g(8, layer) + g(2, name) + g(70, "0") + g(10, "0") + g(20, "0") +
         g(30, "0") + members + g(0, "ENDBLK") + g(8, layer);
}

// Only the start point moves. The end stays at (1, 1, 0), so x = 1, y = 1 gives a line of no
// length.
inline std::string line(const std::string& layer = "0", double x = 0, double y = 0) {
  return g(0, "LINE") + g(8, layer) + g(10, std::to_string(x)) + g(20, std::to_string(y)) +
         g(30, "0") + g(11, "1") + g(21, "1") + g(31, "0");
}

inline std::string insert(const std::string& name) {
  return g(0, "INSERT") + g(8, "0") + g(2, name) + g(10, "0") + g(20, "0") + g(30, "0");
}

inline std::string vertex(double x, double y, double z, int flags, int i1 = 0, int i2 = 0,
                          int i3 = 0, int i4 = 0) {
  std::string s = g(0, "VERTEX") + g(8, "0") + g(10, std::to_string(x)) +
                  g(20, std::to_string(y)) + g(30, std::to_string(z)) + g(70, std::to_string(flags));
  // One nonzero index writes all four, so a triangle 1, 2, 3 also gets a 74 of 0.
  if (i1 || i2 || i3 || i4)
    s += g(71, std::to_string(i1)) + g(72, std::to_string(i2)) + g(73, std::to_string(i3)) +
         g(74, std::to_string(i4));
  return s;
}

// A tetrahedron as polyface groups, with the face indices given.
inline std::string polyface(const std::vector<std::vector<int>>& faces) {
  std::string s = g(0, "POLYLINE") + g(8, "0") + g(66, "1") + g(10, "0") + g(20, "0") +
                  g(30, "0") + g(70, "64") + g(71, "4") + g(72, std::to_string(faces.size()));
  // Faces name these corners from 1 in this order: 1 is the origin, 4 is (0, 0, 1).
  s += vertex(0, 0, 0, 192) + vertex(1, 0, 0, 192) + vertex(0, 1, 0, 192) + vertex(0, 0, 1, 192);
  // Each face needs four entries, with 0 last for a triangle.
  for (const std::vector<int>& f : faces) s += vertex(0, 0, 0, 128, f[0], f[1], f[2], f[3]);
  return s + g(0, "SEQEND") + g(8, "0");
}

}  // namespace quillan::testing

#endif
