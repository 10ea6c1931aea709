// Stand-ins for the modules the router loads, built into a folder of their
// own. They answer in a way the tests can recognise: the viewport entry
// returns 1000 + case and copies what it read at 4 to 8, the import writes
// handle 77 and returns the length it was given, the render returns -2 for
// phase 2.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
std::int32_t get(const std::uint8_t* m, std::size_t off) {
  std::int32_t v;
  std::memcpy(&v, m + off, 4);
  return v;
}
void put(std::uint8_t* m, std::size_t off, std::int32_t v) { std::memcpy(m + off, &v, 4); }
}  // namespace

extern "C" std::int32_t WFRAMERouter_(std::uint8_t* m) {
  put(m, 8, get(m, 4));
  return 1000 + (get(m, 0) - 1025);
}

extern "C" std::int32_t DXFRouter_(std::uint8_t* m, std::size_t length, const char*) {
  put(m, 4, 77);
  return static_cast<std::int32_t>(length);
}

extern "C" std::int32_t RayRouter_(std::uint8_t* m, std::size_t length, const char*) {
  return get(m, 304) == 2 ? -2 : static_cast<std::int32_t>(length);
}
