// Numbers as the editor's boxes read and its captions write them, and the view cube's regions.
#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdio>

#include "editor.h"

namespace quillan::wireframe {

// Turns numbers into text and back, and maps a click on the view cube to a region. The writers
// give 7 significant digits for a float and 15 for a double, and NumericValue reads anything that
// is not wholly a number as 0. HitViewCube returns a region code, mostly with two turn steps.
std::string SingleText(float value) {
  if (value == 0) return "0";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
  return buffer;
}

std::string DoubleText(double value) {
  // Negative zero also equals 0, so it prints as 0 and not -0.
  if (value == 0) return "0";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

double NumericValue(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  // from_chars accepts no leading plus.
  if (first < last && text[first] == '+') ++first;
  double value = 0;
  const char* begin = text.data() + first;
  const char* end = text.data() + last;
  const auto [rest, error] = std::from_chars(begin, end, value);
  // The whole text must parse: "12 mm" gives 0, not 12.
  if (begin == end || error != std::errc() || rest != end || !std::isfinite(value)) return 0;
  return value;
}

CubeHit HitViewCube(int x, int y, int width, int height, bool diagonal) {
  if (diagonal) {
    // The centre square covers 23 to 48 both ways.
    if (x > 22 && x < 49 && y > 22 && y < 49) return {105, 0, 0, true};
    const bool left = x < 36, up = y < 36;
    if (up) return left ? CubeHit{110, -10, 10} : CubeHit{111, 10, 10};
    return left ? CubeHit{113, -10, -10} : CubeHit{112, 10, -10};
  }
  const CubeHit kLeft{108, -10, 0}, kRight{109, 10, 0}, kUp{106, 0, 10}, kDown{107, 0, -10};
  if (y < 23) {
    if (x < 49 && y > x) return kLeft;
    // With width 72, (60, 15) is right, since 15 > 12; (60, 5) is up.
    if (x >= 49 && y > width - x) return kRight;
    return kUp;
  }
  if (y > 49) {
    // Each lower corner splits along its diagonal, the right one as the left.
    if (x < 49) return height - y > x ? kLeft : kDown;
    return height - y > width - x ? kRight : kDown;
  }
  if (x < 23) return kLeft;
  if (x > 49) return kRight;
  return {104, 0, 0, true};
}

}  // namespace quillan::wireframe
