// What the program's tests share: a program folder of their own with the
// settings loaded from it, project and library files made with the scene
// database, and a scene service whose import and ray tracer follow a
// script while every other message goes to the real router.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quillan/platform/gdi.h"
#include "quillan/platform/ui.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "startup.h"
#include "state.h"
#include "temp_folder.h"
#include "test_folders.h"
#include "viewers.h"
#include "viewport_testing.h"

namespace quillan::testing {

namespace vt = viewport::testing;

// ---- Files made with the scene database ------------------------------------------

struct ProjectContent {
  std::vector<SceneInstance> objects;
  std::vector<std::pair<std::string, CameraRecord>> cameras;
  Vec3 sceneMin{-1, -1, 0}, sceneMax{1, 1, 2};
  std::int16_t width = 64, height = 48;
  // Material headers already in the project.
  std::vector<MaterialHeader> materials;
};

// A header made on a day in 2023 (0 for Created: never made).
inline MaterialHeader materialHeader(const std::string& name, const std::string& code = "CODE", double created = 45000) {
  MaterialHeader h;
  setup::InitMaterialHeader(h);
  h.Created = created;
  h.Changed = created;
  h.Code = code;
  h.Name = name;
  return h;
}

// A new, empty scene database at path (an existing file is replaced).
inline std::unique_ptr<scene::Database> NewDatabase(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  SceneStatus status;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::CreateIfMissing, status, error);
  EXPECT_TRUE(db) << error;
  return db;
}

inline void WriteProject(const std::string& path, const ProjectContent& content) {
  auto db = NewDatabase(path);
  ASSERT_TRUE(db);
  RenderSettingsRecord settings;
  settings.CameraIndex = 1;
  settings.SceneMin = content.sceneMin;
  settings.SceneMax = content.sceneMax;
  settings.ImageWidth = content.width;
  settings.ImageHeight = content.height;
  settings.SizePreset = 0;
  settings.Ambient = 0.3;
  std::int32_t index = 0;
  ASSERT_EQ(db->add_record(settings, index), SceneStatus::Done);
  for (const auto& [name, camera] : content.cameras) {
    CameraRecord c = camera;
    c.Name = name;
    ASSERT_EQ(db->add_record(c, index), SceneStatus::Done);
  }
  for (const SceneInstance& object : content.objects) ASSERT_EQ(db->add_object(ObjectRecord{}, object, index), SceneStatus::Done);
  for (const MaterialHeader& h : content.materials) ASSERT_EQ(db->add_record(h, index), SceneStatus::Done);
}

// A material library: one header per name (no layers), in order.
inline void WriteLibrary(const std::string& path, const std::vector<std::string>& names) {
  auto db = NewDatabase(path);
  ASSERT_TRUE(db);
  std::int32_t index = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(db->add_record(materialHeader(names[i], "M" + std::to_string(i + 1)), index), SceneStatus::Done);
  }
}

// One value of each record of a type in a project file, read from the file.
template <class Record, class Field>
auto ReadEach(const std::string& path, Field field) {
  std::vector<decltype(field(std::declval<const Record&>()))> out;
  SceneStatus status;
  std::string error;
  auto db = scene::Database::open(path, scene::OpenMode::ExistingOnly, status, error);
  EXPECT_TRUE(db) << error;
  std::int32_t n = 0;
  if (db) db->count(Record::kRecordType, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    Record r;
    EXPECT_EQ(db->get_record(i, r), SceneStatus::Done);
    out.push_back(field(r));
  }
  return out;
}

inline std::vector<std::int32_t> ObjectMaterials(const std::string& path) {
  return ReadEach<ObjectRecord>(path, [](const ObjectRecord& r) { return r.MaterialIndex; });
}

inline std::vector<std::string> MaterialNames(const std::string& path) {
  return ReadEach<MaterialHeader>(path, [](const MaterialHeader& h) { return setup::TrimBlanks(h.Name); });
}

