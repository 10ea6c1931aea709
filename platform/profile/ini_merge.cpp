// quillan-ini-merge SOURCE TARGET: adds to the settings file TARGET every
// section and key of SOURCE that it lacks, keeping what TARGET holds (the
// user's recent projects, for one). The build uses it to lay out QLN.INI.
#include <cstdio>

#include "quillan/platform/profile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillan-ini-merge SOURCE TARGET\n");
    return 2;
  }
  if (!quillan::platform::profile::mergeMissing(argv[1], argv[2])) {
    std::fprintf(stderr, "quillan-ini-merge: cannot merge %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
