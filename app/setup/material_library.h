// The material library browser (frmListMaterial's controller): the
// materials of a database in a three-level outline (category,
// sub-category, description), the chosen material's name parts, a preview
// of it rendered by the ray tracer on the preview scene, and the buttons
// that take it, copy it into the project or open the material editor.
// Tests drive it without a screen; the window only shows its state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillan/platform/gdi.h"

namespace quillan::shell {
struct AppState;
}

namespace quillan::setup {

struct OutlineRow {
  std::string text;
  int indent = 1;         // 1 category, 2 sub-category, 3 description
  std::int32_t data = 0;  // block row count; minus the material's index for a description
  bool expanded = true;
  bool operator==(const OutlineRow&) const = default;
};

class MaterialLibrary {
 public:
  enum Button { Ok = 0, Cancel = 1, Help = 2, Add = 3, New = 4, Edit = 5 };
  enum NameBox { Description = 0, Category = 1, SubCategory = 2 };

  explicit MaterialLibrary(shell::AppState& state);
  ~MaterialLibrary();
  MaterialLibrary(const MaterialLibrary&) = delete;
  MaterialLibrary& operator=(const MaterialLibrary&) = delete;

  // Rebuilds the outline from every material header of the database.
  void LoadMaterialList(std::int32_t database);
  // Inserts a material's rows in order; a name that is listed already adds
  // nothing.
  void AddMaterialItem(const std::string& materialName, const std::string& code, std::int32_t record);
  // The material a row stands for: its own, else the first below it within
  // two rows; 0 for none.
  std::int32_t RowMaterial(int row) const;
  // The row's text and those of its parents, joined by "|".
  std::string FullPath(int row) const;

  // A row is selected: its name parts in the boxes, and for a description
  // row the preview.
  void Select(int row);
  // Opening or closing a row: only rows with two or more rows in their block.
  void Toggle(int row);
  void SetExpanded(int row, bool expanded);
  // A button; true when the dialog closes.
  bool Command(int button);
  // A name box left, or CR/LF typed in it: trimmed, lower case, first
  // letter upper case.
  void NameBoxDone(int box, const std::string& text);
  static std::string NormaliseName(const std::string& text);

  // The thumbnail and the list of picture files in its place.
  void ShowFileList(bool shown);
  void FileClicked(const std::string& fileName);
  // Loads a picture file of the program folder as the thumbnail; false
  // (with a message) when it cannot.
  bool FileChosen(const std::string& fileName);
  // An action on the "Description" caption: thumbnail and file list swap.
  void SwapThumbnailAndFiles();
  bool FileListShown() const { return fileListShown_; }
  // *.BMP files of the program folder, sorted.
  std::vector<std::string> PictureFiles() const;

  // The preview scene of each browse, restored from mattest.bak.
  std::string PreviewScenePath() const;
  // Renders material m of the loaded database on the preview scene into the
  // thumbnail; false (with a message) when it could not.
  bool PreviewMaterial(std::int32_t m);

  // Forgets the database (a project closed): the next browse rebuilds.
  void FormUnloadProject();

  // Before a browse: the outline for the database, a fresh preview scene.
  void Begin(std::int32_t database);
  // A browse is over: its preview scene and the images it rendered go.
  void End();

  const std::vector<OutlineRow>& rows() const { return rows_; }
  int selectedRow() const { return selected_; }
  const std::string& nameBox(int box) const { return boxes_[static_cast<std::size_t>(box)]; }
  std::int32_t chosen() const { return chosen_; }
  std::int32_t database() const { return database_; }
  const std::string& Code(std::int32_t index) const;
  platform::gdi::Hdc Thumbnail() const { return thumbnail_; }
  bool ThumbnailShown() const { return thumbnailShown_; }

  // Runs after every change the window must show (the preview's rows too).
  std::function<void()> changed;

 private:
  void notify();
  void clearThumbnail();
  int insertRow(int at, OutlineRow row);

  shell::AppState& state_;
  std::vector<OutlineRow> rows_;
  std::vector<std::string> codes_;  // by material index, grown 32 at a time
  std::int32_t database_ = 0;
  std::int32_t chosen_ = 0;
  int selected_ = -1;
  std::array<std::string, 3> boxes_;
  platform::gdi::Hdc thumbnail_ = 0;
  bool thumbnailShown_ = true;
  bool fileListShown_ = false;
};

// The browser of the running program.
MaterialLibrary& MaterialLibraryDialog();

// How the dialog is shown modally: its window unless a test installs a
// function that plays the user's part.
using MaterialLibraryRunner = std::function<void(MaterialLibrary&)>;
void SetMaterialLibraryRunner(MaterialLibraryRunner runner);
void RunMaterialLibraryDialog(MaterialLibrary& library);

}  // namespace quillan::setup
