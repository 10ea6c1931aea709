// A 200 x 200 sphere: built, converted into its polyface entity, and read
// back through facelink; each step alone and the whole road.
#include <benchmark/benchmark.h>

#include "polyface_reading.h"
#include "quillan/convert.hpp"
#include "quillan/primitives.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// Four benchmarks time the building, the conversion, the reading back and the whole chain on the
// same sphere. Each makes what a step needs before its loop, releases inside the loop what an
// iteration made, and reports the face count after it.
constexpr int32_t kRingPoints = 200;
constexpr int32_t kBands = 200;
const pnt_3d kCentre{0, 0, 0};

solid* sphere() { return tg_sphere_pnts(&kCentre, 10.0, kRingPoints, kBands); }

// Call it after the timed loop, when iterations() is final. The rate counter is divided by the
// measured time: 40 000 faces over 50 iterations in 2 s give 1 000 000 faces/s.
void count_faces(benchmark::State& state, const solid* s) {
  state.counters["faces"] = s->face_count;
  state.counters["faces/s"] = benchmark::Counter(double(s->face_count) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_BuildSphere(benchmark::State& state) {
  for (auto _ : state) {
    solid* s = sphere();
    benchmark::DoNotOptimize(s);
    // Releasing the sphere is timed with building it; without it every iteration would leave a
    // solid behind.
    tg_purge_solid(s);
  }
  solid* s = sphere();
  count_faces(state, s);
  tg_purge_solid(s);
}
BENCHMARK(BM_BuildSphere)->Unit(benchmark::kMillisecond);

void BM_ConvertSphereToPolyface(benchmark::State& state) {
  data_area* area = tg_create_data_area();
  solid* s = sphere();
  for (auto _ : state) {
    polyline_ent* pl = tg_convert_solid_to_polyline(area, s);
    benchmark::DoNotOptimize(pl);
    tg_purge_polyline_ent(pl);
  }
  count_faces(state, s);
  tg_purge_solid(s);
  tg_purge_data_area(area);
}
BENCHMARK(BM_ConvertSphereToPolyface)->Unit(benchmark::kMillisecond);

void BM_ReadSphereBackThroughFacelink(benchmark::State& state) {
  data_area* area = tg_create_data_area();
  solid* s = sphere();
  entity* ent = make_polyface_entity(area, s);
  for (auto _ : state) {
    ReadBack back;
    read_polyface(*ent, back);
    benchmark::DoNotOptimize(back.faces.data());
  }
  // Read before the entity goes: s went into make_polyface_entity and gets no purge of its own
  // here.
  count_faces(state, s);
  tg_purge_entity(ent);
  tg_purge_data_area(area);
}
BENCHMARK(BM_ReadSphereBackThroughFacelink)->Unit(benchmark::kMillisecond);

void BM_SphereRoundTrip(benchmark::State& state) {
  data_area* area = tg_create_data_area();
  for (auto _ : state) {
    entity* ent = make_polyface_entity(area, sphere());
    ReadBack back;
    read_polyface(*ent, back);
    benchmark::DoNotOptimize(back.faces.data());
    tg_purge_entity(ent);
  }
  // The spheres of the loop are out of reach by now, so one more is built, untimed, for its face
  // count.
  solid* s = sphere();
  count_faces(state, s);
  tg_purge_solid(s);
  tg_purge_data_area(area);
}
BENCHMARK(BM_SphereRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
