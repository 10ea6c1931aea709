// Project files written with the scene database, renders sent through the
// router, and a reader for the BMP files the ray tracer writes.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillan/route.h"
#include "quillan/scene_db.h"
#include "quillan/scene_message.h"
#include "quillan/setup_records.h"
#include "projection.h"
#include "scenes.h"
#include "temp_folder.h"
#include "view_math.h"

namespace raytest {

namespace fs = std::filesystem;

using quillan::testing::TempFolder;

// A project being written: records go in through the Database API, as the
// import and the program's editors leave them.
class ProjectFile {
 public:
  explicit ProjectFile(const std::string& path) : path_(path) {
    quillan::SceneStatus st;
    std::string error;
    db_ = quillan::scene::Database::open(path, quillan::scene::OpenMode::CreateIfMissing, st, error);
    if (!db_) throw std::runtime_error(error);
  }
  quillan::scene::Database& db() { return *db_; }
  const std::string& path() const { return path_; }
  // Closes the file, as the program does before a render.
  void close() { db_.reset(); }

  template <class Record>
  std::int32_t add(const Record& r) {
    std::int32_t index = 0;
    expect(db_->add_record(r, index));
    return index;
  }
  std::int32_t addTransform(const quillan::TextureTransformRecord& t) {
    std::uint8_t d[quillan::kTransformBytes];
    t.encode(d);
    std::int32_t index = 0;
    expect(db_->add_transform(quillan::record_kind::TextureTransform, d, index));
    return index;
  }
  std::int32_t object(const quillan::SceneInstance& instance, std::int32_t material) {
    quillan::ObjectRecord o;
    o.MaterialIndex = material;
    std::int32_t index = 0;
    expect(db_->add_object(o, instance, index));
    return index;
  }
  // A one-layer plain-colour material; with ambient 1 and no diffuse its
  // pixels show the colour itself under an ambient of 1.
  std::int32_t plainMaterial(double r, double g, double b, double ambient = 1, double diffuse = 0) {
    quillan::PigmentRecord p;
    quillan::setup::InitPigment(p, 1);
    p.GeneratorByte = 1;
    p.Red = r, p.Green = g, p.Blue = b;
    quillan::FinishRecord f;
    quillan::setup::InitFinish(f);
    f.Ambient = ambient;
    f.Diffuse = diffuse;
    f.Flags = diffuse > 0 ? quillan::FinishRecord::kDiffuse : 0;
    return material(p, f);
  }
  std::int32_t material(const quillan::PigmentRecord& p, const quillan::FinishRecord& f) {
    quillan::MaterialLayerRecord layer{add(p), 0, add(f)};
    quillan::LayerListRecord list;
    quillan::setup::InitLayerList(list);
    list.LayerCount = 1;
    list.LayerIndices[0] = add(layer);
    quillan::MaterialHeader h;
    quillan::setup::InitMaterialHeader(h);
    h.Name = "Test|Plain|Colour " + std::to_string(++materials_);
    h.LayerListIndex = add(list);
    return add(h);
  }