// The same through an open database's handle (a file the program holds
// cannot be opened a second time).
inline std::vector<std::int32_t> ObjectMaterials(std::int32_t handle) {
  std::vector<std::int32_t> out;
  std::int32_t n = 0;
  std::array<std::uint8_t, kHeaderSize + ObjectRecord::kDataBytes> m{};
  SceneHeader{command::Count, handle, record_type::Object, 0, 0, ObjectRecord::kDataLength, 0}.encode(m.data());
  EXPECT_EQ(shell::SendSceneMessage(m.data(), m.size()), SceneStatus::Done);
  n = SceneHeader::decode(m.data()).RecordIndex;
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t material = -1;
    EXPECT_EQ(shell::AccessObjectMaterial(command::Get, handle, i, material), SceneStatus::Done);
    out.push_back(material);
  }
  return out;
}

inline std::vector<std::string> MaterialNames(std::int32_t handle) {
  std::vector<std::string> out;
  std::int32_t n = 0;
  MaterialHeader h;
  EXPECT_EQ(shell::AccessMaterialHeader(command::Count, handle, n, h), SceneStatus::Done);
  for (std::int32_t i = 1; i <= n; ++i) {
    std::int32_t index = i;
    EXPECT_EQ(shell::AccessMaterialHeader(command::Get, handle, index, h), SceneStatus::Done);
    out.push_back(setup::TrimBlanks(h.Name));
  }
  return out;
}

// Two cameras that see view coordinates as world coordinates (see the
// viewport tests' pixel_point).
inline std::vector<std::pair<std::string, CameraRecord>> FrontCameras() {
  return {{"FRONT", vt::front_camera()}, {"AGAIN", vt::front_camera()}};
}

// The screen the viewers draw for.
inline vt::Screen ProgramScreen() {
  const platform::ui::ScreenSize s = platform::ui::screenSize();
  return {static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height)};
}

// ---- The scripted service ----------------------------------------------------------

class ScriptedService {
 public:
  struct Render {
    bool failStart = false;
    int failAtStep = 0;          // phase 2 call that fails (0: none)
    bool neverComplete = false;  // phase 2 never gives -2
    int failFinish = 0;          // phase 3 calls that fail as on a full disk, before one succeeds
    std::function<void(int step)> onStep;
    // Seen: the project file and its settings at each phase 1, the image
    // height used, the calls of phase 3.
    std::vector<std::string> projects;
    std::vector<RenderSettingsRecord> settings;
    int phase3 = 0;
    int step = 0;
    int width = 0, height = 0;
  };

  ScriptedService() {
    current() = this;
    before_ = shell::SetSceneRouter(&ScriptedService::dispatch);
  }
  ~ScriptedService() {
    shell::SetSceneRouter(before_);
    current() = nullptr;
  }
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;

  // The import: writes content at the project path and opens it, as the
  // converter does; with importFails it answers as a failed converter.
  ProjectContent importContent;
  bool importFails = false;
  std::string importError = "The converter could not read the file.";
  std::string importWarning;  // what a made project does not show, as the converter says it
  std::vector<ImportMessage> imports;

  Render render;
  // Every message: its command, then "/type" for record messages and the
  // file name for opening and closing.
  std::vector<std::string> log;

  // The log entries with one of the commands.
  std::vector<std::string> logOf(std::initializer_list<int> commands) const {
    std::vector<std::string> out;
    for (const std::string& e : log) {
      for (int c : commands) {
        if (e.rfind(std::to_string(c), 0) == 0) out.push_back(e);
      }
    }
    return out;
  }

 private:
  static ScriptedService*& current() {
    static ScriptedService* s = nullptr;
    return s;
  }

  static std::int32_t dispatch(std::uint8_t* m, std::size_t length, const char* path) {
    ScriptedService* s = current();
    const std::int32_t cmd = bytes::get_i32(m, 0);
    std::string entry = std::to_string(cmd);
    if (cmd == command::Open || cmd == command::Close) {
      entry += " " + std::filesystem::path(path ? path : "").filename().string();
    } else if (cmd >= command::Count && cmd <= command::AddTransform) {
      entry += "/" + std::to_string(bytes::get_i32(m, 8));
    }
    s->log.push_back(entry);
    if (cmd == command::Import) return s->import(m, length);
    if (cmd == command::Render) return s->renderPhase(m);
    return route::route_message(m, length, path);
  }

