// The boolean dialog's controller: operand picks, Create through the engine, Draw and Erase of results, Ok, Cancel and
// Help.
#include "boolean_dialog.h"

#include <memory>

#include "boolean_drawing.h"
#include "editor.h"
#include "quillan/boolean.h"
#include "quillan/draw.h"

namespace quillan::boolean {
namespace {

using wireframe::EditorController;

// The editor's left clicks while the boolean pick is its command.
class PickCommand : public wireframe::EditorCommand {
 public:
  explicit PickCommand(BooleanDialog& dialog) : dialog_(dialog) {}
  // The editor passed in is not needed: the dialog asks its own editor source for the current one.
  void MouseDown(EditorController&, double x, double y) override { dialog_.PickSolidForBoolean(x, y); }

 private:
  // Not owned. The dialog's destructor registers a null command in this slot, so no click arrives
  // through a dead reference.
  BooleanDialog& dialog_;
};

std::string SolidName(int operand) { return operand == 0 ? "Solid 1" : "Solid 2"; }

}  // namespace

BooleanDialog::BooleanDialog(BooleanView& view, EditorSource editor) : view_(view), editor_(std::move(editor)) {}

BooleanDialog::~BooleanDialog() {
  // The editor's clicks no longer reach a dialog that is gone.
  if (EditorController* e = Editor()) e->RegisterCommand(wireframe::kEditGroup, wireframe::kBooleanPick, nullptr);
  ReleaseOperands();
  ReleaseResults();
}

// An empty std::function throws when called, hence the test; callers must handle null.
EditorController* BooleanDialog::Editor() const { return editor_ ? editor_() : nullptr; }

// A handle counts only in the store it was taken from: handle 7 noted under serial 3 finds nothing
// once the serial is 4, even if the new store also has a 7.
entity* BooleanDialog::Find(const EntityRef& ref) const {
  const EditorController* e = Editor();
  if (!e || ref.handle == 0 || e->state().StoreSerial != ref.store || !e->state().AreaHandle) return nullptr;
  return tg_find_entity(e->state().AreaHandle, ref.handle);
}

// With no entity or no editor the reference keeps handle 0, which Find rejects.
BooleanDialog::EntityRef BooleanDialog::RefOf(const entity* ent) const {
  const EditorController* e = Editor();
  if (!ent || !e) return {};
  return {ent->handle, e->state().StoreSerial};
}

// The first free slot wins. If Solid 1 is dropped while Solid 2 stays picked, this returns 1 again
// and the next click refills Solid 1.
int BooleanDialog::PickStage() const { return !picked_[0] ? 1 : !picked_[1] ? 2 : 0; }

bool BooleanDialog::Picked(int operand) const { return operand >= 0 && operand < 2 && picked_[operand]; }

bool BooleanDialog::Made(int row) const { return Result(row) != nullptr; }

const solid* BooleanDialog::Result(int row) const { return row >= 0 && row < kResultRows ? results_[row] : nullptr; }

entity* BooleanDialog::DrawnEntity(int row) const {
  return row >= 0 && row < kResultRows ? Find(drawn_[row]) : nullptr;
}

// Can be null while Picked is still true, for instance after the entity was erased in the editor.
entity* BooleanDialog::Operand(int operand) const { return Picked(operand) ? Find(operands_[operand]) : nullptr; }

void BooleanDialog::SetProgress(int value) {
  progress_ = value;
  view_.ShowProgress(value);
}

void BooleanDialog::StartBoolean() {
  if (running_) return;
  if (EditorController* e = Editor()) {
    // The edit button has put back whatever the editor's command held.
    wireframe::EditorState& s = e->state();
    s.CommandGroup = wireframe::kEditGroup;
    s.EditKind = wireframe::kBooleanPick;
    s.ClickState = 1;
    e->RegisterCommand(wireframe::kEditGroup, wireframe::kBooleanPick, std::make_unique<PickCommand>(*this));
  }
  // Reopening takes a drawn result as the user's choice (as Ok does); with
  // nothing drawn the operands come back.
  bool anyDrawn = false;
  // Must run before drawn_ is cleared below, because the fate of the hidden operands depends on
  // it.
  for (int row = 0; row < kResultRows; ++row) anyDrawn = anyDrawn || DrawnEntity(row) != nullptr;
  if (anyDrawn)
    ReleaseOperands();
  else
    RestoreOperands();
  ReleaseResults();
  picked_ = {};
  operands_ = {};
  drawn_ = {};
  resultsReady_ = false;
  SetProgress(0);
  view_.ShowDialog();
  view_.ShowState();
}

void BooleanDialog::PickSolidForBoolean(double x, double y) {
  EditorController* e = Editor();
  if (running_ || !e) return;
  entity* ent = e->PickEntity(x, y);
  if (!IsBooleanOperand(ent)) return;
  view_.ShowDialog();
  const int stage = PickStage();
  // The stage is one above the array index: stage 2 fills slot 1. At stage 0 both slots are taken
  // and the click changes no pick.
  if (stage == 1 || stage == 2) {
    picked_[stage - 1] = true;
    operands_[stage - 1] = RefOf(ent);
  }
  view_.ShowState();
}

// The other operand keeps its pick. The window is updated before the message, so the cleared row
// already shows while the box is open.
void BooleanDialog::DropPick(int operand, const std::string& message) {
  picked_[operand] = false;
  operands_[operand] = {};
  view_.ShowState();
  view_.Message(message);
}

void BooleanDialog::CreateClick() {
  EditorController* e = Editor();
  if (running_ || resultsReady_ || !picked_[0] || !picked_[1] || !e) return;
  // Looked up afresh, since either solid may have been erased since it was picked. If both are
  // gone, only Solid 1 is reported now and Solid 2 at the next Create.
  entity* ents[2] = {Operand(0), Operand(1)};
  for (int i = 0; i < 2; ++i)
    if (!ents[i]) {
      DropPick(i, SolidName(i) + " is no longer in the drawing. Pick another solid for it, then press Create again.");
      return;
    }
  // Both operands are read before the running flag and wait cursor are set, so a return from here
  // has nothing to undo.
  BooleanSolid operands[2];
  for (int i = 0; i < 2; ++i)
    if (!ReadBooleanSolid(ents[i], operands[i])) {
      DropPick(i, "cannot process " + SolidName(i) + "\n\n" + SolidName(i) +
                      " has a face that names a corner it does not have. Pick another solid for it.");
      return;
    }

  // Opening, picking and every button but Help return at once while this is set, so nothing
  // changes the state halfway through a Create.
  running_ = true;
  view_.SetWaitCursor(true);
  SetProgress(0);
  BooleanResults made = RunBooleanOperations(operands[0], operands[1], [this](int step) {
    SetProgress(step);
    return true;
  });
  // The flag, cursor and bar are put back first because DropPick ends in a message to the user.
  // The drawing has not been touched yet.
  if (made.Status != BooleanStatus::Done) {
    running_ = false;
    view_.SetWaitCursor(false);
    SetProgress(0);
    const int failed = made.Status == BooleanStatus::CannotProcessSolid2 ? 1 : 0;
    DropPick(failed, made.Message + "\n\n" + SolidName(failed) +
                         " is not a closed solid: each edge must join exactly two faces. Pick another solid for it.");
    return;
  }
  // The order must match BooleanResultRow, as the index becomes the row.
  const BooleanSolid* bodies[kResultRows] = {&made.Union, &made.Intersection, &made.Difference, &made.Difference2};
  // The slots are still null here: StartBoolean releases them when it clears resultsReady_, and
  // Create does not run again while that is set. Overwriting them therefore leaks nothing.
  for (int row = 0; row < kResultRows; ++row) {
    // An empty result is shown as not made and cannot be drawn.
    if (!bodies[row]->empty()) results_[row] = WriteKitSolid(*bodies[row]);
  }
  resultsReady_ = true;
  SetProgress(kProgressSteps);
  // Only now do the operands leave the drawing, so a failed Create leaves them in place.
  HideOperands(*e, ents[0], ents[1]);
  running_ = false;
  view_.SetWaitCursor(false);
  view_.ShowState();
}

void BooleanDialog::HideOperands(EditorController& editor, entity* first, entity* second) {
  // Lets RestoreOperands tell whether the same drawing is still open.
  hiddenStore_ = editor.state().StoreSerial;
  // One solid picked twice goes once.
  entity* operands[2] = {first, second == first ? nullptr : second};
  for (entity* ent : operands) {
    if (!ent) continue;
    // Without a copy the operand stays where it is: nothing is lost.
    entity* copy = CopyOperand(ent);
    if (!copy) continue;
    hidden_.push_back(copy);
    editor.EraseEntity(ent, true, false);
  }
  editor.Refresh();
}

void BooleanDialog::RestoreOperands() {
  EditorController* e = Editor();
  // If the editor has closed or another drawing has taken its place, the copies are released
  // rather than put into a drawing they never belonged to.
  const bool sameStore = e && e->state().AreaHandle && e->state().StoreSerial == hiddenStore_;
  if (!sameStore || hidden_.empty()) {
    ReleaseOperands();
    return;
  }
  for (entity* ent : hidden_) {
    e->AddToStore(ent);
    // An entity the store did not take still belongs to the dialog, so it is released here.
    if (!e->InStore(ent)) tg_purge_entity(ent);
  }
  // Cleared without purging: the entities now belong to the store, and ReleaseOperands would free
  // them while they are in the drawing.
  hidden_.clear();
  e->Refresh();
}

void BooleanDialog::ReleaseOperands() {
  for (entity* ent : hidden_) tg_purge_entity(ent);
  hidden_.clear();
}

void BooleanDialog::ReleaseResults() {
  // Taken by reference so that the slot itself becomes null and a second call cannot free the
  // solid twice.
  for (solid*& body : results_) {
    tg_purge_solid(body);
    body = nullptr;
  }
}

void BooleanDialog::DrawClick(int row) {
  EditorController* e = Editor();
  // Drawn looks the entity up in the store, so a result erased with the editor's own tools can be
  // drawn again.
  if (running_ || !resultsReady_ || !Made(row) || Drawn(row) || !e) return;
  entity* ent = DrawBooleanResult(*e, results_[row], TG_BYLAYER, e->state().ActiveLayerName);
  if (!ent) {
    view_.Message("The result could not be drawn: there is not enough memory. Close other programs and try again.");
    return;
  }
  drawn_[row] = RefOf(ent);
  // The operands stay put aside until Ok: Cancel still gives them back.
  view_.ShowState();
}

void BooleanDialog::EraseClick(int row) {
  if (running_ || row < 0 || row >= kResultRows) return;
  // Looked up before the reference is cleared on the next line. The reference goes even when the
  // entity is no longer there.
  entity* ent = DrawnEntity(row);
  drawn_[row] = {};
  if (EditorController* e = Editor(); ent && e) RemoveFromDrawing(*e, ent);
  view_.ShowState();
}

void BooleanDialog::OkClick() {
  if (running_) return;
  // Dropping the copies makes the removal of the operands final; drawn results stay in the
  // drawing.
  ReleaseOperands();
  view_.HideDialog();
}

void BooleanDialog::CancelClick() {
  if (running_) return;
  // Rows that were not drawn pass through harmlessly. The results and picks themselves are kept
  // until the next StartBoolean.
  for (int row = 0; row < kResultRows; ++row) EraseClick(row);
  RestoreOperands();
  view_.HideDialog();
  view_.ShowState();
}

void BooleanDialog::HelpClick() { view_.ShowHelp(kBooleanHelpContext); }

}  // namespace quillan::boolean
