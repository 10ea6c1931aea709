// The viewport module's state: four viewer slots and the selection list,
// answering the viewport messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quillan/scene_message.h"
#include "quillan/scene_records.h"
#include "quillan/viewport_record.h"
#include "work_files.h"

namespace quillan::viewport {

inline constexpr int kSlots = kViewerSlots;
inline constexpr std::size_t kSelectionCapacity = kMaxSelection;

class Wireview {
 public:
  Wireview() = default;
  ~Wireview();
  Wireview(const Wireview&) = delete;
  Wireview& operator=(const Wireview&) = delete;

  // Answers one message in place; the result is the reply length. length is
  // the buffer's: nothing is read or written beyond it.
  std::int32_t message(std::uint8_t* m, std::size_t length);

  // Completes the record (268 bytes) in place and keeps it for the slot;
  // false, with nothing changed, for a slot outside 1..4 or a record whose
  // screen or counts cannot be served (the slot is then released).
  bool set_up(int slot, std::uint8_t* record);
  // Closes the work files the module opened for the slot and frees its
  // tables; the record's paths and sizes stay.
  void release(int slot);
  // False, with the reason in error(), for a slot that is not set up or a
  // picture that cannot be written (a full disk): the viewer is then empty.
  bool regenerate(int slot, const CameraRecord& camera);
  // Why the last set-up or regeneration failed, in the user's words.
  const std::string& error() const { return error_; }

  void clear_selection() { count_ = 0; }
  std::size_t selection_count() const { return count_; }
  // Copies the first min(count, capacity / 4) ids; a negative capacity
  // copies none. Returns the number copied.
  std::size_t copy_selection(std::uint8_t* destination, std::int64_t capacity_bytes) const;
  // Adds (or removes) every object with a line through a cell sampled in
  // the rectangle; returns the number of ids actually added or removed.
  std::int32_t pick(int slot, int x1, int y1, int x2, int y2, bool remove);

  // The slot's record as the module holds it; none for an unknown slot or
  // one that is not set up.
  const ViewportRecord* record(int slot) const;
  const HeadTables* tables(int slot) const;

 private:
  struct Slot {
    bool set_up = false;
    ViewportRecord record;
    bool owns_nd = false;  // the record's NdHandle is the module's own descriptor
    bool has_tables = false;
    HeadTables tables;
  };
  Slot* slot(int n);
  const Slot* slot(int n) const;
  std::int32_t walk_chain(const Slot& s, std::int32_t head, bool remove);
  bool apply(std::int32_t id, bool remove);

  std::array<Slot, kSlots> slots_;
  std::string error_;
  std::array<std::int32_t, kSelectionCapacity> ids_{};
  std::size_t count_ = 0;
};

// The module's one instance, behind the flat exports.
Wireview& module_instance();

}  // namespace quillan::viewport
