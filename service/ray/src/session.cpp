// The render session: workers on the rows, anti-aliasing, rows in order, the BMP at the end.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "quillan/ray/bmp.h"
#include "quillan/ray/render.h"
#include "ray_log.h"
#include "scene.h"
#include "tracer.h"

namespace quillan::ray {

using detail::Colour;
using detail::CompiledScene;
using detail::TraceContext;
using detail::Tracer;
using detail::V3;

namespace {

// traceRow reads the stop flag once per chunk and keeps a chunk's directions on the stack, so a
// larger value makes a halt slower and each worker's stack use higher.
constexpr int kChunk = 512;     // pixels traced between checks for a stop
constexpr int kSubsamples = 4;  // per axis, where anti-aliasing refines a pixel
constexpr int kFirstSamples = 4;
// Cells of the 4 x 4 grid in sampling order: one per quarter first (no two in
// a row or column), then the rest.
constexpr int kStrata[16] = {1, 7, 8, 14, 0, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 15};

// Progress of a row's first pass. A row leaves none once, for the worker that wins the exchange in
// ensurePass, and ends as done or abandoned; an abandoned row is not tried again.
enum PassState : int { kPassNone = 0, kPassRunning = 1, kPassDone = 2, kPassAbandoned = 3 };

// NaN fails the first test and comes out as 0, so it cannot reach the integer conversion in store.
inline float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// Compares colours as they will be shown: channels of 3.0 and 5.0 both clamp to 1 and count as
// equal, so overbright areas are not refined for differences nobody can see.
inline bool differs(Colour a, Colour b, float threshold) {
  return std::fabs(clamp01(a.x) - clamp01(b.x)) > threshold ||
         std::fabs(clamp01(a.y) - clamp01(b.y)) > threshold ||
         std::fabs(clamp01(a.z) - clamp01(b.z)) > threshold;
}

}  // namespace

// State of one render. The workers hold a raw pointer to it, so halt must join them before it is
// destroyed; destroying a std::thread that is still joinable ends the program.
struct RenderSession::Job {
  std::unique_ptr<CompiledScene> scene;
  // Built on *scene and declared after it, so that it is destroyed first.
  std::unique_ptr<Tracer> tracer;
  int width = 0, height = 0;
  bool antiAlias = false;
  std::vector<std::uint8_t> image;
  // Anti-aliasing compares each pixel's centre sample with its neighbours', so
  // a row needs the rows above and below it traced once first.
  std::vector<Colour> firstPass;
  // An array and not a vector, since atomics can be neither copied nor moved. Allocated only when
  // anti-aliasing is on.
  std::unique_ptr<std::atomic<int>[]> passState;

