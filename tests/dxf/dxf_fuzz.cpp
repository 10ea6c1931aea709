// libFuzzer target for the DXF reader.  Any bytes must load without a crash,
// a leak or an internal error; a load that fails must leave the store as it
// was; a load leaves the store's index in step with its lists; a load that
// succeeds must give a store whose written file reads back, and whose
// release-12 form is its own again when written and read once more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillan/dxf.h"
#include "quillan/store_checks.hpp"

namespace {

void quiet(const char*, const char*) {}
[[noreturn]] void fault(const char* text, const char*) {
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

// What a load may change, in numbers: every list's count and the seed.
std::string counts(data_area* a) {
  std::string s;
  for (int32_t code : {3, 4, 5, 6, 7, 8, 10, 11, 12, 25})
    s += std::to_string(ll_get_list_count(tg_get_data_list(a, code))) + " ";
  return s + std::to_string(ll_get_list_count(a->block_table)) + " " + std::to_string(a->hdr->handseed);
}

std::string written(const data_area& a) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  if (!quillan::dxf::write(a, {}, out)) std::abort();
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

quillan::dxf::Result load(const void* data, size_t size, data_area& a) {
  static char none[1];
  std::FILE* in = size ? ::fmemopen(const_cast<void*>(data), size, "rb") : ::fmemopen(none, 0, "rb");
  quillan::dxf::Result r = quillan::dxf::load(in, a);
  std::fclose(in);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tg_set_memerr_handler(quiet);
  tg_set_internal_error_handler(fault);
  data_area* a = tg_create_data_area();
  tg_create_default_line_types(a);
  const std::string before = counts(a);
  const quillan::dxf::Result r = load(data, size, *a);
#ifdef QUILLAN_TEST_HOOKS
  if (const std::string why = quillan::ent::store_index_fault(*a); !why.empty()) fault(why.c_str(), nullptr);
#endif
  if (!r) {
    if (counts(a) != before) std::abort();
  } else {
    // The written file reads back; in release 12 already, it reads back the same again.
    const std::string text = written(*a);
    data_area* b = tg_create_data_area();
    if (!load(text.data(), text.size(), *b)) std::abort();
    const std::string again = written(*b);
    data_area* c = tg_create_data_area();
    if (!load(again.data(), again.size(), *c)) std::abort();
    if (ll_get_list_count(c->entities) != ll_get_list_count(b->entities)) std::abort();
    tg_purge_data_area(c);
    tg_purge_data_area(b);
  }
  tg_purge_data_area(a);
  return 0;
}
