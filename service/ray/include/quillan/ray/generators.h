// The pigment and anomaly generators the renderer knows, as one table.
//
// A generator number is a bit set read by the material editor: the low byte
// is the generator itself (what a pigment or anomaly record stores); for a
// pigment 0x200 enables turbulence, 0x400 scale, 0x800 the iterations frame
// and bits 16-17 pick the amount fields (1 X/Y/Z amounts, 2 one amount); for
// an anomaly 0x100 enables scale and 0x1000 frequency and phase. The plain
// colour is exactly 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quillan/ray/model.h"

namespace quillan::ray {

inline constexpr int kGeneratorTurbulence = 0x200;
inline constexpr int kGeneratorScale = 0x400;
inline constexpr int kGeneratorIterations = 0x800;
inline constexpr int kGeneratorAmountXyz = 1 << 16;
inline constexpr int kGeneratorAmountSingle = 2 << 16;
inline constexpr int kAnomalyScale = 0x100;
inline constexpr int kAnomalyFrequency = 0x1000;

inline constexpr int kPlainColour = 1;

struct GeneratorEntry {
  std::string_view name;  // the key in the settings file
  int number;             // the full bit set; the low byte is the generator
};

const std::vector<GeneratorEntry>& pigmentGenerators();
const std::vector<GeneratorEntry>& anomalyGenerators();

// "name=number" lines of the settings sections "Pigment Generators" and
// "Anomaly Generators", in the order the editor lists them.
std::vector<std::string> pigmentGeneratorLines();
std::vector<std::string> anomalyGeneratorLines();

inline constexpr std::string_view kPigmentSection = "Pigment Generators";
inline constexpr std::string_view kAnomalySection = "Anomaly Generators";

// What a pigment shows at a point of its object's own coordinates, as the
// renderer computes it (turbulence, cycle and colour map included).
struct PigmentSample {
  Rgb colour;
  double filter = 0;
};
PigmentSample samplePigment(const Pigment& pigment, const Vec3& objectPoint);

// The colour map at u (0..1): linear between stops, sharp at equal positions,
// the end colours beyond the ends.
PigmentSample sampleColourMap(const ColourMap& map, double u);

}  // namespace quillan::ray