  // Runs past height, by at most one per worker; work takes such a value as the end of the rows.
  std::atomic<int> nextClaim{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;  // guards rowDone, failed, failure
  std::condition_variable rowReady;
  std::vector<char> rowDone;
  bool failed = false;
  std::string failure;
  // Rows handed out so far, which is also the index of the next one. Workers never touch it: it
  // belongs to the thread that calls the session.
  int delivered = 0;

  std::atomic<std::uint64_t> primary{0}, shadow{0}, secondary{0};
  double sceneSeconds = 0;
  std::chrono::steady_clock::time_point started;
  int stored = 0;           // rows finished, guarded by mutex
  double traceSeconds = 0;  // set with the last row
  std::uint64_t sharedMeshes = 0;
  detail::RayLog* log = nullptr;
  std::vector<std::thread> workers;

  void work();
  bool traceRow(int y, Colour* out, TraceContext& ctx) const;
  bool ensurePass(int y, TraceContext& ctx);
  // Buffers a worker keeps from row to row, so that refining a row need not allocate.
  struct RefineScratch {
    std::vector<int> pixels, again;
    std::vector<V3> directions;
    std::vector<Colour> samples;
  };
  bool refineRow(int y, Colour* out, TraceContext& ctx, RefineScratch& scratch) const;
  void store(int y, const Colour* row);
  void fail(const char* what);
  void halt();
  void flushCounts(TraceContext& ctx);
  int finishedRows() const;
};

// Traces one ray through the centre of each pixel. Returns false when stopped, with the rest of
// out left unwritten.
bool RenderSession::Job::traceRow(int y, Colour* out, TraceContext& ctx) const {
  // The first pass of row y logs under 2y and its refinement under 2y + 1, so row 3 uses 6 and 7
  // whichever workers trace it.
  if (log) ctx.log = log->begin(2 * y);
  V3 dirs[kChunk];
  const auto& cam = scene->camera;
  for (int x0 = 0; x0 < width; x0 += kChunk) {
    if (stop.load(std::memory_order_relaxed)) return false;
    const int n = std::min(kChunk, width - x0);
    for (int i = 0; i < n; ++i)
      dirs[i] = cam.rayDirection(static_cast<float>(x0 + i) + 0.5f, static_cast<float>(y) + 0.5f);
    tracer->traceCamera(dirs, n, out + x0, ctx);
  }
  return true;
}

// Sees to it that row y of firstPass is traced, by this worker or another. The winner of the
// exchange traces it while the others sleep. A worker waits for no other row while its own is
// marked running, so waits cannot form a circle. False means the row was abandoned, and the caller
// must give up the row that needed it.
bool RenderSession::Job::ensurePass(int y, TraceContext& ctx) {
  std::atomic<int>& state = passState[y];
  int expected = kPassNone;
  if (state.compare_exchange_strong(expected, kPassRunning)) {
    // Whatever happens, waiters on this row must wake up.
    struct Publish {
      std::atomic<int>& s;
      // Stays abandoned if traceRow is stopped or throws; the destructor publishes it either way.
      int value = kPassAbandoned;
      ~Publish() {
        // Stored after the row's colours are written, so a worker that loads the done state sees
        // those colours too.
        s.store(value);
        s.notify_all();
      }
    } publish{state};
    if (traceRow(y, firstPass.data() + static_cast<std::size_t>(y) * width, ctx))
      publish.value = kPassDone;
    return publish.value == kPassDone;
  }
  int s;
  while ((s = state.load()) == kPassRunning) state.wait(kPassRunning);
  return s == kPassDone;
}

// Needs the first pass of rows y - 1, y and y + 1, as far as they exist, to be done. Neighbours
// are compared by their centre samples and not by refined colours, so the result does not depend
// on which row or worker comes first.
bool RenderSession::Job::refineRow(int y, Colour* out, TraceContext& ctx, RefineScratch& scratch) const {
  if (log) ctx.log = log->begin(2 * y + 1);
  const float threshold = scene->antiAlias;
  const auto& cam = scene->camera;
  const Colour* cur = firstPass.data() + static_cast<std::size_t>(y) * width;
  const Colour* up = y > 0 ? cur - width : nullptr;
  const Colour* down = y + 1 < height ? cur + width : nullptr;
  constexpr int kCount = kSubsamples * kSubsamples;
  constexpr int kRest = kCount - kFirstSamples;
  // Stratified samples, jittered by a hash so that renders repeat exactly.
  const auto aim = [&](int x, int k) {
    // For k = 1 the cell is 7, so sx = 3 and sy = 1: the sample falls in the last quarter of the
    // pixel's width and the second quarter of its height.
    const int sx = kStrata[k] % kSubsamples, sy = kStrata[k] / kSubsamples;
    const float jx = detail::hashUnit(static_cast<unsigned>(x), static_cast<unsigned>(y), 2u * k);
    const float jy = detail::hashUnit(static_cast<unsigned>(x), static_cast<unsigned>(y), 2u * k + 1);
    return cam.rayDirection(static_cast<float>(x) + (static_cast<float>(sx) + jx) / kSubsamples,
                            static_cast<float>(y) + (static_cast<float>(sy) + jy) / kSubsamples);
  };
  // Pixels that differ from a neighbour get one sample in each quarter; those
  // whose quarters disagree get the whole grid. Each stage goes to the tracer
  // for the whole row at once, so that its packets stay full.
  std::vector<int>& edges = scratch.pixels;
  edges.clear();
  for (int x = 0; x < width; ++x) {
    const Colour c = cur[x];
    out[x] = c;
    if ((x > 0 && differs(c, cur[x - 1], threshold)) || (x + 1 < width && differs(c, cur[x + 1], threshold)) ||
        (up && differs(c, up[x], threshold)) || (down && differs(c, down[x], threshold)))
      edges.push_back(x);
  }
  if (edges.empty()) return true;
  if (stop.load(std::memory_order_relaxed)) return false;
  std::vector<V3>& dirs = scratch.directions;
  std::vector<Colour>& samples = scratch.samples;
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (int k = 0; k < kFirstSamples; ++k) dirs[i * kFirstSamples + k] = aim(edges[i], k);
  tracer->traceCamera(dirs.data(), static_cast<int>(edges.size()) * kFirstSamples, samples.data(), ctx);
  std::vector<int>& again = scratch.again;
  again.clear();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const int x = edges[i];
    Colour first{0, 0, 0};
    bool agree = true;
    for (int k = 0; k < kFirstSamples; ++k) {
      const Colour& s = samples[i * kFirstSamples + k];
      first += s;
      agree = agree && !differs(s, cur[x], threshold);
    }
    // The quarters are compared with the centre sample, not with each other. When they agree the
    // centre counts as a fifth sample, hence the division by 5.
    if (agree) {
      out[x] = (first + cur[x]) * (1.0f / (kFirstSamples + 1));
    } else {
      out[x] = first;  // summed on in the second stage
      again.push_back(x);
    }
  }
  if (again.empty()) return true;
  if (stop.load(std::memory_order_relaxed)) return false;
  for (std::size_t i = 0; i < again.size(); ++i)
    for (int k = 0; k < kRest; ++k) dirs[i * kRest + k] = aim(again[i], kFirstSamples + k);
  // Overwrites the first stage's samples, whose sums are already kept in out. At 12 rays a pixel
  // it still fits the 16 per pixel that work allots.
  tracer->traceCamera(dirs.data(), static_cast<int>(again.size()) * kRest, samples.data(), ctx);
  for (std::size_t i = 0; i < again.size(); ++i) {
    Colour sum = out[again[i]];
    for (int k = 0; k < kRest; ++k) sum += samples[i * kRest + k];
    // Four first samples and twelve more make 16, one per cell; the centre sample belongs to no
    // cell and is left out.
    out[again[i]] = sum * (1.0f / kCount);
  }
  return true;
}

// Converts a row to bytes in blue, green, red order. It takes no lock, since each row has one
// worker; work publishes the bytes afterwards by setting rowDone under the mutex.
void RenderSession::Job::store(int y, const Colour* row) {
  const float noise = scene->noise;
  std::uint8_t* dst = image.data() + static_cast<std::size_t>(y) * width * 3;
  for (int x = 0; x < width; ++x) {
    const float rgb[3] = {row[x].x, row[x].y, row[x].z};
    for (int ch = 0; ch < 3; ++ch) {
      float v = clamp01(rgb[ch]) * 255.0f;
      // Dither: Noise 1 spreads a value over eight levels.
      if (noise > 0)
        v += (detail::hashUnit(static_cast<unsigned>(x), static_cast<unsigned>(y), 7u + ch) - 0.5f) *
             noise * 8.0f;
      // Rounds to the nearest level: 0.5 becomes 127.5 and then 128. The clamp that follows
      // catches values the dither pushed below 0 or above 255.
      const int q = static_cast<int>(std::floor(v + 0.5f));
      dst[3 * x + (2 - ch)] = static_cast<std::uint8_t>(std::clamp(q, 0, 255));
    }
  }
}

// Zeroes the context's counts after adding them, so that the next row does not add them again.
void RenderSession::Job::flushCounts(TraceContext& ctx) {
  primary += ctx.counts.primary;
  shadow += ctx.counts.shadow;
  secondary += ctx.counts.secondary;
  ctx.counts = {};
}

// Keeps the first message when several workers fail. The flags change under the mutex, so nextRow
// cannot test them, miss the wake-up and sleep on.
void RenderSession::Job::fail(const char* what) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failed) failure = what;
    failed = true;
    stop = true;
  }
  rowReady.notify_all();
}

