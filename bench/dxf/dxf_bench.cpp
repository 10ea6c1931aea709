// The DXF reader and writer on a drawing of 100 000 entities: lines, and
// every 20th a polyface sphere of 8 x 6 faces as the editor draws one (90
// VERTEX entities each, 450 000 in all), each against its floor in the same
// run:
//   - reading: the same file's lines split, each group code and each number
//     parsed with std::from_chars (read_over_bound_ratio);
//   - writing: the same pairs, the numbers formatted with std::to_chars and
//     written to a file in the same folder (write_over_bound_ratio).
// Both sides of a ratio take turns within each iteration (the order swapped
// every time) and are timed on the wall clock; MB are 10^6 bytes.
// WriteFile writes through the safe path (written aside, synced, renamed).
// The file stays behind for bench/dxf/ezdxf_read.py:
// $QUILLAN_DXF_BENCH_FILE, else /tmp/quillan-dxf-bench.dxf.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quillan/convert.h"
#include "quillan/dxf.h"
#include "quillan/primitives.h"

namespace {

constexpr int kEntities = 100000;
constexpr int kSphereEvery = 20;
constexpr size_t kChunk = 1 << 20;

using Clock = std::chrono::steady_clock;

std::string bench_file() {
  const char* p = std::getenv("QUILLAN_DXF_BENCH_FILE");
  return p && *p ? p : "/tmp/quillan-dxf-bench.dxf";
}

data_area* drawing() {
  data_area* area = tg_create_data_area();
  for (int i = 0; i < kEntities; ++i) {
    entity* e = tg_create_entity();
    const double x = (i % 316) * 1.25, y = (i / 316) * 1.25;
    if (i % kSphereEvery == 0) {
      const pnt_3d centre{x, y, 0.5};
      solid* ball = tg_sphere_pnts(&centre, 0.5, 8, 6);
      e->entity_type = TG_POLYLINE;
      e->geometry = tg_convert_solid_to_polyline(area, ball);
      tg_purge_solid(ball);
    } else {
      line_ent* l = tg_create_line_ent();
      tg_set_line_ent(x, y, 0, x + 1.0 / 3, y + 0.7, i * 1e-3, l);
      e->entity_type = TG_LINE;
      e->geometry = l;
    }
    tg_update_entity_list(area, TG_ADD, e);
  }
  return area;
}

data_area* shared_drawing() {
  static data_area* area = drawing();
  return area;
}

// The benchmark file, written once per run.
const std::string& shared_file() {
  static const std::string path = [] {
    const std::string p = bench_file();
    if (!quillan::dxf::write_file(*shared_drawing(), {}, p.c_str())) return std::string();
    return p;
  }();
  return path;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- The floors ------------------------------------------------------------

enum class Value : uint8_t { Text, Real, Integer };

// What a group code's value is, by the ranges of DXF.
constexpr Value kind_by_range(int code) {
  if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
      (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
    return Value::Real;
  if ((code >= 60 && code <= 99) || (code >= 160 && code <= 179) || (code >= 270 && code <= 289) ||
      (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 420 && code <= 459) ||
      (code >= 1060 && code <= 1071))
    return Value::Integer;
  return Value::Text;
}

// The same, looked up: the floor spends nothing it need not.
constexpr auto kKinds = [] {
  std::array<Value, 1072> k{};
  for (int c = 0; c < 1072; ++c) k[static_cast<size_t>(c)] = kind_by_range(c);
  return k;
}();

Value kind_of(int code) { return code >= 0 && code < 1072 ? kKinds[static_cast<size_t>(code)] : Value::Text; }

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && *p == ' ') ++p;
  return p;
}

// Calls line(begin, end) for every line of the file, read in large blocks.
template <class Line>
bool for_each_line(const std::string& path, Line&& line) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  char* b = buffer.get();
  size_t begin = 0, end = 0;
  for (;;) {
    const size_t got = std::fread(b + end, 1, kChunk - end, f);
    end += got;
    for (;;) {
      const char* s = b + begin;
      const auto* nl = static_cast<const char*>(std::memchr(s, '\n', end - begin));
      if (nl == nullptr) break;
      line(s, nl);
      begin = static_cast<size_t>(nl - b) + 1;
    }
    if (got == 0) break;
    std::memmove(b, b + begin, end - begin);
    end -= begin;
    begin = 0;
  }
  if (end > begin) line(b + begin, b + end);
  std::fclose(f);
  return true;
}

