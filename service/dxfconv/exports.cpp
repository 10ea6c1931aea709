// The import module's entry, as the router calls it for message 513.
//
// Reply: Database (at 4) the new project's open handle, 0 on failure; the
// status at 24, where every scene reply carries it (for this message that
// lies inside ConverterPath, which the service does not read); the result is
// 0 when the project was made and -1 when not, with the reason in
// RouteLastError.  What a project that was made does not show of the
// drawing is in RouteLastWarning ("" for nothing).
#include <cstddef>
#include <cstdint>
#include <new>

#include "project.h"
#include "quillan/byte_codec.h"
#include "quillan/scene_db.h"
#include "quillan/scene_message.h"

namespace {

using namespace quillan;

std::int32_t refuse(std::uint8_t* m, SceneStatus status, std::string why) {
  bytes::put_i32(m, 4, 0);
  bytes::put_i32(m, kStatusOffset, status_code(status));
  scene::set_last_message_error(std::move(why));
  return -1;
}

std::int32_t route(std::uint8_t* m, std::size_t length) {
  scene::set_last_message_warning({});
  if (length < ImportMessage::kSize) {
    if (length >= 8) bytes::put_i32(m, 4, 0);
    scene::set_last_message_error("An import message needs 300 bytes.");
    return -1;
  }
  const std::optional<ImportMessage> message = ImportMessage::decode(m);
  if (!message) return refuse(m, SceneStatus::BadPath, "A path of the import message has no end within its 96 bytes.");
  const dxfconv::ImportResult r = dxfconv::import_dxf(message->SourcePath, message->ProjectPath);
  if (r.handle == 0) return refuse(m, r.status, r.error);
  scene::set_last_message_warning(r.warning);
  bytes::put_i32(m, 4, r.handle);
  bytes::put_i32(m, kStatusOffset, status_code(SceneStatus::Done));
  return 0;
}

}  // namespace

extern "C" std::int32_t DXFRouter_(std::uint8_t* message, std::size_t length, const char*) noexcept {
  if (message == nullptr) return -1;
  // No exception crosses into the router: each becomes a status and a text.
  const auto failed = [&](const char* why) {
    if (length >= 8) bytes::put_i32(message, 4, 0);
    if (length >= kHeaderSize) bytes::put_i32(message, kStatusOffset, status_code(SceneStatus::FileError));
    try {
      scene::set_last_message_error(why);
    } catch (const std::bad_alloc&) {
      // No room even for the text: the status says it failed.
    }
    return -1;
  };
  try {
    return route(message, length);
  } catch (const std::bad_alloc&) {
    return failed("Out of memory while importing.");
  } catch (...) {
    return failed("The import failed because of an internal error.");
  }
}