// Body of each worker: claim a row, trace it, store it, announce it. Exceptions end here as a
// failed render, because one leaving a thread's function would end the program.
void RenderSession::Job::work() {
  try {
    // Built on the worker's own thread, because its constructor sets that thread's floating-point
    // mode.
    TraceContext ctx(*scene);
    std::vector<Colour> row(static_cast<std::size_t>(width));
    RefineScratch scratch;
    if (antiAlias) {
      // The worst case, every pixel taking the full grid. refineRow indexes these buffers without
      // growing them.
      const std::size_t most = static_cast<std::size_t>(width) * kSubsamples * kSubsamples;
      scratch.directions.resize(most);
      scratch.samples.resize(most);
      scratch.pixels.reserve(static_cast<std::size_t>(width));
      scratch.again.reserve(static_cast<std::size_t>(width));
    }
    while (!stop.load(std::memory_order_relaxed)) {
      const int y = nextClaim.fetch_add(1);
      if (y >= height) break;
      bool done;
      if (antiAlias) {
        // The order matters: refineRow runs only after all the rows it reads are done, and the
        // first one abandoned ends the chain.
        done = (y == 0 || ensurePass(y - 1, ctx)) && ensurePass(y, ctx) &&
               (y + 1 == height || ensurePass(y + 1, ctx)) && refineRow(y, row.data(), ctx, scratch);
      } else {
        done = traceRow(y, row.data(), ctx);
      }
      // Comes before the test of done, so rays of a stopped row are counted as well.
      flushCounts(ctx);
      if (!done) break;
      store(y, row.data());
      {
        std::lock_guard<std::mutex> lock(mutex);
        rowDone[y] = 1;
        if (++stored == height)
          traceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      }
      rowReady.notify_all();
    }
  } catch (const std::bad_alloc&) {
    fail("out of memory while rendering");
  } catch (const std::exception& e) {
    fail((std::string("an internal error stopped the render: ") + e.what()).c_str());
  }
}