// The floor of reading: every line split off, codes and numbers parsed.
// Returns what the numbers sum to, so that none is left unparsed.
double read_floor(const std::string& path, uint64_t& pairs) {
  double sum = 0;
  bool code_line = true;
  int code = 0;
  pairs = 0;
  for_each_line(path, [&](const char* s, const char* e) {
    if (code_line) {
      std::from_chars(skip_blanks(s, e), e, code);
    } else {
      ++pairs;
      switch (kind_of(code)) {
        case Value::Real: {
          double v = 0;
          std::from_chars(skip_blanks(s, e), e, v);
          sum += v;
          break;
        }
        case Value::Integer: {
          int64_t v = 0;
          std::from_chars(skip_blanks(s, e), e, v);
          sum += static_cast<double>(v);
          break;
        }
        case Value::Text: break;
      }
    }
    code_line = !code_line;
  });
  return sum;
}

// The file's pairs as numbers and texts, for the floor of writing.
struct Pair {
  int16_t code;
  Value kind;
  uint32_t text_at, text_size;
  double real;
  int64_t integer;
};

struct Pairs {
  std::vector<Pair> pairs;
  std::string texts;
};

const Pairs& shared_pairs() {
  static const Pairs all = [] {
    Pairs p;
    bool code_line = true;
    int code = 0;
    for_each_line(shared_file(), [&](const char* s, const char* e) {
      if (code_line) {
        std::from_chars(skip_blanks(s, e), e, code);
      } else {
        Pair x{static_cast<int16_t>(code), kind_of(code), 0, 0, 0, 0};
        if (x.kind == Value::Real) std::from_chars(skip_blanks(s, e), e, x.real);
        if (x.kind == Value::Integer) std::from_chars(skip_blanks(s, e), e, x.integer);
        if (x.kind == Value::Text) {
          x.text_at = static_cast<uint32_t>(p.texts.size());
          x.text_size = static_cast<uint32_t>(e - s);
          p.texts.append(s, e);
        }
        p.pairs.push_back(x);
      }
      code_line = !code_line;
    });
    return p;
  }();
  return all;
}

// The floor of writing: each pair's code and value formatted with
// std::to_chars (texts copied) into a buffer that goes out in large blocks.
// Returns the bytes written.
size_t write_floor(const Pairs& all, std::FILE* out) {
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  char* const b = buffer.get();
  size_t used = 0, total = 0;
  for (const Pair& x : all.pairs) {
    if (kChunk - used < 64 + x.text_size) {
      std::fwrite(b, 1, used, out);
      total += used;
      used = 0;
    }
    char* p = b + used;
    if (x.code < 100) *p++ = ' ';
    if (x.code < 10) *p++ = ' ';
    p = std::to_chars(p, p + 8, x.code).ptr;
    *p++ = '\n';
    switch (x.kind) {
      case Value::Real: p = std::to_chars(p, p + 32, x.real).ptr; break;
      case Value::Integer: p = std::to_chars(p, p + 24, x.integer).ptr; break;
      case Value::Text:
        std::memcpy(p, all.texts.data() + x.text_at, x.text_size);
        p += x.text_size;
        break;
    }
    *p++ = '\n';
    used = static_cast<size_t>(p - b);
  }
  std::fwrite(b, 1, used, out);
  return total + used;
}

// ---- The benchmarks ----------------------------------------------------------

void megabytes(benchmark::State& state, const char* name, double bytes, double secs) {
  state.counters[name] = benchmark::Counter(secs > 0 ? bytes / secs / 1e6 : 0.0);
}

// Between two loads, the heap's deferred work of releasing a drawing (the
// merging of its freed records, which glibc leaves to the next large
// allocation) is done, and the heap keeps its pages, as a program's heap
// that has held a drawing does: each load then starts from the same heap,
// and neither the last release nor fresh pages are counted as reading.
// With fresh_pages, each load starts from a heap that has given its pages
// back (malloc_trim), as in a program's first load: it pays for the pages.
void settle_heap(bool fresh_pages) {
  if (fresh_pages) {
    malloc_trim(0);
    return;
  }
  static const bool kept = mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0;
  (void)kept;
  std::free(std::malloc(1 << 16));
}

