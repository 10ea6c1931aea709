// The flat entries of the module: thin wrappers over the one Wireview.
#include "quillan/wireview.h"

#include <algorithm>

#include "module.h"
#include "quillan/scene_message.h"

using quillan::viewport::module_instance;

namespace {

// The router has checked the buffer against these lengths before the call.
std::size_t message_length(const std::uint8_t* m) {
  using quillan::viewport_case;
  namespace command = quillan::command;
  switch (viewport_case(quillan::bytes::get_i32(m, 0))) {
    case viewport_case(command::ViewportSetUp): return quillan::kViewportSetUpSize;
    case viewport_case(command::ViewportRegenerate): return quillan::kCameraMessageSize;
    case viewport_case(command::SelectionList): {
      const std::int32_t cap = quillan::bytes::get_i32(m, 4);
      return quillan::kSelectionIdsOffset +
             static_cast<std::size_t>(std::clamp<std::int32_t>(cap, 0, 4 * quillan::kMaxSelection));
    }
    default: return quillan::ViewportMessageHeader::kSize;
  }
}

}  // namespace

extern "C" std::int32_t WFRAMERouter_(std::uint8_t* message) {
  if (message == nullptr) return 0;
  try {
    return module_instance().message(message, message_length(message));
  } catch (...) {
    return quillan::ViewportMessageHeader::kSize;  // out of memory: nothing answered
  }
}

extern "C" std::int32_t TermInit_Viewport_(std::int32_t slot, std::uint8_t* record) {
  try {
    if (record != nullptr) {
      module_instance().set_up(slot, record);
    } else {
      module_instance().release(slot);
    }
  } catch (...) {
  }
  return 0;
}

extern "C" std::int32_t regen_scene_(std::int32_t slot, const std::uint8_t* camera) {
  if (camera == nullptr) return 0;
  try {
    module_instance().regenerate(slot, quillan::CameraRecord::decode(camera));
  } catch (...) {
  }
  return 0;
}
