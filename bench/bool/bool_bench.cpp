// Times the boolean engine against CGAL's corefinement on the same operands:
// all four results of each pair, with their volumes as counters.
#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include "bool_cases.hpp"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;
using namespace quillan::boolean;

// Each case is registered twice at program start, once for quillan_case and once for cgal_case,
// and both look it up by index in the one list that all_cases builds on first use. Both loop over
// the case's operand pairs in the timed loop and leave four volumes and a failure count as
// counters. The volumes are overwritten pair by pair, so a case of several pairs shows those of
// its last.
const std::vector<boolbench::Case>& all_cases() {
  static const std::vector<boolbench::Case> c = boolbench::cases();
  return c;
}

// Vertices go in first and in order, so v[i] is the handle of Vertices[i] and the slot numbers of
// a triangle can index v directly.
Mesh to_cgal(const BooleanSolid& s) {
  Mesh m;
  std::vector<Mesh::Vertex_index> v;
  for (const auto& p : s.Vertices) v.push_back(m.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
  for (const auto& t : boolbench::triangles(s)) m.add_face(v[t[0]], v[t[1]], v[t[2]]);
  return m;
}

void quillan_case(benchmark::State& state, size_t index) {
  const boolbench::Case& c = all_cases()[index];
  double volumes[4] = {0, 0, 0, 0};
  int failed = 0;
  for (auto _ : state) {
    for (const auto& [a, b] : c.pairs) {
      const BooleanResults r = RunBooleanOperations(a, b);
      // Adds one per failed pair and iteration, whereas cgal_case adds one per failed result: a
      // pair failing completely over 10 iterations counts 10 here and 40 there.
      failed += r.Status != BooleanStatus::Done;
      volumes[0] = SolidVolume(r.Union);
      volumes[1] = SolidVolume(r.Intersection);
      volumes[2] = SolidVolume(r.Difference);
      volumes[3] = SolidVolume(r.Difference2);
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["vol_union"] = volumes[0];
  state.counters["vol_inter"] = volumes[1];
  state.counters["vol_diff"] = volumes[2];
  state.counters["vol_diff2"] = volumes[3];
  state.counters["failed"] = failed;
}

void cgal_case(benchmark::State& state, size_t index) {
  const boolbench::Case& c = all_cases()[index];
  std::vector<std::pair<Mesh, Mesh>> inputs;
  for (const auto& [a, b] : c.pairs) inputs.push_back({to_cgal(a), to_cgal(b)});
  double volumes[4] = {0, 0, 0, 0};
  int failed = 0;
  for (auto _ : state) {
    for (const auto& [ma, mb] : inputs) {
      // Corefinement changes its operands, so every iteration works on fresh copies; the copying
      // is timed, the conversion by to_cgal above is not.
      Mesh a = ma, b = mb, out[4];
      const std::array<boost::optional<Mesh*>, 4> want{&out[0], &out[1], &out[2], &out[3]};
      const std::array<bool, 4> ok = PMP::corefine_and_compute_boolean_operations(a, b, want);
      for (int k = 0; k < 4; ++k) {
        failed += !ok[static_cast<size_t>(k)];
        volumes[k] = out[k].number_of_faces() ? CGAL::to_double(PMP::volume(out[k])) : 0.0;
      }
    }
  }
  state.counters["vol_union"] = volumes[0];
  state.counters["vol_inter"] = volumes[1];
  state.counters["vol_diff"] = volumes[2];
  state.counters["vol_diff2"] = volumes[3];
  state.counters["failed"] = failed;
}

int register_all() {
  for (size_t i = 0; i < all_cases().size(); ++i) {
    const std::string& name = all_cases()[i].name;
    benchmark::RegisterBenchmark(("quillan/" + name).c_str(), quillan_case, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("cgal/" + name).c_str(), cgal_case, i)->Unit(benchmark::kMillisecond);
  }
  return 0;
}
// Initialising this constant runs the registration before main starts.
const int registered = register_all();

}  // namespace
