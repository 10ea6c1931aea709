// The material library browser: the outline, the chosen material's preview, the buttons.
#include "material_library.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "field_rules.h"
#include "material_panel.h"
#include "procedures.h"
#include "projects.h"
#include "quillan/scene_db.h"
#include "dialogs.h"
#include "image_files.h"
#include "quillan/platform/ui.h"
#include "quillan/project_files.h"
#include "quillan/route.h"
#include "quillan/scene_access.h"
#include "quillan/setup_records.h"
#include "rendering.h"
#include "state.h"

namespace quillan::setup {

namespace {

namespace fs = std::filesystem;
namespace gdi = platform::gdi;
namespace ui = platform::ui;

// Keeps the material library as a flat, sorted list of outline rows and serves the browser's
// selection, preview, name boxes and buttons from it. Begin loads the list and lays out a fresh
// preview scene, Select fills the boxes and renders a material row into the thumbnail, and End
// removes the temporary files. A row's data carries the structure: a positive number is the size
// of its block, itself included, and a negative one is a material's record number. Rows, codes and
// selection belong to database_ and are reset together.
constexpr const char* kTitle = "Material List";
constexpr std::uint32_t kThumbnailBackground = gdi::rgb(192, 192, 192);

MaterialLibraryRunner installedRunner;

// The route's last error is read at the time of the call, so call this before other work can
// replace that reason.
void failure(const std::string& what) {
  std::string text = what;
  const std::string reason = RouteLastError();
  if (!reason.empty()) text += "\n\n" + reason;
  ui::messageBox(text, ui::kExclamation, kTitle);
}

std::string upper(std::string s) {
  // The cast to unsigned char is required, since toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Defined with the dialog's window.
void ShowMaterialLibraryWindow(MaterialLibrary& library);

MaterialLibrary& MaterialLibraryDialog() {
  // Kept to the end of the process, like the device context of its thumbnail.
  static MaterialLibrary* library = new MaterialLibrary(shell::App());
  return *library;
}

void SetMaterialLibraryRunner(MaterialLibraryRunner runner) { installedRunner = std::move(runner); }

void RunMaterialLibraryDialog(MaterialLibrary& library) {
  // An installed runner takes the place of the window altogether.
  if (installedRunner) installedRunner(library);
  else ShowMaterialLibraryWindow(library);
}

MaterialLibrary::MaterialLibrary(shell::AppState& state) : state_(state) {}

MaterialLibrary::~MaterialLibrary() {
  // The thumbnail context is made on first need, so 0 means that no picture has been drawn yet.
  if (thumbnail_ != 0) gdi::releaseDc(thumbnail_);
}

void MaterialLibrary::notify() {
  if (changed) changed();
}

// ---- The outline ----------------------------------------------------------------------

int MaterialLibrary::insertRow(int at, OutlineRow row) {
  // Moves the selection along with its row when something is inserted at or above it. The block
  // counts are left to the caller.
  rows_.insert(rows_.begin() + at, std::move(row));
  if (selected_ >= at) ++selected_;
  return at;
}

// Finds or makes the category, then the sub-category, then the description, each in sorted place.
// Adding record 7 as Metals, Brass, Polished to an empty list gives three rows with data 3, 2 and
// -7. A name that lacks a part stops at the level it reaches.
void MaterialLibrary::AddMaterialItem(const std::string& materialName, const std::string& code, std::int32_t record) {
  const MaterialNameParts parts = SplitMaterialNameBrowser(materialName);
  const std::string& c = parts.Category;
  const std::string& s = parts.SubCategory;
  const std::string& t = parts.Description;
  if (c.empty()) return;
  const int end = static_cast<int>(rows_.size());

  // Category rows follow one another by their block counts; texts compare
  // by character codes.
  int cat = 0;
  while (cat < end && rows_[static_cast<std::size_t>(cat)].text < c) cat += std::max(1, rows_[static_cast<std::size_t>(cat)].data);
  // A new row starts with a block of 1, itself alone.
  if (cat >= end || rows_[static_cast<std::size_t>(cat)].text != c) insertRow(std::min(cat, end), {c, 1, 1});
  if (s.empty()) return;

  auto block = [&](int row) { return std::max(1, rows_[static_cast<std::size_t>(row)].data); };
  int sub = cat + 1;
  // Both ends are taken before anything is inserted in the block, so they hold for this search and
  // no longer.
  const int catEnd = cat + block(cat);
  while (sub < catEnd && rows_[static_cast<std::size_t>(sub)].text < s) sub += block(sub);
  if (sub >= catEnd || rows_[static_cast<std::size_t>(sub)].text != s) {
    insertRow(std::min(sub, catEnd), {s, 2, 1});
    // The category's count must grow with each row below it, or the next search would jump into
    // the middle of its block.
    ++rows_[static_cast<std::size_t>(cat)].data;
  }
  if (t.empty()) return;

  int desc = sub + 1;
  const int subEnd = sub + block(sub);
  while (desc < subEnd && rows_[static_cast<std::size_t>(desc)].text < t) ++desc;
  // A listed name keeps the material it has.
  if (desc < subEnd && rows_[static_cast<std::size_t>(desc)].text == t) return;
  // The negated number marks the row as a material and tells it apart from the block counts of the
  // levels above.
  insertRow(desc, {t, 3, -record});
  ++rows_[static_cast<std::size_t>(sub)].data;
  ++rows_[static_cast<std::size_t>(cat)].data;
  if (record >= 0) {
    const std::size_t need = static_cast<std::size_t>(record) + 1;
    // Grows in steps of 32 entries: record 40 needs 41, which rounds up to 64. Unused places stay
    // empty strings.
    if (codes_.size() < need) codes_.resize((need + 31) / 32 * 32);
    codes_[static_cast<std::size_t>(record)] = code;
  }
}

// Everything tied to the old database is dropped first, so the selection is lost and a caller that
// wants it must select again. The window is told once, after the last row.
void MaterialLibrary::LoadMaterialList(std::int32_t database) {
  rows_.clear();
  codes_.clear();
  selected_ = -1;
  database_ = database;
  shell::ForEachRecord<MaterialHeader>(database, [this](std::int32_t i, const MaterialHeader& header) {
    AddMaterialItem(header.Name, header.Code, i);
  });
  notify();
}

const std::string& MaterialLibrary::Code(std::int32_t index) const {
  // A static empty string gives the returned reference something lasting to point at when the
  // index is out of range.
  static const std::string none;
  return index >= 0 && static_cast<std::size_t>(index) < codes_.size() ? codes_[static_cast<std::size_t>(index)] : none;
}

// Looks at the row and up to two after it, so a category or sub-category stands for the first
// material below it. With data 3, 2 and -7, all three rows give 7. The result 0 means no material.
std::int32_t MaterialLibrary::RowMaterial(int row) const {
  const int n = static_cast<int>(rows_.size());
  if (row < 0 || row >= n) return 0;
  for (int r = row; r < n && r <= row + 2; ++r) {
    if (rows_[static_cast<std::size_t>(r)].data < 0) return -rows_[static_cast<std::size_t>(r)].data;
  }
  return 0;
}

// Walks upwards and takes the first row of each smaller indent, so siblings are passed over. From
// Polished it meets Brass, then Metals, and returns Metals|Brass|Polished.
std::string MaterialLibrary::FullPath(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  std::string path = rows_[static_cast<std::size_t>(row)].text;
  int indent = rows_[static_cast<std::size_t>(row)].indent;
  for (int r = row - 1; r >= 0 && indent > 1; --r) {
    const OutlineRow& parent = rows_[static_cast<std::size_t>(r)];
    if (parent.indent < indent) {
      path = parent.text + "|" + path;
      indent = parent.indent;
    }
  }
  return path;
}

void MaterialLibrary::Toggle(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  OutlineRow& r = rows_[static_cast<std::size_t>(row)];
  // Only a row with something below it has data of 2 or more; materials and empty headings do not
  // open.
  if (r.data >= 2) r.expanded = !r.expanded;
  notify();
}

// Unlike Toggle, this sends no notice, so the caller must see to the redraw.
void MaterialLibrary::SetExpanded(int row, bool expanded) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[static_cast<std::size_t>(row)].expanded = expanded;
}

// ---- Selection and preview --------------------------------------------------------------

void MaterialLibrary::clearThumbnail() {
  if (thumbnail_ != 0) gdi::fill(thumbnail_, kThumbnailBackground);
}

// The boxes and the cleared thumbnail are shown before the slow render starts. Heading rows have
// positive data and end there.
void MaterialLibrary::Select(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  selected_ = row;
  const MaterialNameParts parts = SplitMaterialNameBrowser(FullPath(row));
  boxes_[Description] = parts.Description;
  boxes_[Category] = parts.Category;
  boxes_[SubCategory] = parts.SubCategory;
  // A category or sub-category row shows no material: the last preview
  // goes with the selection that made it.
  clearThumbnail();
  notify();
  const std::int32_t data = rows_[static_cast<std::size_t>(row)].data;
  if (data >= 0) return;
  PreviewMaterial(-data);
}

std::string MaterialLibrary::PreviewScenePath() const { return state_.settings.WorkFolder + "/mattest.dat"; }

// Copies the material into the preview scene, puts it on the objects there, reads the picture size
// and closes the scene before rendering from the file. Returns true only for a complete picture.
// Without a preview scene it returns false with no message.
bool MaterialLibrary::PreviewMaterial(std::int32_t m) {
  const std::string scene = PreviewScenePath();
  std::error_code ec;
  if (m == 0 || !fs::exists(scene, ec)) return false;
  std::int32_t test = 0;
  if (shell::OpenDatabase(scene, test) != SceneStatus::Done) {
    failure("The preview scene " + scene + " did not open.");
    return false;
  }
  std::int32_t copy = 0;
  // The && chain stops at the first step that fails, so the objects are tagged only with a copy
  // that was really made.
  bool ok = shell::CopyMaterial(database_, test, m, copy) == SceneStatus::Done && copy != 0 &&
            shell::TagAllObjects(test, copy) == SceneStatus::Done;
  RenderSettingsRecord settings;
  std::int32_t index = 1;
  ok = ok && shell::AccessRenderSettings(command::Get, test, index, settings) == SceneStatus::Done;
  // CloseDatabase stands first in the test so that the scene is closed even when an earlier step
  // failed.
  ok = shell::CloseDatabase(scene, test) == SceneStatus::Done && ok;
  if (!ok) {
    failure("The preview of this material could not be made.");
    return false;
  }
  // Keeps the size read from the scene within 1 to 4096, so the bitmap is neither empty nor huge.
  const int width = std::clamp<int>(settings.ImageWidth, 1, 4096), height = std::clamp<int>(settings.ImageHeight, 1, 4096);
  if (thumbnail_ == 0) thumbnail_ = gdi::createImageDc(width, height, kThumbnailBackground);
  else gdi::resizeDc(thumbnail_, width, height, kThumbnailBackground);
  notify();

  // The project and the library stay open: the ray tracer reads only the
  // preview scene.
  ui::setWaitCursor(true);
  const std::string output = state_.settings.WorkFolder + "/mattest.bmp";
  std::int32_t result = shell::RenderPhase(state_, scene, output, 1, 1, thumbnail_, false);
  // One call per row; a failure or a ray tracer that never finishes stops.
  for (int n = 0; result >= 0 && n <= height; ++n) {
    result = shell::RenderPhase(state_, scene, output, 1, 2, thumbnail_, false);
    notify();
  }
  // Here -2 is the one result that counts as finished. Anything but -2 and -1, such as a loop that
  // ran out of calls, has its own reason set before the message is shown.
  const bool complete = result == -2;
  if (!complete && result != -1) quillan::scene::set_last_message_error("The ray tracer went on past the last row.");
  if (!complete) failure("The preview of this material could not be rendered.");
  // Phase 3 runs whether the picture was completed or not.
  shell::RenderPhase(state_, scene, output, 1, 3, thumbnail_, false);
  ui::setWaitCursor(false);
  notify();
  return complete;
}

// ---- Buttons and boxes -----------------------------------------------------------------

bool MaterialLibrary::Command(int button) {
  switch (button) {
    case Ok:
      chosen_ = RowMaterial(selected_);
      return true;
    case Cancel:
      chosen_ = 0;
      return true;
    case Help:
      shell::ShowHelpContext(help_context::kMaterialLibrary);
      return false;
    case Add: {
      const std::int32_t m = RowMaterial(selected_);
      const std::int32_t project = state_.project.ProjectDb;
      // Without an open project there is nothing to copy into.
      if (m == 0 || project == 0 || shell::DatabasesBusy(state_)) return false;
      std::int32_t copy = 0;
      if (shell::CopyMaterial(database_, project, m, copy) != SceneStatus::Done || copy == 0) {
        failure("The material could not be copied into the project.");
        return false;
      }
      // A negative row means there is nothing to select in the project's list.
      const int row = shell::AddProjectMaterial(project, copy);
      if (row >= 0) shell::SelectMaterialRow(row);
      return false;
    }
    case New:
    case Edit: {
      // The number comes from the rows listed before a switch to the user's own copy and is then
      // used on that copy, so both must number their records alike.
      chosen_ = button == New ? 0 : RowMaterial(selected_);
      // The installed library is never written: changes go to the user's
      // own copy, made now if there is none yet.
      if (database_ != 0 && database_ == state_.project.LibraryDb) {
        if (!shell::UseOwnLibrary(state_)) return false;
        database_ = state_.project.LibraryDb;
      }
      bool saved = false;
      {
        // The material editor takes the guard for its own run.
        const EditorBusyHandOver handOver;
        saved = shell::ShowMaterial(database_, chosen_);
      }
      if (saved) {
        // Reloading clears the selection and may move rows, which is why the material is looked up
        // again by record number and not by its old row.
        LoadMaterialList(database_);
        // The saved material's row is chosen again, so its preview shows
        // the material as it is now.
        const std::int32_t m = state_.material.CurrentMaterial;
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
          if (m != 0 && rows_[static_cast<std::size_t>(row)].data == -m) {
            Select(row);
            break;
          }
        }
      }
      return false;
    }
    default: return false;
  }
}

// Leaves one capital at the front: "dark OAK" becomes "Dark oak". Empty text stays empty.
std::string MaterialLibrary::NormaliseName(const std::string& text) {
  std::string s = TrimBlanks(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

void MaterialLibrary::NameBoxDone(int box, const std::string& text) {
  if (box < 0 || box > 2) return;
  boxes_[static_cast<std::size_t>(box)] = NormaliseName(text);
  notify();
}

// ---- Picture files ------------------------------------------------------------------------

std::vector<std::string> MaterialLibrary::PictureFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(state_.settings.ProgramFolder, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && name.size() > 4 && upper(name.substr(name.size() - 4)) == ".BMP") files.push_back(name);
  }
  // Directory order is unspecified, so sorting keeps the list the same from one call to the next.
  std::sort(files.begin(), files.end());
  return files;
}

// The file list and the thumbnail share one switch, so exactly one of them is shown after this.
void MaterialLibrary::ShowFileList(bool shown) {
  fileListShown_ = shown;
  thumbnailShown_ = !shown;
  notify();
}

void MaterialLibrary::SwapThumbnailAndFiles() { ShowFileList(!fileListShown_); }

void MaterialLibrary::FileClicked(const std::string& fileName) {
  // Cuts at the first dot, so "oak.dark.bmp" gives "oak"; a name without a dot is taken whole.
  boxes_[SubCategory] = fileName.substr(0, fileName.find('.'));
  notify();
}

// Draws the picture into the same thumbnail that the previews use, resized to fit it. If loading
// fails, the old thumbnail stays, and either way the view returns from the file list to the
// thumbnail.
bool MaterialLibrary::FileChosen(const std::string& fileName) {
  const std::string path = state_.settings.ProgramFolder + "/" + fileName;
  std::string error;
  const QImage image = shell::LoadImageFile(path, error);
  bool loaded = !image.isNull();
  if (loaded) {
    // Format_RGB32 guarantees 32-bit pixels, so each scan line can be read as QRgb whatever the
    // file's own depth.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (thumbnail_ == 0) thumbnail_ = gdi::createImageDc(rgb.width(), rgb.height(), kThumbnailBackground);
    else gdi::resizeDc(thumbnail_, rgb.width(), rgb.height(), kThumbnailBackground);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(rgb.width()));
    for (int y = 0; y < rgb.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int x = 0; x < rgb.width(); ++x) {
        row[static_cast<std::size_t>(x)] = gdi::rgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
      }
      gdi::setPixelRow(thumbnail_, 0, y, row.data(), rgb.width());
    }
  } else {
    ui::messageBox("Unable to locate " + path, ui::kExclamation, kTitle);
  }
  ShowFileList(false);
  return loaded;
}

