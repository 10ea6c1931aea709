// Field access to the face record, one value per argument.
#include "quillan/facelink.h"

#include <algorithm>

namespace {

// Copies a face record out to separate cells, or fills one from separate values, without
// allocating or keeping state. The getter passes each value through put, which skips cells the
// caller left null.
template <class T>
void put(T* out, T value) noexcept {
  if (out) *out = value;
}

}  // namespace

extern "C" {

void gs_get_polyface_3d(int32_t* face_num, int32_t* nverts, int32_t* index0, int32_t* index1,
                        int32_t* index2, int32_t* index3, int32_t* edge0, int32_t* edge1,
                        int32_t* edge2, int32_t* edge3, vector_3d* normal,
                        const polyface_3d* rec) noexcept {
  if (rec == nullptr) return;
  put(face_num, rec->face_num);
  put(nverts, rec->nverts);
  // Arrays pair argument k with slot k. All four slots are copied even for a triangle, so the
  // caller needs nverts to know whether the fourth counts.
  int32_t* index[4] = {index0, index1, index2, index3};
  int32_t* edge[4] = {edge0, edge1, edge2, edge3};
  for (int k = 0; k < 4; ++k) {
    put(index[k], rec->index[k]);
    put(edge[k], rec->edge[k]);
  }
  put(normal, rec->normal);
}

void gs_set_polyface_3d(int32_t face_num, int32_t nverts, int32_t index0, int32_t index1,
                        int32_t index2, int32_t index3, int32_t edge0, int32_t edge1,
                        int32_t edge2, int32_t edge3, double nx, double ny, double nz,
                        polyface_3d* rec) noexcept {
  if (rec == nullptr) return;
  rec->face_num = face_num;
  // A face record has four corner slots and needs three corners.
  rec->nverts = std::clamp(nverts, 3, 4);
  const int32_t index[4] = {index0, index1, index2, index3};
  const int32_t edge[4] = {edge0, edge1, edge2, edge3};
  std::copy(index, index + 4, rec->index);
  std::copy(edge, edge + 4, rec->edge);
  // The values follow the member order of vector_3d, where direction and length come before x, y
  // and z.
  rec->normal = vector_3d{0.0, 0.0, nx, ny, nz};
}

}  // extern "C"
