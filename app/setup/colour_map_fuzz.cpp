// libFuzzer target for loading a colour map record of a project: any 968 bytes must load as a whole map that builds back to itself.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "colour_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillan;
  std::array<std::uint8_t, ColourMapRecord::kDataBytes> bytes{};
  for (std::size_t i = 0; i < size && i < bytes.size(); ++i) bytes[i] = data[i];
  setup::ColourMapState map;
  map.Load(ColourMapRecord::decode(bytes.data()));
  if (!map.Valid()) std::abort();
  const ColourMapRecord built = map.Build();
  if (built.StopCount < 2 || built.StopCount > 24) std::abort();
  setup::ColourMapState again;
  again.Load(built);
  if (again.Build() != built) std::abort();
  return 0;
}