  std::int32_t import(std::uint8_t* m, std::size_t) {
    const auto message = ImportMessage::decode(m);
    if (!message) return -1;
    imports.push_back(*message);
    bytes::put_i32(m, 4, 0);
    if (importFails) {
      scene::set_last_message_error(importError);
      return -1;
    }
    WriteProject(message->ProjectPath, importContent);
    scene::set_last_message_warning(importWarning);
    std::array<std::uint8_t, kHeaderSize> open{};
    SceneHeader{command::Open}.encode(open.data());
    if (route::route_message(open.data(), open.size(), message->ProjectPath.c_str()) != 0) return -1;
    bytes::put_i32(m, 4, SceneHeader::decode(open.data()).Database);
    return 0;
  }

  std::int32_t renderPhase(std::uint8_t* m) {
    const auto message = RenderMessage::decode(m);
    if (!message) return -1;
    Render& r = render;
    switch (message->Phase) {
      case 1: {
        r.projects.push_back(message->ProjectPath);
        SceneStatus status;
        std::string error;
        auto db = scene::Database::open(message->ProjectPath, scene::OpenMode::ExistingOnly, status, error);
        RenderSettingsRecord settings;
        if (!db || db->get_record(message->SettingsIndex, settings) != SceneStatus::Done || r.failStart) {
          scene::set_last_message_error("The scene cannot be loaded.");
          return -1;
        }
        r.settings.push_back(settings);
        r.width = settings.ImageWidth;
        r.height = settings.ImageHeight;
        r.step = 0;
        return 0;
      }
      case 2: {
        const int step = ++r.step;
        if (r.onStep) r.onStep(step);
        if (step == r.failAtStep) {
          scene::set_last_message_error("The render stopped: out of rays.");
          return -1;
        }
        if (message->Hdc != 0 && step <= r.height) {
          std::vector<std::uint32_t> row(static_cast<std::size_t>(r.width), platform::gdi::rgb(200, 60, 30));
          platform::gdi::setPixelRow(message->Hdc, 0, step - 1, row.data(), r.width);
        }
        return !r.neverComplete && step == r.height ? -2 : step - 1;
      }
      case 3: {
        if (++r.phase3 <= r.failFinish) {
          scene::set_last_message_error("The finished render cannot be written (the disk is full).");
          return -1;
        }
        QImage image(std::max(1, r.width), std::max(1, r.height), QImage::Format_RGB32);
        image.fill(QColor(200, 60, 30));
        return image.save(QString::fromStdString(message->TempImagePath), "BMP") ? 0 : -1;
      }
      default: return -1;
    }
  }

  shell::SceneRouter before_ = nullptr;
};

// ---- A program folder of its own ---------------------------------------------------

// The program's state on a temporary program folder: settings loaded, no
// project, a library with the given materials; message boxes answered by
// `answer` and kept.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::vector<std::string>& library = {"Metals|Precious|Gold", "Stones|Marble|White marble"}) {
    shell::ResetApp();
    setup::ClearViewTable();
    shell::LoadSettings(shell::App());
    shell::InitViewportRecords(shell::App());
    WriteLibrary(shell::App().settings.LibraryPath, library);
    platform::ui::setMessageResponder([this](const platform::ui::MessageRequest& r) {
      messages.push_back(r);
      return answer ? answer(r) : platform::ui::kOk;
    });
  }
  ~ProgramFolder() {
    platform::ui::setMessageResponder({});
    platform::ui::setFileDialogResponder({});
    shell::ResetApp();
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  std::string program() const { return dir.file("program"); }
  // The file dialog answers with path (filter index 1) and keeps the request.
  void chooseFile(const std::string& path, int filterIndex = 1) {
    platform::ui::setFileDialogResponder([this, path, filterIndex](const platform::ui::FileDialogRequest& r) {
      dialogs.push_back(r);
      return platform::ui::FileDialogResult{path, filterIndex};
    });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& r : messages) t.push_back(r.text);
    return t;
  }

  TempFolder dir;
  TestFolders folders{dir};
  std::vector<platform::ui::MessageRequest> messages;
  std::vector<platform::ui::FileDialogRequest> dialogs;
  std::function<int(const platform::ui::MessageRequest&)> answer;
};

}  // namespace quillan::testing
