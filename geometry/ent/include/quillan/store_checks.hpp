// Test builds only (QUILLAN_TEST_HOOKS): the entity store's lookup index
// checked against the lists it indexes.
#ifndef QUILLAN_STORE_CHECKS_HPP
#define QUILLAN_STORE_CHECKS_HPP

#include <string>

#include "quillan/ent.h"

#ifdef QUILLAN_TEST_HOOKS
namespace quillan::ent {

// Where the store's index disagrees with its lists, as a text; "" when they
// agree (and for a store without index).
QUILLAN_API std::string store_index_fault(const data_area& area);

// With on, every change of the index is followed by its check, and a
// disagreement is shown through the internal-error box.
QUILLAN_API void check_store_index_always(bool on) noexcept;

}  // namespace quillan::ent
#endif

#endif
