// The boolean engine's way in and out: polyface entities and kit solids
// read into engine solids, and results written as kit solids of type 99.
#include <cmath>
#include <cstdint>

#include "quillan/boolean.h"
#include "quillan/facelink.h"
#include "quillan/kern_list.hpp"
#include "quillan/primitives.h"

namespace quillan::boolean {

namespace {

// Moves solids between the kit's linked-list records and the engine's vectors. A POLYLINE entity
// goes through two owned lists of points and faces, which ReadBooleanSolid turns into 0-based
// slots and then releases, while a kit solid is read straight from its own lists, whose corners
// are 0-based already. Both readers load the vertices first, check the corners against their count
// and leave an empty solid on failure. Writing hangs its lists on the new record from the start,
// so one purge covers a half-built result.
void* word(int32_t v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

void release_points(list_hdr* list) {
  release_list(list, [](void* data, int32_t) { tg_purge_poly_3d(static_cast<poly_3d*>(data)); });
}
void release_faces(list_hdr* list) {
  release_list(list, [](void* data, int32_t) { tg_purge_polyface_3d(static_cast<polyface_3d*>(data)); });
}

}  // namespace

int32_t ReadPolyfaceMesh(const entity* ent, list_hdr** points, list_hdr** faces) noexcept {
  // Cleared before the other checks, so an early -1 leaves null lists and no stale pointers.
  if (points) *points = nullptr;
  if (faces) *faces = nullptr;
  if (!ent || !points || !faces || ent->entity_type != TG_POLYLINE || !ent->geometry) return -1;
  const auto* pl = static_cast<const polyline_ent*>(ent->geometry);
  list_hdr* pts = ll_create_list();
  list_hdr* fcs = ll_create_list();
  list_hdr* numbers = ll_create_list();
  list_hdr* flags = ll_create_list();
  bool ok = pts && fcs && numbers && flags;
  // Points and faces are numbered apart, each from 1, so a face record between two points does not
  // shift the numbers that corners refer to.
  int32_t k = 0, face_num = 0;
  // Compact vertices (flag 256) are points of a plain polyline, never faces.
  if (ok && pl->vertices && !(pl->flags & TG_PLINE_COMPACT))
    for (const list_item* it = pl->vertices->first; ok && it; it = it->next) {
      const auto* ve = static_cast<const entity*>(it->data);
      if (it->datatype != TG_DT_VERTEX || !ve || !ve->geometry) continue;
      const auto* v = static_cast<const vertex_ent*>(ve->geometry);
      if (v->flags == TG_VERTEX_POLYFACE || v->flags == TG_VERTEX_MESH || v->flags == TG_VERTEX_3D) {
        poly_3d* p = tg_create_poly_3d();
        // A record that did not get into the list is out of reach of release_points, so it is
        // purged on the spot.
        ok = p && tg_set_poly_3d(v->point.x, v->point.y, v->point.z, ++k, p) == 0 &&
             ll_add_list_item(pts, LL_LAST, p, TG_DT_POLY_3D);
        if (!ok) tg_purge_poly_3d(p);
      } else if (v->flags == TG_VERTEX_FACE) {
        // The scratch lists serve every face in turn. Their items are plain numbers carried in the
        // pointer itself by word(), so there is nothing to free and the callback is empty.
        drain_list(numbers, [](void*, int32_t) {});
        drain_list(flags, [](void*, int32_t) {});
        for (int c = 0; c < 4 && ok; ++c)
          ok = ll_add_list_item(numbers, LL_LAST, word(v->index[c]), TG_DT_INUMBER) &&
               ll_add_list_item(flags, LL_LAST, word(v->index[c] < 0 ? 1 : 0), TG_DT_INUMBER);
        if (!ok) break;
        // Corners 5, -6, 7, 0 give a three-cornered face with edge flags 0, 1, 0, 0: the fourth
        // number only decides the corner count, and a negative one hides the edge that starts
        // there.
        polyface_3d* f = tg_create_set_polyface_3d(v->index[3] != 0 ? 4 : 3, ++face_num, numbers, flags);
        ok = f && ll_add_list_item(fcs, LL_LAST, f, 0);
        if (!ok) tg_purge_polyface_3d(f);
      }
    }
  release_list(numbers, [](void*, int32_t) {});
  release_list(flags, [](void*, int32_t) {});
  if (!ok) {
    release_points(pts);
    release_faces(fcs);
    return -1;
  }
  *points = pts;
  *faces = fcs;
  // A compact polyline also gets here, with two empty lists, so the caller must test the flags
  // before taking the lists for a mesh, and must release them either way.
  return pl->flags;
}

bool ReadBooleanSolid(const entity* ent, BooleanSolid& out) {
  out = BooleanSolid{};
  list_hdr *points = nullptr, *faces = nullptr;
  const int32_t flags = ReadPolyfaceMesh(ent, &points, &faces);
  // The flags must equal the polyface value exactly; another bit set beside it refuses the entity.
  // The lists are released below in both cases.
  bool ok = flags == TG_PLINE_POLYFACE;
  if (ok) {
    for_each_item(points, [&](void* data, int32_t) {
      double x, y, z;
      int32_t seq;
      tg_get_poly_3d(&x, &y, &z, &seq, static_cast<const poly_3d*>(data));
      out.Vertices.push_back({x, y, z});
    });
    const int64_t count = static_cast<int64_t>(out.Vertices.size());
    for_each_item(faces, [&](void* data, int32_t) {
      int32_t num = 0, n = 0, idx[4] = {}, edge[4] = {};
      vector_3d normal{};
      gs_get_polyface_3d(&num, &n, &idx[0], &idx[1], &idx[2], &idx[3], &edge[0], &edge[1], &edge[2],
                         &edge[3], &normal, static_cast<const polyface_3d*>(data));
      BooleanFace f;
      for (int c = 0; c < 4; ++c) {
        // Widened to 64 bits first, because the magnitude of the lowest int32_t does not fit in 32
        // bits.
        const int64_t mag = std::llabs(static_cast<int64_t>(idx[c]));
        const bool needed = c < 3 || n == 4;
        if (needed && (mag == 0 || mag > count)) ok = false;
        // With 8 vertices, -8 becomes slot 7 and 9 is refused. A triangle's fourth slot copies
        // Slot[2], which the previous turn of the loop has already set.
        f.Slot[c] = needed ? static_cast<int32_t>(mag - 1) : f.Slot[2];
        f.EdgeFlags[c] = needed ? (edge[c] != 0) : 0;
      }
      out.Faces.push_back(f);
    });
  }
  release_points(points);
  release_faces(faces);
  if (!ok) out = BooleanSolid{};
  return ok;
}

bool ReadKitSolid(const solid* rec, BooleanSolid& out) {
  out = BooleanSolid{};
  if (!rec) return false;
  for_each_item(rec->vertex_list, [&](void* data, int32_t datatype) {
    if (datatype != TG_DT_POLY_3D || !data) return;
    const auto* p = static_cast<const poly_3d*>(data);
    out.Vertices.push_back({p->x, p->y, p->z});
  });
  bool ok = true;
  const int32_t count = out.VertexCount();
  for_each_item(rec->face_list, [&](void* data, int32_t) {
    const auto* face = static_cast<const polyface_3d*>(data);
    if (!face || face->nverts < 3 || face->nverts > 4) {
      ok = false;
      // Leaves the callback only; ok stays false and the whole result is dropped at the end.
      return;
    }
    BooleanFace f;
    for (int c = 0; c < 4; ++c) {
      // For a triangle the fourth turn reads corner 2 again, which gives the Slot[3] == Slot[2]
      // form without looking at index[3].
      const int k = c < face->nverts ? c : 2;
      if (face->index[k] < 0 || face->index[k] >= count) ok = false;
      f.Slot[c] = face->index[k];
      f.EdgeFlags[c] = c < face->nverts ? face->edge[c] != 0 : 0;
    }
    out.Faces.push_back(f);
  });
  if (!ok) out = BooleanSolid{};
  return ok;
}

solid* WriteKitSolid(const BooleanSolid& body) noexcept {
  solid* s = tg_create_solid();
  if (!s) return nullptr;
  s->face_list = ll_create_list();
  s->vertex_list = ll_create_list();
  bool ok = s->face_list && s->vertex_list;
  for (size_t i = 0; ok && i < body.Faces.size(); ++i) {
    const BooleanFace& f = body.Faces[i];
    polyface_3d* rec = tg_create_polyface_3d();
    ok = rec != nullptr;
    if (!ok) break;
    // Slots are passed on unchanged, since kit solids count corners from 0 as the engine does;
    // equal third and fourth slots mark a triangle.
    gs_set_polyface_3d(static_cast<int32_t>(i), f.Slot[3] == f.Slot[2] ? 3 : 4, f.Slot[0], f.Slot[1],
                       f.Slot[2], f.Slot[3], f.EdgeFlags[0], f.EdgeFlags[1], f.EdgeFlags[2],
                       f.EdgeFlags[3], f.Normal[0], f.Normal[1], f.Normal[2], rec);
    ok = ll_add_list_item(s->face_list, LL_LAST, rec, TG_DT_POLYFACE_3D) != 0;
    if (!ok) tg_purge_polyface_3d(rec);
  }
  for (size_t i = 0; ok && i < body.Vertices.size(); ++i) {
    const BooleanVertex& v = body.Vertices[i];
    poly_3d* p = tg_create_poly_3d();
    ok = p && tg_set_poly_3d(v.x, v.y, v.z, static_cast<int32_t>(i), p) == 0 &&
         ll_add_list_item(s->vertex_list, LL_LAST, p, TG_DT_POLY_3D);
    if (!ok) tg_purge_poly_3d(p);
  }
  // The record is filled in only when both lists are complete, so the counts taken from body agree
  // with them.
  if (!ok || tg_set_solid(TG_SOLID_BOOLEAN, body.FaceCount(), body.VertexCount(), body.Bounds[0],
                          body.Bounds[1], body.Bounds[2], body.Bounds[3], body.Bounds[4],
                          body.Bounds[5], s->face_list, s->vertex_list, nullptr, s) != 0) {
    tg_purge_solid(s);
    return nullptr;
  }
  return s;
}

}  // namespace quillan::boolean