// ---- A browse ------------------------------------------------------------------------------

void MaterialLibrary::Begin(std::int32_t database) {
  ui::setWaitCursor(true);
  // A list already loaded for this database is kept, with its selection and open rows.
  if (database != database_ || rows_.empty()) LoadMaterialList(database);
  ui::setWaitCursor(false);
  chosen_ = 0;
  ShowFileList(false);
  // Every browse previews on a clean scene, replaced as every scene file is
  // (a byte copy would leave a log of the old one beside it).
  const std::string pristine = state_.settings.ProgramFolder + "/mattest.bak";
  std::string error;
  if (scene::copy_project(pristine, PreviewScenePath(), error) != SceneStatus::Done) {
    std::error_code ec;
    // With the scene gone, PreviewMaterial finds no file and returns quietly, so the browser works
    // on without previews.
    fs::remove(PreviewScenePath(), ec);
  }
}

void MaterialLibrary::End() {
  std::error_code ec;
  // Passing ec keeps a file that was never made, or cannot be removed, from throwing.
  for (const std::string& file : {PreviewScenePath(), state_.settings.WorkFolder + "/mattest.bmp", shell::TempImagePath(state_)}) {
    fs::remove(file, ec);
  }
}

// Setting database_ to 0 and emptying the rows makes the next Begin load the list again. No notice
// is sent from here.
void MaterialLibrary::FormUnloadProject() {
  database_ = 0;
  rows_.clear();
  codes_.clear();
  selected_ = -1;
  state_.material.CurrentMaterial = 0;
}

}  // namespace quillan::setup