void ReadDrawing(benchmark::State& state, bool fresh_pages) {
  const std::string& path = shared_file();
  if (path.empty()) {
    state.SkipWithError("the benchmark file cannot be written");
    return;
  }
  const double size = static_cast<double>(std::filesystem::file_size(path));
  double reader = 0, floor = 0, checksum = 0;
  uint64_t pairs = 0;
  bool swap = false;
  for (auto _ : state) {
    settle_heap(fresh_pages);
    data_area* area = tg_create_data_area();
    double load = 0, bound = 0;
    auto read = [&] {
      const Clock::time_point t = Clock::now();
      const quillan::dxf::Result r = quillan::dxf::load_file(path.c_str(), *area);
      load = seconds(Clock::now() - t);
      if (!r || ll_get_list_count(area->entities) != kEntities) state.SkipWithError("read failed");
    };
    auto bound_read = [&] {
      const Clock::time_point t = Clock::now();
      checksum += read_floor(path, pairs);
      bound = seconds(Clock::now() - t);
    };
    if (swap) {
      bound_read();
      read();
    } else {
      read();
      bound_read();
    }
    swap = !swap;
    tg_purge_data_area(area);
    reader += load;
    floor += bound;
    state.SetIterationTime(load);
  }
  benchmark::DoNotOptimize(checksum);
  const double n = static_cast<double>(state.iterations());
  megabytes(state, "read_MB_per_s", size * n, reader);
  megabytes(state, "bound_MB_per_s", size * n, floor);
  state.counters["read_over_bound_ratio"] = benchmark::Counter(floor > 0 ? reader / floor : 0.0);
  state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs));
}

void WriteDrawing(benchmark::State& state) {
  data_area* area = shared_drawing();
  const Pairs& all = shared_pairs();
  const std::string path = bench_file() + ".written";
  const std::string floor_path = bench_file() + ".floor";
  double writer = 0, floor = 0, written = 0, floor_written = 0;
  bool swap = false;
  for (auto _ : state) {
    double write = 0, bound = 0;
    auto run_writer = [&] {
      const Clock::time_point t = Clock::now();
      std::FILE* out = std::fopen(path.c_str(), "wb");
      const quillan::dxf::Result r = out ? quillan::dxf::write(*area, {}, out) : quillan::dxf::Result{};
      if (out == nullptr || std::fclose(out) != 0 || !r) state.SkipWithError("write failed");
      write = seconds(Clock::now() - t);
    };
    auto run_floor = [&] {
      const Clock::time_point t = Clock::now();
      std::FILE* out = std::fopen(floor_path.c_str(), "wb");
      if (out == nullptr) {
        state.SkipWithError("write failed");
        return;
      }
      floor_written += static_cast<double>(write_floor(all, out));
      if (std::fclose(out) != 0) state.SkipWithError("write failed");
      bound = seconds(Clock::now() - t);
    };
    if (swap) {
      run_floor();
      run_writer();
    } else {
      run_writer();
      run_floor();
    }
    swap = !swap;
    written += static_cast<double>(std::filesystem::file_size(path));
    writer += write;
    floor += bound;
    state.SetIterationTime(write);
  }
  std::filesystem::remove(path);
  std::filesystem::remove(floor_path);
  megabytes(state, "write_MB_per_s", written, writer);
  megabytes(state, "bound_MB_per_s", floor_written, floor);
  state.counters["write_over_bound_ratio"] = benchmark::Counter(floor > 0 ? writer / floor : 0.0);
  state.counters["bound_bytes_over_written"] =
      benchmark::Counter(written > 0 ? floor_written / written : 0.0);
}

// The writer's whole path for the user: aside, synced, renamed into place.
void WriteFile(benchmark::State& state) {
  data_area* area = shared_drawing();
  const std::string path = bench_file();
  double total = 0, written = 0;
  for (auto _ : state) {
    const Clock::time_point t = Clock::now();
    if (!quillan::dxf::write_file(*area, {}, path.c_str())) state.SkipWithError("write failed");
    const double s = seconds(Clock::now() - t);
    total += s;
    written += static_cast<double>(std::filesystem::file_size(path));
    state.SetIterationTime(s);
  }
  megabytes(state, "write_MB_per_s", written, total);
}

}  // namespace

BENCHMARK_CAPTURE(ReadDrawing, settled_heap, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(ReadDrawing, fresh_pages, true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WriteDrawing)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WriteFile)->Unit(benchmark::kMillisecond)->UseManualTime();
