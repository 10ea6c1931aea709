// What the lights and camera editors' tests share: a project file with a
// scene box, cameras and named lights, opened through the router as the
// program opens it; a router that keeps a log of every record message
// while the real one answers; the records read back through the router.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quillan/byte_codec.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "temp_folder.h"

namespace quillan::testing {

struct EditorProjectContent {
  // Centre 0 and largest half-extent 330: in the lights editor's views one
  // twip is one scene unit.
  Vec3 sceneMin{-330, -100, -50}, sceneMax{330, 100, 50};
  std::vector<CameraRecord> cameras;
  std::vector<std::pair<std::string, LightRecord>> lights;
};

inline LightRecord lightRecord(std::int32_t kind, Vec3 position, Vec3 direction = {}, double distance = 0) {
  LightRecord r;
  setup::InitLightRecord(r);
  r.LightKind = kind;
  r.Position = position;
  r.Direction = direction;
  r.TargetDistance = distance;
  return r;
}

inline CameraRecord cameraRecord(const std::string& name, Vec3 position, Vec3 target) {
  CameraRecord c;
  c.Name = name + std::string(kNameLength - name.size(), ' ');
  c.Position = position;
  c.Target = target;
  c.Direction = {0, 1, 0};
  c.Up = {0, 0, 1};
  c.Right = {-1, 0, 0};
  c.FocalFactor = 1;
  c.Magnification = 1;
  return c;
}

class EditorProjectFile {
 public:
  explicit EditorProjectFile(const EditorProjectContent& content) : path_(dir_.file("EDIT.QN")) {
    SceneStatus status;
    std::string error;
    auto db = scene::Database::open(path_, scene::OpenMode::CreateIfMissing, status, error);
    EXPECT_TRUE(db) << error;
    if (!db) return;
    RenderSettingsRecord settings;
    settings.SceneMin = content.sceneMin;
    settings.SceneMax = content.sceneMax;
    std::int32_t index = 0;
    EXPECT_EQ(db->add_record(settings, index), SceneStatus::Done);
    for (const CameraRecord& c : content.cameras) EXPECT_EQ(db->add_record(c, index), SceneStatus::Done);
    for (const auto& [name, light] : content.lights) {
      EXPECT_EQ(db->add_record(light, index), SceneStatus::Done);
      EXPECT_EQ(db->put_name(record_type::Light, index, name), SceneStatus::Done);
    }
    db.reset();
    EXPECT_EQ(shell::OpenDatabase(path_, handle_), SceneStatus::Done) << RouteLastError();
  }
  ~EditorProjectFile() {
    if (handle_) shell::CloseDatabase(path_, handle_);
  }
  EditorProjectFile(const EditorProjectFile&) = delete;
  EditorProjectFile& operator=(const EditorProjectFile&) = delete;

  std::int32_t db() const { return handle_; }

  std::vector<LightRecord> lights() const { return records<LightRecord>(); }
  std::vector<CameraRecord> cameras() const { return records<CameraRecord>(); }
  std::vector<std::string> lightNames() const {
    std::vector<std::string> names;
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(lights().size()); ++i) {
      std::string name;
      std::int32_t index = i;
      EXPECT_EQ(shell::AccessRecordName(command::GetName, handle_, record_type::Light, index, name), SceneStatus::Done);
      names.push_back(setup::TrimBlanks(name));
    }
    return names;
  }
  // Every light and camera record as its bytes, with the light names.
  std::vector<std::uint8_t> recordBytes() const {
    std::vector<std::uint8_t> bytes;
    for (const LightRecord& r : lights()) append(bytes, r);
    for (const CameraRecord& r : cameras()) append(bytes, r);
    for (const std::string& n : lightNames()) bytes.insert(bytes.end(), n.begin(), n.end());
    return bytes;
  }

 private:
  template <class Record>
  std::vector<Record> records() const {
    std::vector<Record> out;
    shell::ForEachRecord<Record>(handle_, [&](std::int32_t, const Record& r) { out.push_back(r); });
    return out;
  }
  template <class Record>
  static void append(std::vector<std::uint8_t>& bytes, const Record& r) {
    std::vector<std::uint8_t> b(Record::kDataBytes);
    r.encode(b.data());
    bytes.insert(bytes.end(), b.begin(), b.end());
  }

  TempFolder dir_;
  std::string path_;
  std::int32_t handle_ = 0;
};

// The real router, with a log of the record messages: "command/type/index".
class LoggedRouter {
 public:
  LoggedRouter() {
    current() = this;
    before_ = shell::SetSceneRouter(&LoggedRouter::dispatch);
  }
  ~LoggedRouter() {
    shell::SetSceneRouter(before_);
    current() = nullptr;
  }
  LoggedRouter(const LoggedRouter&) = delete;
  LoggedRouter& operator=(const LoggedRouter&) = delete;

  // The entries that write: puts and adds of records and names.
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const std::string& e : log) {
      const int c = std::stoi(e);
      if (c == command::Put || c == command::PutName || c == command::Add || c == command::AddName) out.push_back(e);
    }
    return out;
  }

  std::vector<std::string> log;

 private:
  static LoggedRouter*& current() {
    static LoggedRouter* r = nullptr;
    return r;
  }
  static std::int32_t dispatch(std::uint8_t* m, std::size_t length, const char* path) {
    const std::int32_t cmd = bytes::get_i32(m, 0);
    std::string entry =
        std::to_string(cmd) + "/" + std::to_string(bytes::get_i32(m, 8)) + "/" + std::to_string(bytes::get_i32(m, 12));
    if (current()) current()->log.push_back(entry);
    return route::route_message(m, length, path);
  }

  shell::SceneRouter before_ = nullptr;
};

}  // namespace quillan::testing
