// The record allocator, its fault injector (test builds) and the memory and internal-error boxes.
#include <cstdio>
#include <cstdlib>

#include "quillan/kern_alloc.h"

namespace {

// One thread uses the geometry libraries; no locks.
#ifdef QUILLAN_TEST_HOOKS
uint64_t allocations = 0;
int64_t fail_countdown = 0;
#endif

void write_to_stderr(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

tg_memerr_handler memerr_handler = &write_to_stderr;
tg_internal_error_handler internal_error_handler = &write_to_stderr;

}  // namespace

extern "C" {

void* kern_alloc(size_t size) noexcept {
#ifdef QUILLAN_TEST_HOOKS
  ++allocations;
  if (fail_countdown != 0) [[unlikely]] {
    if (--fail_countdown == 0) return nullptr;
  }
#endif
  return std::calloc(1, size ? size : 1);
}

void kern_free(void* block) noexcept { std::free(block); }

#ifdef QUILLAN_TEST_HOOKS
void kern_fail_allocation(int64_t nth) noexcept { fail_countdown = nth > 0 ? nth : 0; }

uint64_t kern_allocation_count(void) noexcept { return allocations; }
#endif

void tg_memerr(const char* name) noexcept {
  // Bounded: a name of any length is cut, never written past the buffer.
  char text[128];
  std::snprintf(text, sizeof text, "Memory Error: %s", name ? name : "");
  memerr_handler(text, TG_MEMERR_CAPTION);
}

tg_memerr_handler tg_set_memerr_handler(tg_memerr_handler handler) noexcept {
  tg_memerr_handler previous = memerr_handler;
  memerr_handler = handler ? handler : &write_to_stderr;
  return previous;
}

void tg_internal_error(const char* where, const char* what) noexcept {
  char text[320];
  std::snprintf(text, sizeof text, "Internal Error: %s: %s", where ? where : "", what ? what : "");
  internal_error_handler(text, TG_MEMERR_CAPTION);
}

tg_internal_error_handler tg_set_internal_error_handler(tg_internal_error_handler handler) noexcept {
  tg_internal_error_handler previous = internal_error_handler;
  internal_error_handler = handler ? handler : &write_to_stderr;
  return previous;
}

}  // extern "C"
