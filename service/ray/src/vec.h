// Small float vector and colour types for the tracer's inner loops.
#pragma once

#include <cmath>

namespace quillan::ray::detail {

struct V3 {
  float x = 0, y = 0, z = 0;
  V3() = default;
  constexpr V3(float a, float b, float c) : x(a), y(b), z(c) {}
  V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator-() const { return {-x, -y, -z}; }
  V3 operator*(float s) const { return {x * s, y * s, z * s}; }
  V3 operator*(V3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  V3& operator+=(V3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  V3& operator-=(V3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  V3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  V3& operator*=(V3 o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) {
  float l = length(a);
  return l > 0 ? a * (1.0f / l) : a;
}
inline float maxComponent(V3 a) {
  const float m = a.x > a.y ? a.x : a.y;
  return m > a.z ? m : a.z;
}
inline V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

// Colours share the vector type: r, g, b in x, y, z.
using Colour = V3;

// 3 x 3 matrix for row vectors: q = p x M, element [r][c].
struct M3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  V3 apply(V3 p) const {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2]};
  }
  // The gradient of f(p x M) from the gradient g of f: M g.
  V3 pullGradient(V3 g) const {
    return {m[0][0] * g.x + m[0][1] * g.y + m[0][2] * g.z,
            m[1][0] * g.x + m[1][1] * g.y + m[1][2] * g.z,
            m[2][0] * g.x + m[2][1] * g.y + m[2][2] * g.z};
  }
};

// Hash of integers to a float in [0, 1): deterministic jitter and dither.
inline float hashUnit(unsigned a, unsigned b, unsigned c) {
  unsigned h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

}  // namespace quillan::ray::detail
