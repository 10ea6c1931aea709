// libFuzzer target for the INI reader and writer: any bytes as a settings
// file must read without a crash, and a key written must read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "quillan/platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace profile = quillan::platform::profile;
  static const std::string path = "/tmp/quillan-profile-fuzz-" + std::to_string(::getpid()) + ".ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const std::string& section : profile::readSectionNames(path)) (void)profile::readSection(path, section);
  (void)profile::readString(path, "Projects", "1", "0");
  if (profile::writeString(path, "Projects", "1", "/fuzz.QN") &&
      profile::readString(path, "Projects", "1", "") != "/fuzz.QN") {
    std::abort();
  }
  return 0;
}
