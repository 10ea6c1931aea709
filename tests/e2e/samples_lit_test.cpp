// Every shipped sample, imported as the program imports it and given its
// default light, renders visibly lit from every one of its cameras.
#include <gtest/gtest.h>

#include <QImage>

#include "dxf_samples.h"
#include "projects.h"
#include "quillan/platform/imaging.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/scene_db.h"
#include "quillan/setup_records.h"
#include "rendering.h"
#include "startup.h"
#include "temp_folder.h"
#include "test_folders.h"

namespace {

using namespace quillan;
using namespace quillan::shell;
using quillan::testing::TempFolder;

// Of a render on a black background: the share of its pixels that show the
// drawing, and of those the share that the light reaches (at least 64 of
// 255 in their brightest channel; the ambient term alone gives 31).
struct Seen {
  double drawn = 0;
  double lit = 0;
};

Seen look(const QImage& image) {
  long drawn = 0, lit = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int v = std::max({c.red(), c.green(), c.blue()});
      drawn += v > 0;
      lit += v >= 64;
    }
  }
  const double n = std::max(1, image.width() * image.height());
  return {drawn / n, drawn > 0 ? lit / static_cast<double>(drawn) : 0};
}

// The render settings of the project file with the camera and size.
void useCamera(const std::string& project, RenderSettingsRecord settings, std::int32_t camera) {
  std::int32_t db = 0, one = 1;
  ASSERT_EQ(OpenDatabase(project, db), SceneStatus::Done) << RouteLastError();
  settings.CameraIndex = camera;
  settings.ImageWidth = 160;
  settings.ImageHeight = 120;
  EXPECT_EQ(AccessRenderSettings(command::Put, db, one, settings), SceneStatus::Done);
  ASSERT_EQ(CloseDatabase(project, db), SceneStatus::Done) << RouteLastError();
}

QImage render(const AppState& state, const std::string& project, const std::string& image) {
  std::int32_t r = RenderPhase(state, project, image, 1, 1, 0);
  EXPECT_GE(r, 0) << RouteLastError();
  for (int row = 0; r >= 0 && r != -2 && row <= 120; ++row) r = RenderPhase(state, project, image, 1, 2, 0);
  EXPECT_EQ(r, -2) << RouteLastError();
  EXPECT_GE(RenderPhase(state, project, image, 1, 3, 0), 0) << RouteLastError();
  return platform::imaging::loadImage(image).image;
}

TEST(ShippedSamples, AreLitByTheirDefaultLightFromEveryCamera) {
  TempFolder dir;
  quillan::testing::TestFolders folders(dir);
  ResetApp();
  AppState& state = App();
  LoadSettings(state);
  const std::string shipped = std::string(std::getenv("QUILLAN_SOURCE_DIR")) + "/data/dxf/";
  for (const std::string& name : samples::SampleNames()) {
    SCOPED_TRACE(name);
    const std::string project = dir.file(name + ".QN");
    std::int32_t db = 0, one = 1, cameras = 0;
    ASSERT_GE(ImportFile(state.settings.ImportFormats[0].ConverterPath, shipped + name, project, db), 0)
        << RouteLastError();
    ASSERT_NE(db, 0);
    RenderSettingsRecord settings;
    ASSERT_EQ(AccessRenderSettings(command::Get, db, one, settings), SceneStatus::Done);
    setup::CurrentRenderSettings() = settings;
    ASSERT_TRUE(AddDefaultLights(state, db)) << RouteLastError();
    CameraRecord camera;
    ASSERT_EQ(AccessCameraRecord(command::Count, db, cameras, camera), SceneStatus::Done);
    ASSERT_EQ(CloseDatabase(project, db), SceneStatus::Done);
    ASSERT_EQ(cameras, 4);
    for (std::int32_t c = 1; c <= cameras; ++c) {
      useCamera(project, settings, c);
      const Seen seen = look(render(state, project, dir.file(name + std::to_string(c) + ".BMP")));
      EXPECT_GE(seen.drawn, 0.08) << "camera " << c << " shows little of the drawing";
      EXPECT_GE(seen.lit, 0.4) << "camera " << c << " sees the drawing in the dark";
    }
  }
}

}  // namespace
