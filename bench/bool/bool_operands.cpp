// Writes the benchmark's operand pairs as plain text for the peer run under
// node: per case a line "case NAME PAIRS", then per solid "V T", V lines of
// three coordinates (17 digits) and T lines of three corner numbers.
#include <cstdio>

#include "bool_cases.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bool_operands FILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  for (const auto& c : boolbench::cases()) {
    std::fprintf(f, "case %s %zu\n", c.name.c_str(), c.pairs.size());
    for (const auto& [a, b] : c.pairs)
      for (const auto* s : {&a, &b}) {
        const auto t = boolbench::triangles(*s);
        std::fprintf(f, "%d %zu\n", s->VertexCount(), t.size());
        for (const auto& v : s->Vertices) std::fprintf(f, "%.17g %.17g %.17g\n", v.x, v.y, v.z);
        for (const auto& x : t) std::fprintf(f, "%d %d %d\n", x[0], x[1], x[2]);
      }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