// Stops the workers and waits for them; rows in progress are dropped. Calling it again is
// harmless, since the list is then empty. It must not run on a worker, which would be joining
// itself.
void RenderSession::Job::halt() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  rowReady.notify_all();
  for (auto& t : workers)
    if (t.joinable()) t.join();
  workers.clear();
}

// Counts from the top to the first gap: with rows 0, 1, 2 and 4 done it gives 3. Reads rowDone
// without the mutex, so the workers must have been joined.
int RenderSession::Job::finishedRows() const {
  int rows = 0;
  while (rows < height && rowDone[rows]) ++rows;
  return rows;
}

RenderSession::RenderSession() = default;

RenderSession::~RenderSession() {
  if (job_) job_->halt();
}

// Ends any earlier render, compiles the scene and starts the workers. On failure no job is left
// and nextRow returns kRenderFailed.
bool RenderSession::open(Scene scene, const RenderOptions& options) {
  if (job_) {
    job_->halt();
    job_.reset();
  }
  error_.clear();
  finished_ = false;
  stats_ = {};
  try {
    const auto start = std::chrono::steady_clock::now();
    auto compiled = CompiledScene::build(std::move(scene), error_);
    scene = Scene{};  // the meshes now live in the ray tracing scene
    if (!compiled) return false;
    auto job = std::make_unique<Job>();
    job->sceneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    job->width = compiled->camera.width;
    job->height = compiled->camera.height;
    job->antiAlias = compiled->antiAlias > 0;
    job->log = options.rayLog;
    job->sharedMeshes = compiled->instances;
    // Refers to the compiled scene itself, which stays where it is when the pointer to it moves on
    // the next line.
    job->tracer = std::make_unique<Tracer>(*compiled);
    job->scene = std::move(compiled);
    const std::size_t pixels = static_cast<std::size_t>(job->width) * job->height;
    job->image.assign(pixels * 3, 0);
    job->rowDone.assign(static_cast<std::size_t>(job->height), 0);
    if (job->antiAlias) {
      job->firstPass.resize(pixels);
      job->passState = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(job->height));
      for (int y = 0; y < job->height; ++y) job->passState[y].store(kPassNone);
    }
    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    // hardware_concurrency may return 0, which becomes 1 here. Threads beyond the number of rows
    // would find nothing to claim.
    threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(job->height));
    job_ = std::move(job);
    job_->started = std::chrono::steady_clock::now();
    // If a later thread cannot be started, the ones already running are halted below before the
    // job goes.
    for (unsigned i = 0; i < threads; ++i) job_->workers.emplace_back([j = job_.get()] { j->work(); });
  } catch (const std::bad_alloc&) {
    error_ = "out of memory for an image of this size";
  } catch (const std::exception& e) {
    error_ = std::string("the render could not start: ") + e.what();
  }
  if (!error_.empty()) {
    if (job_) job_->halt();
    job_.reset();
    return false;
  }
  return true;
}