 private:
  static void expect(quillan::SceneStatus st) {
    if (st != quillan::SceneStatus::Done) throw std::runtime_error("the test project cannot be written");
  }
  std::string path_;
  std::unique_ptr<quillan::scene::Database> db_;
  int materials_ = 0;
};

// The frame the camera editor writes (Right = Up x Direction), as a record.
inline quillan::CameraRecord cameraLookingAt(quillan::Vec3 position, quillan::Vec3 target, quillan::Vec3 upHint,
                                             double magnification = 1, double focalFactor = 1) {
  const auto vec = [](quillan::Vec3 v) { return quillan::ray::Vec3{v[0], v[1], v[2]}; };
  const auto arr = [](quillan::ray::Vec3 v) { return quillan::Vec3{v.x, v.y, v.z}; };
  const quillan::ray::Camera c = lookAt(vec(position), vec(target), vec(upHint), magnification, focalFactor);
  quillan::CameraRecord r;
  r.Position = arr(c.Position);
  r.Target = arr(c.Target);
  r.Direction = arr(c.Direction);
  r.Up = arr(c.Up);
  r.Right = arr(c.Right);
  r.Magnification = c.Magnification;
  r.FocalFactor = c.FocalFactor;
  return r;
}

inline quillan::RenderSettingsRecord renderSettings(int width, int height, std::int32_t camera) {
  quillan::RenderSettingsRecord r;
  r.CameraIndex = camera;
  r.ImageWidth = static_cast<std::int16_t>(width);
  r.ImageHeight = static_cast<std::int16_t>(height);
  r.AtmosphereIor = 1;
  r.Ambient = 1;
  return r;
}

// ---- The render message through the router --------------------------------------

inline std::int32_t sendRender(const std::string& project, const std::string& temp, std::int32_t phase,
                               std::int32_t hdc = 0, std::int32_t settings = 1) {
  quillan::RenderMessage m;
  m.SettingsIndex = settings;
  m.ProjectPath = project;
  m.TempImagePath = temp;
  m.Hdc = hdc;
  m.Phase = phase;
  std::uint8_t buffer[quillan::RenderMessage::kSize];
  std::string error;
  if (!m.encode(buffer, error)) throw std::runtime_error(error);
  return RouteThis(buffer, nullptr);
}

struct RouterRender {
  std::int32_t start = 0, finish = 0;
  std::vector<std::int32_t> steps;  // the results of the phase-2 calls
  std::string error;                // RouteLastError after the first failure
};

// Phase 1, phase 2 until -2 or -1 (at most limit calls), phase 3.
inline RouterRender renderThroughRouter(const std::string& project, const std::string& temp, std::int32_t hdc = 0,
                                        std::size_t limit = 100000) {
  RouterRender r;
  r.start = sendRender(project, temp, 1, hdc);
  if (r.start == -1) r.error = RouteLastError();
  if (r.start != -1)
    while (r.steps.size() < limit) {
      r.steps.push_back(sendRender(project, temp, 2, hdc));
      if (r.steps.back() == -1 && r.error.empty()) r.error = RouteLastError();
      if (r.steps.back() < 0) break;
    }
  r.finish = sendRender(project, temp, 3, hdc);
  return r;
}

// ---- BMP files ----------------------------------------------------------------------

struct Bmp {
  bool ok = false;
  std::string why;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
  struct Pixel {
    int r, g, b;
  };
  Pixel at(int x, int y) const {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

// Reads an uncompressed 24-bit BMP, checking every header field a viewer
// relies on.
inline Bmp readBmp(const std::string& path) {
  Bmp b;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> f{std::istreambuf_iterator<char>(in), {}};
  const auto u16 = [&](std::size_t o) { return static_cast<std::uint32_t>(f[o] | f[o + 1] << 8); };
  const auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') {
    b.why = "not a BMP file";
    return b;
  }
  const std::int32_t w = static_cast<std::int32_t>(u32(18)), h = static_cast<std::int32_t>(u32(22));
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  if (u32(2) != f.size() || u32(10) != 54 || u32(14) != 40 || u16(26) != 1 || u16(28) != 24 || u32(30) != 0 ||
      w < 1 || h < 1 || f.size() != 54 + stride * static_cast<std::size_t>(h)) {
    b.why = "inconsistent BMP header";
    return b;
  }
  b.width = w;
  b.height = h;
  b.rgb.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = f.data() + 54 + stride * static_cast<std::size_t>(h - 1 - y) + 3 * x;
      std::uint8_t* q = b.rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  b.ok = true;
  return b;
}

}  // namespace raytest

namespace raytest {

// Where the viewport module puts a world point on a width x height screen
// (its own view matrix and projection); (-1, -1) outside the view.
struct PixelPosition {
  int x, y;
};
inline PixelPosition viewportPixel(const quillan::CameraRecord& c, int width, int height, quillan::Point3 p) {
  const quillan::Point3 v = quillan::viewport::transformed(p, quillan::viewport::view_matrix(c));
  const quillan::viewport::Projector screen(static_cast<double>(width) / height, static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height));
  const auto line = screen.project(v, v);
  if (!line) return {-1, -1};
  return {line->X1, line->Y1};
}

}  // namespace raytest
