// A project file of the tests' own, made with the scene database and opened
// through the router as the program opens it; a viewer host that records
// what the dialogs do to the viewer windows; recorded message boxes.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "camera_views.h"
#include "rendering_options.h"
#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "state.h"
#include "temp_folder.h"

namespace quillan::testing {

inline CameraRecord camera(const std::string& name, double x) {
  CameraRecord c;
  c.Name = name;
  c.Position = {x, -10, 5};
  c.Magnification = 1;
  c.FocalFactor = 1;
  return c;
}

struct NamedLight {
  std::string name;
  std::int32_t kind = LightRecord::kPoint;
};

// The settings a project holds before a test edits them; every field that
// the dialog leaves alone has a value of its own.
inline RenderSettingsRecord sampleSettings() {
  RenderSettingsRecord r;
  r.CameraIndex = 4;
  r.Spare4 = 11;
  r.Spare8 = 12;
  r.Spare12 = {1.5, 2.5};
  r.SceneMin = {-1, -2, -3};
  r.SceneMax = {4, 5, 6};
  r.Word76 = 76;
  r.ImageWidth = 700;
  r.ImageHeight = 500;
  r.Words88 = {1, 2, 3, 4, 5, 6};
  r.SizePreset = 1;
  r.SizePresetSquare = 1;
  r.Noise = 0.125;
  r.Spare120 = 120;
  r.Spare128 = 128;
  r.AntiAlias = 0.25;
  r.AtmosphereIor = 1.5;
  r.FogDistance = 0.5;
  r.FogColour = {0.5, 0, 1};
  r.Background = {0.2, 0.4, 0.6};
  r.Ambient = 0.2;
  return r;
}

class ProjectFile {
 public:
  explicit ProjectFile(const std::vector<std::string>& cameras, const std::vector<NamedLight>& lights = {},
                       const RenderSettingsRecord* settings = nullptr)
      : path_(dir_.file("TEST.QN")) {
    SceneStatus status;
    std::string error;
    std::unique_ptr<scene::Database> db = scene::Database::open(path_, scene::OpenMode::CreateIfMissing, status, error);
    EXPECT_TRUE(db) << error;
    if (!db) return;
    std::int32_t index = 0;
    if (settings) {
      EXPECT_EQ(db->add_record(*settings, index), SceneStatus::Done);
    }
    for (std::size_t i = 0; i < cameras.size(); ++i) {
      EXPECT_EQ(db->add_record(camera(cameras[i], static_cast<double>(i)), index), SceneStatus::Done);
    }
    for (const NamedLight& l : lights) {
      LightRecord r;
      setup::InitLightRecord(r);
      r.LightKind = l.kind;
      EXPECT_EQ(db->add_record(r, index), SceneStatus::Done);
      EXPECT_EQ(db->put_name(record_type::Light, index, l.name), SceneStatus::Done);
    }
    db.reset();
    EXPECT_EQ(shell::OpenDatabase(path_, handle_), SceneStatus::Done) << RouteLastError();
  }
  ~ProjectFile() {
    if (handle_) shell::CloseDatabase(path_, handle_);
  }
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;

  std::int32_t db() const { return handle_; }
  const std::string& path() const { return path_; }
  const TempFolder& folder() const { return dir_; }

  RenderSettingsRecord settings(std::int32_t index = 1) const {
    RenderSettingsRecord r;
    EXPECT_EQ(shell::AccessRenderSettings(command::Get, handle_, index, r), SceneStatus::Done) << RouteLastError();
    return r;
  }

 private:
  TempFolder dir_;
  std::string path_;
  std::int32_t handle_ = 0;
};

// The viewer windows as a log: which slots are open with which caption, and
// every call in order. Slots are given from firstSlot on.
class RecordingViewers : public setup::ViewerHost {
 public:
  explicit RecordingViewers(int firstSlot = 1) : firstSlot_(firstSlot) { before_ = setup::SetViewerHost(this); }
  ~RecordingViewers() override { setup::SetViewerHost(before_); }

  std::vector<int> SlotsInUse() override {
    std::vector<int> inUse;
    for (const auto& [slot, caption] : open) inUse.push_back(slot);
    return inUse;
  }
  int OpenViewer(const std::string& caption, const CameraRecord& camera) override {
    int slot = firstSlot_;
    while (open.count(slot)) ++slot;
    open[slot] = caption;
    cameras[slot] = camera;
    log.push_back("open " + std::to_string(slot) + " " + caption);
    return slot;
  }
  void CloseViewer(int slot) override {
    open.erase(slot);
    log.push_back("close " + std::to_string(slot));
  }
  void RegenerateViewport(int slot, const CameraRecord& camera) override {
    cameras[slot] = camera;
    log.push_back("regenerate " + std::to_string(slot) + " " + setup::TrimBlanks(camera.Name));
  }
  void RepaintViewer(int slot) override { log.push_back("repaint " + std::to_string(slot)); }

  std::map<int, std::string> open;
  std::map<int, CameraRecord> cameras;
  std::vector<std::string> log;

 private:
  int firstSlot_;
  setup::ViewerHost* before_ = nullptr;
};

// Message boxes answered with OK and kept.
class RecordedMessages {
 public:
  RecordedMessages() {
    platform::ui::setMessageResponder([this](const platform::ui::MessageRequest& r) {
      requests.push_back(r);
      return platform::ui::kOk;
    });
  }
  ~RecordedMessages() { platform::ui::setMessageResponder({}); }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& r : requests) t.push_back(r.text);
    return t;
  }
  std::vector<platform::ui::MessageRequest> requests;
};

// A fresh view table and program state for each test.
inline void ResetViews() {
  setup::ClearViewTable();
  shell::ResetApp();
}

// The program's state for the rendering options: the settings file, the
// four image formats and the open project; the options' lists loaded.
inline void UseProject(const std::string& iniPath, std::int32_t projectDb) {
  shell::AppState& app = shell::App();
  app.settings.IniPath = iniPath;
  app.settings.ImageFormats = {{"BMP", "Bitmap file (*.BMP)", ""},
                               {"JPG", "JPEG file (*.JPG)", ""},
                               {"TIF", "TIFF file (*.TIF)", ""},
                               {"PCX", "PCX file (*.PCX)", ""}};
  app.project.ProjectDb = projectDb;
  setup::RenderingOptionsDialog().Load();
}

// The camera views choose these list positions and open their viewers.
inline void ChooseViews(std::int32_t projectDb, const std::vector<int>& positions) {
  setup::CameraViews& views = setup::CameraViewsDialog();
  views.Load(projectDb);
  for (int p : positions) views.Click(p);
  views.Ok();
  views.Finish();
}

}  // namespace quillan::testing