// Blocks until the next row from the top is finished, even if lower ones are ready sooner. Returns
// its index, kRowsComplete after the last, or kRenderFailed. Meant for one calling thread, as
// delivered is read before the lock is taken.
int RenderSession::nextRow() {
  if (!job_) {
    if (error_.empty()) error_ = "no render is running";
    return kRenderFailed;
  }
  Job& j = *job_;
  if (j.delivered >= j.height) return kRowsComplete;
  std::unique_lock<std::mutex> lock(j.mutex);
  j.rowReady.wait(lock, [&] { return j.rowDone[j.delivered] || j.failed || j.stop; });
  // A stopped render hands out nothing more, whatever its workers finished.
  if (j.failed || j.stop) {
    error_ = j.failed ? j.failure : "the render was stopped";
    return kRenderFailed;
  }
  return j.delivered++;
}

// Gives only rows that nextRow has handed out, since workers may still be writing the others. The
// pointer dies with the job, at a successful finish or the next open.
const std::uint8_t* RenderSession::rowPixels(int row) const {
  if (!job_ || row < 0 || row >= job_->delivered) return nullptr;
  return job_->image.data() + static_cast<std::size_t>(row) * job_->width * 3;
}

// Keeps the job, so finish can still write the rows completed so far.
void RenderSession::cancel() {
  if (job_) job_->halt();
}

// Stops the render if it is still running and writes the rows finished from the top. After a
// failed write the job remains and the call can be repeated.
bool RenderSession::finish(const std::filesystem::path& path) {
  if (!job_) {
    // The file was already written by an earlier call and must not be removed below.
    if (finished_) return false;
    // No render ran: a file left from an earlier one must not pass for this one.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (error_.empty()) error_ = "no render was started";
    return false;
  }
  job_->halt();
  // Copied while the job exists; stats() answers from this copy once it is gone.
  stats_ = stats();
  // The scene goes; the image stays until it is written, so that a failed
  // write (a full disk) can be tried again.
  job_->tracer.reset();
  job_->scene.reset();
  if (!writeBmp24(path, job_->width, job_->height, job_->image.data(), job_->finishedRows(), error_)) return false;
  error_.clear();
  job_.reset();
  finished_ = true;
  return true;
}

int RenderSession::width() const { return job_ ? job_->width : 0; }
int RenderSession::height() const { return job_ ? job_->height : 0; }
const std::string& RenderSession::error() const { return error_; }

RenderStats RenderSession::stats() const {
  if (!job_) return stats_;
  // Guards traceSeconds, which the worker storing the last row sets and which is 0 until then.
  std::lock_guard<std::mutex> lock(job_->mutex);
  return {job_->primary.load(), job_->shadow.load(), job_->secondary.load(), job_->sceneSeconds,
          job_->traceSeconds, job_->sharedMeshes};
}

RenderedImage renderImage(Scene scene, const RenderOptions& options) {
  RenderedImage out;
  const auto start = std::chrono::steady_clock::now();
  RenderSession session;
  if (!session.open(std::move(scene), options)) {
    out.error = session.error();
    return out;
  }
  out.width = session.width();
  out.height = session.height();
  out.bgr.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  int row;
  // Relies on both end codes being negative, as row indices start at 0.
  while ((row = session.nextRow()) >= 0)
    std::copy_n(session.rowPixels(row), static_cast<std::size_t>(out.width) * 3,
                out.bgr.begin() + static_cast<std::ptrdiff_t>(row) * out.width * 3);
  out.ok = row == kRowsComplete;
  if (!out.ok) out.error = session.error();
  out.stats = session.stats();
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace quillan::ray
