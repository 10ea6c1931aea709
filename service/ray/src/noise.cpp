// Gradient noise over a fixed permutation, its vector form and its fractal sums of octaves.
#include "noise.h"

#include <array>
#include <cstdint>

namespace quillan::ray::detail {
namespace {

// A fixed permutation of 0..255, doubled so that lookups need no wrap.
struct Permutation {
  std::array<std::uint8_t, 512> p{};
  // Shuffles 0..255 from a fixed seed, swapping each entry with one at or below it, so the table
  // is the same in each run and so is the noise built on it.
  Permutation() {
    std::array<std::uint8_t, 256> base{};
    for (int i = 0; i < 256; ++i) base[i] = static_cast<std::uint8_t>(i);
    std::uint32_t state = 0x2545F491u;
    for (int i = 255; i > 0; --i) {
      state = state * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so they are shifted out
      // before the remainder, which keeps j in 0..i.
      int j = static_cast<int>((state >> 8) % static_cast<std::uint32_t>(i + 1));
      std::swap(base[i], base[j]);
    }
    for (int i = 0; i < 512; ++i) p[i] = base[i & 255];
  }
};
const Permutation kPerm;

// Slope and curvature are 0 at t = 0 and t = 1, so neighbouring cells join smoothly; fade(0.5) =
// 0.125 * 4 = 0.5.
inline float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Dot product with one of twelve cube-edge gradients.
inline float grad(int hash, float x, float y, float z) {
  // Sixteen hash values share twelve gradients: 12 to 15 repeat those of 0, 9, 1 and 11.
  int h = hash & 15;
  float u = h < 8 ? x : y;
  float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

inline float mix(float a, float b, float t) { return a + t * (b - a); }

}  // namespace

float noise(V3 p) {
  float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  // The mask also wraps negative cells, -1 to 255, so the field repeats every 256 units.
  int X = static_cast<int>(fx) & 255, Y = static_cast<int>(fy) & 255, Z = static_cast<int>(fz) & 255;
  float x = p.x - fx, y = p.y - fy, z = p.z - fz;
  float u = fade(x), v = fade(y), w = fade(z);
  const auto& P = kPerm.p;
  // The largest index is 255 + 255 + 1 = 511, the last entry of the doubled table.
  int A = P[X] + Y, AA = P[A] + Z, AB = P[A + 1] + Z;
  int B = P[X + 1] + Y, BA = P[B] + Z, BB = P[B + 1] + Z;
  return mix(mix(mix(grad(P[AA], x, y, z), grad(P[BA], x - 1, y, z), u),
                 mix(grad(P[AB], x, y - 1, z), grad(P[BB], x - 1, y - 1, z), u), v),
             mix(mix(grad(P[AA + 1], x, y, z - 1), grad(P[BA + 1], x - 1, y, z - 1), u),
                 mix(grad(P[AB + 1], x, y - 1, z - 1), grad(P[BB + 1], x - 1, y - 1, z - 1), u), v),
             w);
}

V3 vectorNoise(V3 p) {
  return {noise(p), noise(p + V3(31.416f, 47.853f, 12.679f)),
          noise(p + V3(-23.147f, 71.337f, -55.921f))};
}

float fractalNoise(V3 p, int octaves, float omega, float lambda) {
  // The sum is not normalised: six octaves at omega 0.5 carry weights adding up to 1.96875, so
  // callers scale or clamp. With no octaves it is 0.
  float sum = 0, amp = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise(p);
    amp *= omega;
    p *= lambda;
  }
  return sum;
}

float fractalAbsNoise(V3 p, int octaves, float omega, float lambda) {
  float sum = 0, amp = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * std::fabs(noise(p));
    amp *= omega;
    p *= lambda;
  }
  return sum;
}

V3 fractalVectorNoise(V3 p, int octaves, float omega, float lambda) {
  V3 sum;
  float amp = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += vectorNoise(p) * amp;
    amp *= omega;
    p *= lambda;
  }
  return sum;
}

}  // namespace quillan::ray::detail
