// The flat entries of the module: thin wrappers over the one Wireview.
#include "quillan/wireview.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

#include "module.h"
#include "quillan/scene_db.h"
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

// No exception crosses a flat entry: each becomes a failure the caller
// sees (-1) and a text in RouteLastError.
std::int32_t failed(const char* why) {
  try {
    quillan::scene::set_last_message_error(why);
  } catch (const std::bad_alloc&) {
    // No room even for the text: the result says it failed.
  }
  return -1;
}

template <class Work>
std::int32_t guarded(Work work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return failed("Out of memory in the viewer.");
  } catch (const std::exception& e) {
    try {
      return failed((std::string("The viewer failed because of an internal error: ") + e.what()).c_str());
    } catch (const std::bad_alloc&) {
      return failed("Out of memory in the viewer.");
    }
  } catch (...) {
    return failed("The viewer failed because of an internal error.");
  }
}

// The module's own failure, as the entries report it.
std::int32_t module_failed() { return failed(module_instance().error().c_str()); }

}  // namespace

extern "C" std::int32_t WFRAMERouter_(std::uint8_t* message) {
  if (message == nullptr) return 0;
  return guarded([&] {
    const std::int32_t reply = module_instance().message(message, message_length(message));
    return reply < 0 ? module_failed() : reply;
  });
}

extern "C" std::int32_t TermInit_Viewport_(std::int32_t slot, std::uint8_t* record) {
  return guarded([&] {
    if (record == nullptr) {
      module_instance().release(slot);
      return 0;
    }
    return module_instance().set_up(slot, record) ? 0 : module_failed();
  });
}

extern "C" std::int32_t regen_scene_(std::int32_t slot, const std::uint8_t* camera) {
  if (camera == nullptr) return failed("No camera was given for the viewer's picture.");
  return guarded([&] {
    return module_instance().regenerate(slot, quillan::CameraRecord::decode(camera)) ? 0 : module_failed();
  });
}
