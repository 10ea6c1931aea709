// The pigment patterns and anomaly height fields, and the generator table that numbers them.
#include "patterns.h"

#include <numbers>

#include "noise.h"

namespace quillan::ray::detail {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// 0 -> 0, 0.5 -> 1, 1 -> 0: bands that meet without a seam.
inline float triangleWave(float t) {
  // Floor rather than truncation keeps the wave periodic below zero: t = -0.25 gives f = 0.75 and
  // so 0.5.
  float f = t - std::floor(t);
  return f < 0.5f ? 2.0f * f : 2.0f * (1.0f - f);
}

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float gradientPattern(V3 q) { return q.z; }

// Shifted a little so that a face lying on a cell boundary (a floor at z = 0)
// falls wholly on one side instead of flickering with rounding.
float checkerPattern(V3 q) {
  constexpr float kNudge = 1e-4f;
  // The parity of the summed cell numbers flips across each cell face. Floor keeps this true
  // through zero: the cell at x = -1 sums to -1, which is odd, next to the even cell at 0.
  long s = static_cast<long>(std::floor(q.x + kNudge)) + static_cast<long>(std::floor(q.y + kNudge)) +
           static_cast<long>(std::floor(q.z + kNudge));
  return (s & 1) ? 1.0f : 0.0f;
}

float marblePattern(V3 q) { return triangleWave(q.x); }

float woodPattern(V3 q) { return triangleWave(std::sqrt(q.x * q.x + q.y * q.y)); }

float granitePattern(V3 q) { return clamp01(fractalAbsNoise(q * 4.0f, 6, 0.5f, 2.0f)); }

float cloudsPattern(V3 q) { return clamp01(0.5f + 0.6f * fractalNoise(q, 6, 0.5f, 2.0f)); }

// Left unclamped, like the gradient: a distance of 2.5 stands for two and a half cycles of the
// colour map.
float ringsPattern(V3 q) { return length(q); }

float radialPattern(V3 q) {
  // Maps the angle from -pi..pi to 0..1: the +x axis gives 0.5, and the jump from 1 to 0 lies
  // along the -x axis, where the two ends of the colour map meet.
  return std::atan2(q.y, q.x) * (1.0f / kTwoPi) + 0.5f;
}

float spotsPattern(V3 q) { return clamp01(0.5f + 0.9f * noise(q)); }

float agatePattern(V3 q) {
  float t = q.z + 1.5f * fractalNoise(q, 6, 0.6f, 2.0f);
  return 0.5f + 0.5f * std::sin(kTwoPi * t);
}

float leopardPattern(V3 q) {
  // The mean of three sines lies in -1..1; squaring it folds both signs into 0..1, so (0.25, 0.25,
  // 0.25) and (0.75, 0.75, 0.75) both give 1.
  float s = (std::sin(kTwoPi * q.x) + std::sin(kTwoPi * q.y) + std::sin(kTwoPi * q.z)) / 3.0f;
  return s * s;
}

// Fixed wave sources inside the unit cube for ripples and waves.
constexpr V3 kSources[4] = {{0.13f, 0.71f, 0.29f}, {0.87f, 0.22f, 0.64f},
                            {0.41f, 0.93f, 0.82f}, {0.66f, 0.38f, 0.07f}};

float bumpsHeight(V3 q, float, float) { return 0.7f * noise(q); }

float dentsHeight(V3 q, float, float) {
  // Only positive noise digs a dent, and the cube keeps shallow ones nearly flat: noise 0.5 gives
  // d = 0.8 and a height of about -0.41.
  float d = std::fmax(0.0f, noise(q) * 1.6f);
  return -0.8f * d * d * d;
}

float ripplesHeight(V3 q, float frequency, float phase) {
  // The lower bound keeps the division by f below finite when the frequency is zero or negative.
  float f = std::fmax(frequency, 1e-3f);
  float h = 0;
  for (const V3& c : kSources) h += std::sin(kTwoPi * (f * length(q - c) + phase));
  // Each sine has a slope of up to 2 pi f, so dividing by that keeps the steepness the same at any
  // frequency: finer ripples are lower, not steeper.
  return h / (kTwoPi * f * 4.0f) * 2.0f;
}

float wavesHeight(V3 q, float frequency, float phase) {
  float f = std::fmax(frequency, 1e-3f);
  float h = 0;
  for (int k = 0; k < 4; ++k) {
    // Each source gets its own frequency, 1, 1.37, 1.74 and 2.11 times f, and is divided by it, so
    // all four add the same steepness while their crests drift apart.
    float fk = f * (1.0f + 0.37f * static_cast<float>(k));
    h += std::cos(kTwoPi * (fk * length(q - kSources[k]) + phase)) / (kTwoPi * fk);
  }
  return h * 0.5f;
}

float wrinklesHeight(V3 q, float, float) { return 0.35f * fractalAbsNoise(q, 6, 0.5f, 2.0f); }

constexpr int kPatternBits = kGeneratorTurbulence | kGeneratorScale | kGeneratorIterations;

}  // namespace

