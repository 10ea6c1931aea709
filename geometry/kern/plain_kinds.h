// The point and number kinds that polygon lists hold: plain blocks that own
// nothing, copied and released by size.
#ifndef QUILLAN_GEOMETRY_KERN_PLAIN_KINDS_H
#define QUILLAN_GEOMETRY_KERN_PLAIN_KINDS_H

#include "quillan/kern.h"

namespace quillan::kern {

struct PlainKind {
  int32_t datatype;
  size_t size;
  const char* memerr_name;  // what the kind's creator shows in the memory box
};

// The kind of a polygon datatype, or none for any other code.
const PlainKind* plain_kind(int32_t datatype);

// Datatype of the item a polygon operation judges the list by: the current
// item's, or the first item's when no item is current.
int32_t judged_datatype(const list_hdr& list);

}  // namespace quillan::kern

#endif
