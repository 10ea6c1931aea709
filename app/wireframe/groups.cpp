// Groups: entities gathered into a block "GROUP_n" placed by one INSERT, added to and broken from the grouping popup, and the group menu rebuilt after a load.
#include <cstring>
#include <string_view>

#include "commands.h"
#include "quillan/blocks.h"
#include "quillan/draw.h"
#include "quillan/xform.h"

namespace quillan::wireframe {
namespace {

std::string NameOf(const char* text) { return {text, strnlen(text, TG_NAME_LEN)}; }

std::string InsertBlockName(const entity* ent) {
  if (!ent || ent->entity_type != TG_INSERT || !ent->geometry) return {};
  return NameOf(static_cast<const insert_ent*>(ent->geometry)->block);
}

// Whether the named block reaches the target block through the INSERTs it
// holds (or is it): adding an INSERT of it to the target would make a cycle.
bool BlockReaches(data_area* area, const std::string& from, const std::string& target, int depth) {
  if (from == target) return true;
  if (depth > TG_DRAW_MAX_NESTING) return true;  // deeper than anything may nest
  const block_ent* block = tg_find_block(area, from.c_str());
  for (const list_item* it = block && block->entities ? block->entities->first : nullptr; it; it = it->next) {
    const std::string inner = InsertBlockName(static_cast<const entity*>(it->data));
    if (!inner.empty() && BlockReaches(area, inner, target, depth + 1)) return true;
  }
  return false;
}

// The matrix that takes a block's members to where an INSERT places them.
std::array<double, 16> Placement(const insert_ent& ins, const pnt_3d& base) {
  std::array<double, 16> m;
  tg_getidmatrix3d(m.data());
  tg_translatematrix3d(-base.x, -base.y, -base.z, m.data());
  std::array<double, 16> scale{ins.x_scale, 0, 0, 0, 0, ins.y_scale, 0, 0, 0, 0, ins.z_scale, 0, 0, 0, 0, 1};
  tg_mat_mult(m.data(), scale.data(), m.data());
  if (ins.rotation != 0) tg_rotationmatrix3d(TG_AXIS_Z, ins.rotation, nullptr, m.data());
  tg_translatematrix3d(ins.insert.x, ins.insert.y, ins.insert.z, m.data());
  return m;
}

bool IsIdentity(const std::array<double, 16>& m) {
  static constexpr std::array<double, 16> id{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return m == id;
}

class GroupingCommand : public EditorCommand {
 public:
  void GroupingChosen(EditorController& e, int choice, double x, double y) override {
    switch (choice) {
      case kNewGroup: NewGroup(e); break;
      case kAddToGroup: AddToGroup(e, x, y); break;
      case kBreakGroup: BreakGroup(e, x, y); break;
      default: break;
    }
  }
};

}  // namespace

std::int64_t GroupNumber(std::string_view name) {
  constexpr std::string_view prefix = "GROUP_";
  if (name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view digits = name.substr(prefix.size());
  // Only the form NewGroup writes: decimal digits, no leading zero, so that
  // the number and the name always name the same group.
  if (digits.empty() || digits.size() > 18 || digits.front() == '0') return 0;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

void AddToGroup(EditorController& editor, double x, double y) {
  EditorState& s = editor.state();
  entity* picked = editor.PickEntity(x, y);
  data_area* area = s.AreaHandle;
  block_ent* block = area && !s.CurrentGroupName.empty() ? tg_find_block(area, s.CurrentGroupName.c_str()) : nullptr;
  if (!picked || !block) return;
  const std::string inner = InsertBlockName(picked);
  // A group's own INSERT, or one whose block holds this group, would make
  // the group hold itself.
  if (!inner.empty() && BlockReaches(area, inner, s.CurrentGroupName, 0)) return;
  if (!block->entities || block->entities->count == 0) {
    // Base point and insertion point are one point, so that the members stay
    // where they are: an INSERT's own point, else the block's base.
    pnt_3d p = block->base;
    if (picked->entity_type == TG_INSERT && picked->geometry) p = static_cast<const insert_ent*>(picked->geometry)->insert;
    tg_set_block_basepnt(&p, block);
    MakeInsert(editor, s.CurrentGroupName, p.x, p.y, p.z, s.ActiveLayerName, true);
  }
  entity* copy = tg_copy_ent(picked);
  if (!copy) return;
  CopyExtendedData(copy, GetExtendedData(picked));
  if (tg_add_block_entlist_item(block, LL_LAST, copy, copy->entity_type) == 0) {
    tg_purge_entity(copy);
    return;
  }
  editor.ForgetEntity(picked);
  tg_update_entity_list(area, TG_DELETE, picked);
  editor.Refresh();
}

void BreakGroup(EditorController& editor, double x, double y) {
  EditorState& s = editor.state();
  entity* picked = editor.PickEntity(x, y);
  data_area* area = s.AreaHandle;
  const std::string name = InsertBlockName(picked);
  block_ent* block = area && !name.empty() ? tg_find_block(area, name.c_str()) : nullptr;
  if (!block) return;
  const auto* ins = static_cast<const insert_ent*>(picked->geometry);
  // Another INSERT placing the same block keeps it: its members are copied
  // out and the block stays.
  bool shared = false;
  for (const list_item* it = area->entities->first; it && !shared; it = it->next)
    shared = it->data != picked && InsertBlockName(static_cast<const entity*>(it->data)) == name;
  for (const list_item* it = area->blocks ? area->blocks->first : nullptr; it && !shared; it = it->next) {
    const auto* b = static_cast<const block_ent*>(it->data);
    for (const list_item* m = b && b->entities ? b->entities->first : nullptr; m && !shared; m = m->next)
      shared = InsertBlockName(static_cast<const entity*>(m->data)) == name;
  }
  if (const std::int64_t n = GroupNumber(name); n > 0 && !shared) editor.ui().HideGroupMenuItem(static_cast<int>(n));
  const std::array<double, 16> m = Placement(*ins, block->base);
  const bool inPlace = IsIdentity(m);
  for (const list_item* it = block->entities ? block->entities->first : nullptr; it; it = it->next) {
    const auto* member = static_cast<const entity*>(it->data);
    entity* copy = member ? tg_copy_ent(member) : nullptr;
    if (!copy) continue;
    CopyExtendedData(copy, GetExtendedData(member));
    // An INSERT that places its group elsewhere puts the members there.
    if (!inPlace) {
      entity* placed = TransformEntity(editor, m, copy, false, false);
      if (!placed) {
        tg_purge_entity(copy);
        continue;
      }
      tg_set_entity_layer(placed, member->layer);
      tg_set_entity_color(placed, member->color);
      copy = placed;
    }
    editor.AddToStore(copy);
  }
  editor.ForgetEntity(picked);
  tg_update_entity_list(area, TG_DELETE, picked);
  if (!shared) tg_update_block_list(area, TG_DELETE, block);
  if (s.CurrentGroupName == name && !shared) s.CurrentGroupName.clear();
}

void RestoreGroupMenu(EditorController& editor) {
  EditorState& s = editor.state();
  if (!s.AreaHandle || !s.AreaHandle->blocks) return;
  for (const list_item* it = s.AreaHandle->blocks->first; it; it = it->next) {
    const auto* block = static_cast<const block_ent*>(it->data);
    if (!block || IsSystemLayerName(NameOf(block->layer))) continue;
    const std::string name = NameOf(block->name);
    s.CurrentGroupName = name;
    const std::int64_t n = GroupNumber(name);
    if (n <= 0) continue;
    // One item a group, keyed by its number: the numbers between are no
    // items at all, however far apart the groups lie.
    editor.ui().AddGroupMenuItem(n, name);
    if (n >= s.GroupCounter) s.GroupCounter = n + 1;
  }
}

std::unique_ptr<EditorCommand> MakeGroupingCommand() { return std::make_unique<GroupingCommand>(); }

}  // namespace quillan::wireframe