const std::vector<PigmentGenerator>& pigmentTable() {
  // Built on first use and kept for the life of the program, which the pointers from findPigment
  // rely on. The low byte of a number identifies the row and must stay unique; the bits above it
  // are flags.
  static const std::vector<PigmentGenerator> table{
      {{"Plain Colour", kPlainColour}, nullptr},
      {{"Gradient", 2 | kPatternBits | kGeneratorAmountXyz}, gradientPattern},
      {{"Checker", 3 | kGeneratorScale}, checkerPattern},
      {{"Marble", 4 | kPatternBits | kGeneratorAmountSingle}, marblePattern},
      {{"Wood", 5 | kPatternBits | kGeneratorAmountXyz}, woodPattern},
      {{"Granite", 6 | kPatternBits | kGeneratorAmountSingle}, granitePattern},
      {{"Clouds", 7 | kPatternBits | kGeneratorAmountSingle}, cloudsPattern},
      {{"Rings", 8 | kPatternBits | kGeneratorAmountSingle}, ringsPattern},
      {{"Radial", 9 | kPatternBits | kGeneratorAmountSingle}, radialPattern},
      {{"Spots", 10 | kPatternBits | kGeneratorAmountSingle}, spotsPattern},
      {{"Agate", 11 | kPatternBits | kGeneratorAmountSingle}, agatePattern},
      {{"Leopard", 12 | kPatternBits | kGeneratorAmountSingle}, leopardPattern},
  };
  return table;
}

const std::vector<AnomalyGenerator>& anomalyTable() {
  static const std::vector<AnomalyGenerator> table{
      {{"None", 0}, nullptr},
      {{"Bumps", 1 | kAnomalyScale}, bumpsHeight},
      {{"Dents", 2 | kAnomalyScale}, dentsHeight},
      {{"Ripples", 3 | kAnomalyScale | kAnomalyFrequency}, ripplesHeight},
      {{"Waves", 4 | kAnomalyScale | kAnomalyFrequency}, wavesHeight},
      {{"Wrinkles", 5 | kAnomalyScale}, wrinklesHeight},
  };
  return table;
}

const PigmentGenerator* findPigment(int lowByte) {
  for (const auto& g : pigmentTable())
    if ((g.entry.number & 0xFF) == (lowByte & 0xFF)) return &g;
  return nullptr;
}

const AnomalyGenerator* findAnomaly(int lowByte) {
  for (const auto& g : anomalyTable())
    if ((g.entry.number & 0xFF) == (lowByte & 0xFF)) return &g;
  return nullptr;
}

V3 heightGradient(HeightFn fn, V3 q, float frequency, float phase) {
  // The step shrinks as the frequency grows, so that both samples stay on the same flank of a
  // wave: at frequency 10 it is 1e-4 and inv is 5000. Below 1 it stays at 1e-3, since a longer
  // step would blur the slope.
  const float e = 1e-3f / std::fmax(1.0f, frequency);
  const float inv = 0.5f / e;
  return {(fn(q + V3(e, 0, 0), frequency, phase) - fn(q - V3(e, 0, 0), frequency, phase)) * inv,
          (fn(q + V3(0, e, 0), frequency, phase) - fn(q - V3(0, e, 0), frequency, phase)) * inv,
          (fn(q + V3(0, 0, e), frequency, phase) - fn(q - V3(0, 0, e), frequency, phase)) * inv};
}

}  // namespace quillan::ray::detail

namespace quillan::ray {
namespace {

template <class Table>
std::vector<GeneratorEntry> entriesOf(const Table& table) {
  std::vector<GeneratorEntry> out;
  for (const auto& g : table) out.push_back(g.entry);
  return out;
}

std::vector<std::string> linesOf(const std::vector<GeneratorEntry>& entries) {
  std::vector<std::string> out;
  // Writes the whole number in decimal, flag bits included; the first anomaly line is "None=0".
  for (const auto& e : entries) out.push_back(std::string(e.name) + "=" + std::to_string(e.number));
  return out;
}

}  // namespace

const std::vector<GeneratorEntry>& pigmentGenerators() {
  static const std::vector<GeneratorEntry> entries = entriesOf(detail::pigmentTable());
  return entries;
}

const std::vector<GeneratorEntry>& anomalyGenerators() {
  static const std::vector<GeneratorEntry> entries = entriesOf(detail::anomalyTable());
  return entries;
}

std::vector<std::string> pigmentGeneratorLines() { return linesOf(pigmentGenerators()); }
std::vector<std::string> anomalyGeneratorLines() { return linesOf(anomalyGenerators()); }

}  // namespace quillan::ray
