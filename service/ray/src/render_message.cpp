// The render message's entry: the process's one render, run phase by phase for the router.
#include "quillan/ray/render_message.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "device.h"
#include "quillan/ray/project.h"
#include "quillan/ray/render.h"
#include "quillan/scene_db.h"
#include "quillan/scene_message.h"

namespace quillan::ray {
namespace {

constexpr std::int32_t kDone = 0;

std::int32_t refuse(std::string why) {
  scene::set_last_message_error(std::move(why));
  return kRenderFailed;
}

// The one render of the process: the program renders one image at a time.
class RenderService {
 public:
  std::int32_t handle(std::uint8_t* m, std::size_t length) {
    std::lock_guard<std::mutex> g(lock_);
    if (length < RenderMessage::kSize) return refuse("A render message needs 308 bytes.");
    const std::int32_t phase = bytes::get_i32(m, 304);
    const auto message = RenderMessage::decode(m);
    if (!message) {
      if (phase == 3) drop();
      return refuse("A path of the render message has no end.");
    }
    switch (phase) {
      case 1: return start(*message);
      case 2: return step(*message);
      case 3: return finish(*message);
      default: return refuse("Render phase " + std::to_string(phase) + " is not 1, 2 or 3.");
    }
  }

 private:
  void drop() { session_.reset(); }

  std::int32_t start(const RenderMessage& m) {
    drop();
    if (!m.Format.empty() && m.Format != "BMP" && m.Format != "bmp")
      return refuse("The ray tracer writes BMP images, not " + m.Format + ".");
    if (m.TempImagePath.empty()) return refuse("The render message names no temporary image file.");
    // An earlier image stays until this one replaces it: a caller reads it
    // only after phase 3 succeeded.
    Scene scene;
    std::string error;
    if (!loadProject(m.ProjectPath, m.SettingsIndex, scene, error))
      return refuse("Cannot render " + m.ProjectPath + ": " + error + ".");
    auto session = std::make_unique<RenderSession>();
    if (!session->open(std::move(scene)))
      return refuse("Cannot render " + m.ProjectPath + ": " + session->error() + ".");
    session_ = std::move(session);
    return kDone;
  }

  std::int32_t step(const RenderMessage& m) {
    if (!session_) return refuse("No render is running.");
    const int row = session_->nextRow();
    if (row == kRowsComplete) return kRowsComplete;
    if (row < 0) return refuse("The render stopped: " + session_->error() + ".");
    if (m.Hdc != 0) {
      std::string error;
      if (!detail::drawRow(m.Hdc, row, session_->rowPixels(row), session_->width(), error))
        return refuse("Cannot show the render: " + error + ".");
    }
    return row + 1 == session_->height() ? kRowsComplete : row;
  }

  std::int32_t finish(const RenderMessage& m) {
    if (!session_) {
      std::error_code ec;
      std::filesystem::remove(m.TempImagePath, ec);
      return refuse("No render ran, so there is no image to write.");
    }
    if (!session_->finish(m.TempImagePath)) {
      // The render is kept, and phase 3 may be sent again once there is room.
      return refuse("The finished render cannot be written (" + session_->error() +
                    "). It is kept, so that it can be written again once that is put right.");
    }
    drop();
    return kDone;
  }

  std::mutex lock_;
  std::unique_ptr<RenderSession> session_;
};

RenderService& service() {
  static RenderService s;
  return s;
}

}  // namespace
}  // namespace quillan::ray

extern "C" std::int32_t RayRouter_(std::uint8_t* message, std::size_t length, const char*) {
  if (message == nullptr) return quillan::ray::refuse("No render message.");
  try {
    return quillan::ray::service().handle(message, length);
  } catch (const std::bad_alloc&) {
    return quillan::ray::refuse("Out of memory for the render.");
  } catch (const std::exception& e) {
    return quillan::ray::refuse(std::string("The render failed because of an internal error: ") + e.what());
  } catch (...) {
    // Nothing crosses into the router: the status, and a text when there is room for it.
    try {
      quillan::scene::set_last_message_error("The render failed because of an internal error.");
    } catch (const std::bad_alloc&) {
    }
    return quillan::ray::kRenderFailed;
  }
}
