// The "Boolean Functions" dialog (frmBoolean's controller): two solids
// picked in the editor, their union, intersection and both differences
// made at once, and each result drawn into the drawing or erased again.
// It holds no toolkit types: the window shows what it keeps through
// BooleanView, and tests drive it with a recording view over a real editor.
//
// Nothing the user made is lost on the way. The dialog keeps entity handles
// with the store they came from and looks them up before every use, so an
// operand or a drawn result that the user erased, or a drawing that was
// cleared or loaded meanwhile, is simply no longer there. Create takes the
// operands out of the drawing but keeps copies: Cancel (or opening the
// dialog again before anything was drawn) gives them back, and only Ok (or
// opening it again with a result drawn) lets them go. A drawn result owns a copy of its solid, so
// erasing it leaves the result ready to be drawn again.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quillan/ent.h"
#include "quillan/solid.h"

namespace quillan::wireframe {
class EditorController;
}

namespace quillan::boolean {

// Pictures of the operand and result rows.
inline constexpr int kNotDonePicture = 130;  // not picked, not made
inline constexpr int kDonePicture = 131;  // picked, made
inline constexpr int kBooleanHelpContext = 1118;
inline constexpr int kProgressSteps = 8;  // ProgressBar1 runs 0 .. 8

// The rows of the results, in the form's order.
enum BooleanResultRow : int { kUnion, kIntersection, kDifference, kDifference2, kResultRows };

// What the controller asks of the screen; every call has a default that
// does nothing, so a test overrides only what it watches.
class BooleanView {
 public:
  virtual ~BooleanView() = default;
  // The dialog shown (modeless) and brought to the front, or hidden.
  virtual void ShowDialog() {}
  virtual void HideDialog() {}
  // The pictures, labels and buttons follow the controller's state.
  virtual void ShowState() {}
  // ProgressBar1 at the value, painted before the work goes on.
  virtual void ShowProgress(int) {}
  virtual void SetWaitCursor(bool) {}
  // An OK box with the program's title.
  virtual void Message(const std::string&) {}
  virtual void ShowHelp(int) {}
};

class BooleanDialog {
 public:
  // The editor of the running program, or none while it is not open.
  using EditorSource = std::function<wireframe::EditorController*()>;

  BooleanDialog(BooleanView& view, EditorSource editor);
  ~BooleanDialog();
  BooleanDialog(const BooleanDialog&) = delete;
  BooleanDialog& operator=(const BooleanDialog&) = delete;

  // Opening, also when shown already: left clicks of the editor pick
  // operands from here on (CommandGroup 0, EditKind 99); the picks and
  // results start afresh. Operands of a Create that nobody took up come
  // back, and results never drawn are released.
  void StartBoolean();
  // A left click of the editor in boolean picking, in the editor window's
  // pixels. A polyface mesh under it becomes Solid 1, then Solid 2 (the same
  // one may be both); anything else, and every pick after the second, is
  // ignored. Each accepted pick brings the dialog to the front.
  void PickSolidForBoolean(double x, double y);

  // The form's buttons.
  void CreateClick();
  void DrawClick(int row);
  void EraseClick(int row);
  void OkClick();
  void CancelClick();
  void HelpClick();

  // ---- State, as the form shows it ---------------------------------------
  // 1: the next pick becomes Solid 1; 2: Solid 2; 0: both are picked.
  int PickStage() const;
  bool Picked(int operand) const;  // operand 0 is Solid 1, 1 is Solid 2
  bool ResultsReady() const { return resultsReady_; }
  // The result of the row was made and has faces (only those can be drawn).
  bool Made(int row) const;
  const solid* Result(int row) const;
  // The row's drawn entity, while it is still in the drawing; none else.
  entity* DrawnEntity(int row) const;
  bool Drawn(int row) const { return DrawnEntity(row) != nullptr; }
  // The picked operand's entity, while it is still in the drawing.
  entity* Operand(int operand) const;
  // Operands that Create took out of the drawing and that Cancel would give back.
  int HiddenOperands() const { return static_cast<int>(hidden_.size()); }
  int Progress() const { return progress_; }

 private:
  // An entity as the dialog remembers it: its handle in one store.
  struct EntityRef {
    std::uint32_t handle = 0;
    std::uint64_t store = 0;
  };

  wireframe::EditorController* Editor() const;
  entity* Find(const EntityRef& ref) const;
  EntityRef RefOf(const entity* ent) const;
  void SetProgress(int value);
  // Forgets the pick of the operand and tells the user why.
  void DropPick(int operand, const std::string& message);
  void HideOperands(wireframe::EditorController& editor, entity* first, entity* second);
  // Back into the drawing they were taken from, or released when it is gone.
  void RestoreOperands();
  void ReleaseOperands();
  void ReleaseResults();

  BooleanView& view_;
  EditorSource editor_;
  std::array<bool, 2> picked_{};
  std::array<EntityRef, 2> operands_{};
  bool resultsReady_ = false;
  std::array<solid*, kResultRows> results_{};  // owned; none when not made or empty
  std::array<EntityRef, kResultRows> drawn_{};
  std::vector<entity*> hidden_;  // detached copies of the operands, owned
  std::uint64_t hiddenStore_ = 0;
  int progress_ = 0;
  bool running_ = false;
};

}  // namespace quillan::boolean
