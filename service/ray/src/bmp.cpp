// 24-bit BMP output of the rendered rows, those not yet rendered black.
#include "quillan/ray/bmp.h"

#include <cstring>

#include "quillan/platform/files.h"

namespace quillan::ray {
namespace {

// Stores the low 16 bits with the low byte first, one byte at a time, so the result does not
// depend on the host's byte order: 0x1234 becomes 34 12.
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

constexpr std::size_t kHeaderBytes = 14 + 40;

}  // namespace

// A width or height below 1 gives an empty vector, which writeBmp24 takes as failure. The buffer
// starts zeroed, so padding bytes and rows from index rows onward are black without further work.
std::vector<std::uint8_t> encodeBmp24(int width, int height, const std::uint8_t* bgr, int rows) {
  if (width < 1 || height < 1) return {};
  // Each row takes a multiple of 4 bytes: a width of 5 needs 15 and gets 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const std::size_t imageBytes = stride * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> out(kHeaderBytes + imageBytes, 0);
  std::uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<std::uint32_t>(out.size()));
  put32(h + 10, kHeaderBytes);
  put32(h + 14, 40);
  put32(h + 18, static_cast<std::uint32_t>(width));
  put32(h + 22, static_cast<std::uint32_t>(height));  // positive: bottom row first
  put16(h + 26, 1);
  put16(h + 28, 24);
  put32(h + 30, 0);
  put32(h + 34, static_cast<std::uint32_t>(imageBytes));
  put32(h + 38, 2835);  // 72 dots per inch
  put32(h + 42, 2835);
  // Without this limit height - 1 - y would go negative below and the copy would land outside the
  // buffer.
  if (rows > height) rows = height;
  for (int y = 0; y < rows && bgr != nullptr; ++y) {
    // Turns the top-first source upside down: with height 10, row 0 goes to slot 9. The source
    // rows are packed without padding, so the two sides step by different amounts.
    std::uint8_t* dst = out.data() + kHeaderBytes + stride * static_cast<std::size_t>(height - 1 - y);
    std::memcpy(dst, bgr + static_cast<std::size_t>(y) * width * 3, static_cast<std::size_t>(width) * 3);
  }
  return out;
}

bool writeBmp24(const std::filesystem::path& path, int width, int height, const std::uint8_t* bgr,
                int rows, std::string& error) {
  const std::vector<std::uint8_t> bytes = encodeBmp24(width, height, bgr, rows);
  if (bytes.empty()) {
    error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " cannot be written";
    return false;
  }
  const platform::files::Status written = platform::files::writeFileAside(
      path.string(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (!written) {
    error = "cannot write " + path.string() + ": " + written.reason;
    return false;
  }
  return true;
}

}  // namespace quillan::ray
