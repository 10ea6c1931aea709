/* DADORU32's record allocator, shared by every geometry library so that one
 * fault injector reaches all their creators.
 *
 * kern_alloc returns a zeroed block, or none when memory runs out or the
 * injector says so; it shows no box (the creator does, with its own name).
 * Blocks are released with kern_free (or free: they come from calloc).
 */
#ifndef QUILLAN_KERN_ALLOC_H
#define QUILLAN_KERN_ALLOC_H

#include "quillan/kern.h"

#ifdef __cplusplus
extern "C" {
#endif

QUILLAN_API void* kern_alloc(size_t size) QUILLAN_NOEXCEPT;
QUILLAN_API void kern_free(void* block) QUILLAN_NOEXCEPT;

#ifdef QUILLAN_TEST_HOOKS
/* Test builds only (QUILLAN_TEST_HOOKS; a release build has neither).
 * The nth allocation from now (1 = the next) fails, once; 0 switches the
 * injector off. */
QUILLAN_API void kern_fail_allocation(int64_t nth) QUILLAN_NOEXCEPT;
/* Allocations asked for since the process started, failed ones included. */
QUILLAN_API uint64_t kern_allocation_count(void) QUILLAN_NOEXCEPT;
#endif

#ifdef __cplusplus
}

#include <exception>
#include <new>
#include <utility>

namespace quillan {

// Runs work, which may throw, inside a function that may not: true when it
// returned.  Running out of memory is left to the caller, which has its own
// way out (no box); any other exception first shows the internal-error box
// "where: what".
template <class F>
bool attempt(const char* where, F&& work) noexcept {
  try {
    std::forward<F>(work)();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::exception& e) {
    tg_internal_error(where, e.what());
    return false;
  }
}

// A zeroed record of type T, or none after showing the memory box `name`.
template <class T>
T* make_record(const char* name) noexcept {
  T* rec = static_cast<T*>(kern_alloc(sizeof(T)));
  if (!rec) tg_memerr(name);
  return rec;
}

}  // namespace quillan
#endif

#endif
