// What the build lays into the program folder for the renderer: the
// material library, the preview scene and the generator sections of QLN.INI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <tuple>

#include "project_files.h"
#include "quillan/platform/profile.h"
#include "quillan/ray/generators.h"
#include "quillan/scene_access.h"

namespace raytest {
namespace {

using namespace quillan;

// With the environment variable unset this gives an empty path, so the names joined to it resolve
// against the current working directory.
fs::path programFolder() {
  const char* dir = std::getenv("QUILLAN_PROGRAM_DIR");
  return dir ? fs::path(dir) : fs::path();
}

// A copy of a shipped file: tests run side by side, and an open scene
// database is held by its one connection.
std::string copyOf(const TempFolder& dir, const char* name, const char* as) {
  // The copy is made without overwrite permission, so a name already taken in the folder makes
  // copy_file throw. Each target name can therefore be used only once per TempFolder.
  const std::string to = dir.file(as);
  fs::copy_file(programFolder() / name, to);
  return to;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be. The cast to
  // unsigned char keeps such bytes in range.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(ShippedData, ThePreviewSceneIsASphereOnAFloorAtThumbnailSize) {
  TempFolder dir;
  const std::string scene = copyOf(dir, "mattest.bak", "mattest.dat");
  {
    // This inner block ends the life of db before the render below is given the same file.
    SceneStatus st;
    std::string why;
    auto db = scene::Database::open(scene, scene::OpenMode::ExistingOnly, st, why);
    ASSERT_TRUE(db) << why;
    RenderSettingsRecord s;
    // Records are numbered from 1, as the object loop below also shows; the settings are read from
    // the first one.
    ASSERT_EQ(db->get_record(1, s), SceneStatus::Done);
    EXPECT_EQ(s.ImageWidth, 160);
    EXPECT_EQ(s.ImageHeight, 120);
    CameraRecord c;
    // The stored index has to lead to a readable camera record; what the camera holds is not
    // compared.
    EXPECT_EQ(db->get_record(s.CameraIndex, c), SceneStatus::Done);
    std::int32_t lights = 0, objects = 0;
    ASSERT_EQ(db->count(record_type::Light, lights), SceneStatus::Done);
    ASSERT_EQ(db->count(record_type::Object, objects), SceneStatus::Done);
    EXPECT_GE(lights, 1);
    EXPECT_EQ(objects, 2);
    for (std::int32_t i = 1; i <= objects; ++i) {
      ObjectRecord o;
      ASSERT_EQ(db->get_record(i, o), SceneStatus::Done);
      EXPECT_EQ(o.MaterialIndex, 0) << "object " << i << " waits for the material under preview";
    }
  }
  const RouterRender r = renderThroughRouter(scene, dir.file("TEMPREN.DAT"));
  ASSERT_EQ(r.finish, 0) << r.error;
  // 120 is the image height checked above, so as many steps are expected as the image has rows.
  EXPECT_EQ(r.steps.size(), 120u);
  const Bmp image = readBmp(dir.file("TEMPREN.DAT"));
  ASSERT_TRUE(image.ok) << image.why;
  EXPECT_EQ(image.width, 160);
  // The sphere stands in the middle, in front of the background at the top.
  const Bmp::Pixel sky = image.at(80, 2), sphere = image.at(80, 60);
  // Tuples differ as soon as one channel does, so this asks only that the two points are not the
  // same colour.
  EXPECT_NE(std::make_tuple(sky.r, sky.g, sky.b), std::make_tuple(sphere.r, sphere.g, sphere.b));
}

// Every library material previewed as the library browser does it: a fresh
// test scene, the material copied in and worn by every object, the render
// message in its phases.
TEST(ShippedData, EveryLibraryMaterialPreviews) {
  TempFolder dir;
  const std::string library = copyOf(dir, "MATERIAL.LIB", "MATERIAL.LIB");
  // This copy is never opened. It stays as the clean source from which the scene is laid down
  // again for each material.
  const std::string pristine = copyOf(dir, "mattest.bak", "mattest.bak");
  const std::string scene = dir.file("mattest.dat"), temp = dir.file("TEMPREN.DAT");
  std::int32_t lib = 0, count = 0;
  ASSERT_EQ(shell::OpenDatabase(library, lib), SceneStatus::Done) << RouteLastError();
  MaterialHeader header;
  // Count hands its result back through the index argument; the header only fills the parameter
  // list here.
  ASSERT_EQ(shell::AccessMaterialHeader(command::Count, lib, count, header), SceneStatus::Done);
  EXPECT_GE(count, 60);

  std::set<std::string> codes, names, images;
  std::string everything;
  for (std::int32_t i = 1; i <= count; ++i) {
    // The index parameter can be written to, as Count does above, so the call gets its own
    // variable and not the loop counter.
    std::int32_t index = i;
    ASSERT_EQ(shell::AccessMaterialHeader(command::Get, lib, index, header), SceneStatus::Done);
    const std::string code = setup::TrimBlanks(header.Code);
    SCOPED_TRACE(code);
    EXPECT_FALSE(code.empty());
    // insert reports false in second when the code is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(codes.insert(code).second) << "code used twice";
    const auto parts = setup::SplitMaterialNameBrowser(header.Name);
    EXPECT_FALSE(parts.Category.empty() || parts.SubCategory.empty() || parts.Description.empty()) << header.Name;
    EXPECT_TRUE(names.insert(setup::TrimBlanks(header.Name)).second) << "the browser lists only the first of a name";
    // The line break keeps a family word from being found across the end of one name and the start
    // of the next.
    everything += lower(header.Name) + "\n";

    // The scene of the previous round still lies there, with its material on the objects, so the
    // copy must be allowed to replace it.
    fs::copy_file(pristine, scene, fs::copy_options::overwrite_existing);
    std::int32_t target = 0, copied = 0;
    ASSERT_EQ(shell::OpenDatabase(scene, target), SceneStatus::Done) << RouteLastError();
    ASSERT_EQ(shell::CopyMaterial(lib, target, i, copied), SceneStatus::Done) << RouteLastError();
    ASSERT_EQ(shell::TagAllObjects(target, copied), SceneStatus::Done) << RouteLastError();
    // The scene is closed before the render, which is given the path and not the open handle.
    ASSERT_EQ(shell::CloseDatabase(scene, target), SceneStatus::Done) << RouteLastError();
    const RouterRender r = renderThroughRouter(scene, temp);
    ASSERT_EQ(r.finish, 0) << r.error;
    ASSERT_EQ(r.steps.back(), -2) << r.error;
    const Bmp image = readBmp(temp);
    ASSERT_TRUE(image.ok) << image.why;
    // The pixel bytes serve as the set's key, so two materials clash only when their images agree
    // in every byte.
    EXPECT_TRUE(images.insert(std::string(image.rgb.begin(), image.rgb.end())).second)
        << "looks exactly like another material";
  }
  shell::CloseDatabase(library, lib);
  // The words are looked for as lower-case substrings anywhere in the collected names, so a family
  // may appear in a category, a subcategory or a description.
  for (const char* family : {"gold", "silver", "copper", "brass", "chrome", "brushed steel", "wood", "oak", "marble",
                             "granite", "stone", "glass", "crystal", "plastic", "ceramic", "sky", "cloud"})
    EXPECT_NE(everything.find(family), std::string::npos) << "no " << family << " in the library";
}

TEST(ShippedData, TheGeneratorSectionsAreTheRenderersTable) {
  const std::string ini = (programFolder() / "QLN.INI").string();
  const struct {
    std::string_view section;
    std::vector<std::string> lines;
  } sections[] = {{ray::kPigmentSection, ray::pigmentGeneratorLines()}, {ray::kAnomalySection, ray::anomalyGeneratorLines()}};
  for (const auto& s : sections) {
    SCOPED_TRACE(std::string(s.section));
    std::vector<std::string> have;
    // Each entry is joined again as key=value, the form of the renderer's lines. Comparing whole
    // vectors makes order, number and spelling of the entries count.
    for (const auto& e : platform::profile::readSection(ini, s.section)) have.push_back(e.key + "=" + e.value);
    EXPECT_EQ(have, s.lines);
  }
}

}  // namespace
}  // namespace raytest
