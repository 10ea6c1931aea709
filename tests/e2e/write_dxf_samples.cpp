// Writes the sample wireframes into a folder (data/dxf of the tree):
//   quillan-dxf-samples <folder>
#include <cstdio>
#include <string>

#include "dxf_samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!quillan::samples::WriteSamples(argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
