// The generator table: each pigment pattern and anomaly with its number.
#pragma once

#include "quillan/ray/generators.h"
#include "vec.h"

namespace quillan::ray::detail {

// A pigment pattern: a value at a texture-space point; 0..1 is one cycle of
// the colour map.
using PatternFn = float (*)(V3 q);

// An anomaly: a height field over texture space whose slope is about 1, so
// that the magnitude alone says how far normals tilt.
using HeightFn = float (*)(V3 q, float frequency, float phase);

struct PigmentGenerator {
  GeneratorEntry entry;
  PatternFn pattern;  // null for the plain colour
};

struct AnomalyGenerator {
  GeneratorEntry entry;
  HeightFn height;  // null for none
};

const std::vector<PigmentGenerator>& pigmentTable();
const std::vector<AnomalyGenerator>& anomalyTable();

// By the low byte a record stores; null when the table has no such generator.
const PigmentGenerator* findPigment(int lowByte);
const AnomalyGenerator* findAnomaly(int lowByte);

// The slope of a height field at q by central differences.
V3 heightGradient(HeightFn fn, V3 q, float frequency, float phase);

}  // namespace quillan::ray::detail
