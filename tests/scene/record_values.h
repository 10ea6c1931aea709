// Records whose every field holds a value of its own, from a seed. The bytes
// stay within 1..63, so every double is finite and every text byte Latin-1.
#pragma once

#include <cstdint>

template <class Record>
Record filled(int seed) {
  std::uint8_t d[Record::kDataBytes];
  for (std::size_t i = 0; i < Record::kDataBytes; ++i) d[i] = static_cast<std::uint8_t>(1 + (i * 7 + static_cast<std::size_t>(seed) * 13) % 63);
  return Record::decode(d);
}
