// Rendering one image: the three-phase driver and a one-call convenience.
//
//   RenderSession session;
//   if (!session.open(std::move(scene))) ... session.error() ...   // phase 1
//   for (int row; (row = session.nextRow()) >= 0;) draw(session.rowPixels(row));  // phase 2
//   session.finish(tempImagePath);                                  // phase 3
//
// open() builds the ray tracing scene and starts one worker per core on the
// image rows; nextRow() waits for the next row in order, top row first, and
// returns -2 once every row has been handed over; finish() stops the work,
// writes the rows finished so far as a 24-bit BMP and frees everything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quillan/ray/model.h"

namespace quillan::ray {

namespace detail {
class RayLog;
}

inline constexpr int kRowsComplete = -2;
inline constexpr int kRenderFailed = -1;

struct RenderOptions {
  unsigned threads = 0;  // 0: one per core
  detail::RayLog* rayLog = nullptr;  // for benchmarks: records every ray the render traces
};

struct RenderStats {
  std::uint64_t primaryRays = 0;    // camera rays, anti-aliasing samples included
  std::uint64_t shadowRays = 0;
  std::uint64_t secondaryRays = 0;  // reflected and transmitted
  double sceneSeconds = 0;          // building the ray tracing scene in open()
  double traceSeconds = 0;          // the workers' start to the last row (0 until then)
  std::uint64_t sharedMeshes = 0;   // meshes drawn as placed copies of another
  std::uint64_t total() const { return primaryRays + shadowRays + secondaryRays; }
};

class RenderSession {
 public:
  RenderSession();
  ~RenderSession();
  RenderSession(const RenderSession&) = delete;
  RenderSession& operator=(const RenderSession&) = delete;

  // Phase 1. A session already running is stopped first. False on any
  // failure, with error() saying why.
  bool open(Scene scene, const RenderOptions& options = {});

  // Phase 2. Blocks until the next row is finished and returns its index
  // (0 = top); kRowsComplete after the last row; kRenderFailed when the session
  // is not running, was stopped, or its work failed.
  int nextRow();

  // BGR pixels of a row nextRow() has returned, until finish().
  const std::uint8_t* rowPixels(int row) const;

  // Phase 3. Stops the workers and writes the rows finished so far (the rest
  // black) to path, aside and then in place. When the write fails the file
  // at path is as it was and the image is kept (the scene is freed): finish
  // may be called again. When no render ran (nothing opened, or open
  // failed) no image exists: an old file at path is removed, so that nobody
  // takes it for this render, and the result is false.
  bool finish(const std::filesystem::path& path);

  // Stops the workers; rows not finished stay black.
  void cancel();

  int width() const;
  int height() const;
  const std::string& error() const;
  RenderStats stats() const;

 private:
  struct Job;
  std::unique_ptr<Job> job_;
  std::string error_;
  RenderStats stats_;
  bool finished_ = false;
};

struct RenderedImage {
  bool ok = false;
  std::string error;
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;  // rows top first, 3 bytes a pixel
  RenderStats stats;
  double seconds = 0;

  struct Pixel {
    int r, g, b;
  };
  Pixel at(int x, int y) const {
    const std::uint8_t* p = bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[2], p[1], p[0]};
  }
};

// Renders the whole image at once.
RenderedImage renderImage(Scene scene, const RenderOptions& options = {});

}  // namespace quillan::ray
