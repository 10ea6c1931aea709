// Dispatch of scene messages by command. Each route names the commands it
// answers and its handler; the modules behind the import, the render and
// the viewport messages are loaded on first use from the program folder, so
// a module that is built later plugs in without a change here.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "quillan/route.h"
#include "quillan/scene_db.h"
#include "quillan/scene_message.h"

namespace quillan::route {

namespace {

using bytes::get_i32;
using bytes::put_i32;

// Stores the reason through the scene module's message error and gives -1, so a handler can refuse
// in a single return statement.
std::int32_t refuse(std::string why) {
  scene::set_last_message_error(std::move(why));
  return -1;
}

// ---- Modules ---------------------------------------------------------------------

std::string own_folder() {
  // dladdr maps the address of route_message to the file it was loaded from, so this is the folder
  // of the binary that holds the router, whether that is the program or a shared library.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&route_message), &info) != 0 && info.dli_fname != nullptr) {
    return std::filesystem::path(info.dli_fname).parent_path().string();
  }
  // When the lookup fails, the folder is the process's current directory at the time of the load.
  return ".";
}

// One mutex guards both the folder and the table of entries, because messages may arrive on
// several threads. The public methods each take it, so none of them may call another while holding
// it.
class Modules {
 public:
  void set_folder(const std::string& folder) {
    std::lock_guard g(lock_);
    folder_ = folder;
  }
  std::string folder() {
    std::lock_guard g(lock_);
    return folder_.empty() ? own_folder() : folder_;
  }
  // The entry of a module, loaded once; none (with the reason) when the
  // module or its entry is missing. Modules stay loaded for the process.
  void* entry(const char* file, const char* symbol, std::string& error) {
    // folder() takes lock_ itself and std::mutex is not recursive, so the path has to be built
    // before the guard on the next line; the other order would deadlock.
    const std::string path = (std::filesystem::path(folder()) / file).string();
    std::lock_guard g(lock_);
    // The full path is part of the key, so after set_folder names another folder the next lookup
    // misses and loads from there, while entries found earlier stay in the table.
    const std::string key = path + '\n' + symbol;
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    // RTLD_NOW binds every undefined symbol here, so a module with a missing dependency fails with
    // a reason now instead of in the middle of a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failure is not remembered: the next message tries the load again, which is how a module
    // put in the folder later gets found without a restart.
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "The module " + path + " cannot be loaded" + (why ? std::string(": ") + why : std::string(".")) ;
      return nullptr;
    }
    void* fn = dlsym(handle, symbol);
    if (fn == nullptr) {
      error = "The module " + path + " has no entry " + symbol + ".";
      return nullptr;
    }
    entries_.emplace(key, fn);
    return fn;
  }

 private:
  std::mutex lock_;
  std::string folder_;
  std::unordered_map<std::string, void*> entries_;
};

// The table is built on first use, and the language makes that initialisation thread-safe. The
// handlers and the folder functions all share this one object.
Modules& modules() {
  static Modules m;
  return m;
}

// ---- Handlers ----------------------------------------------------------------------

std::int32_t route_database(std::uint8_t* m, std::size_t length, const char* path) {
  return scene::handle_database_message(m, length, path);
}

std::int32_t route_import(std::uint8_t* m, std::size_t length, const char* path) {
  if (length < ImportMessage::kSize) {
    // The handle field takes bytes 4 to 7, so it is cleared only when the buffer reaches that far;
    // a 6-byte message is refused untouched.
    if (length >= 8) put_i32(m, 4, 0);
    return refuse("An import message needs 300 bytes.");
  }
  std::string error;
  auto entry = reinterpret_cast<ServiceEntry>(modules().entry(kImportModule, kImportEntry, error));
  if (entry == nullptr) {
    put_i32(m, 4, 0);  // no project handle
    return refuse(error);
  }
  return entry(m, length, path);
}

std::int32_t route_render(std::uint8_t* m, std::size_t length, const char* path) {
  if (length < RenderMessage::kSize) return refuse("A render message needs 308 bytes.");
  std::string error;
  auto entry = reinterpret_cast<ServiceEntry>(modules().entry(kRenderModule, kRenderEntry, error));
  if (entry == nullptr) return refuse(error);
  return entry(m, length, path);
}

// The ids of a selection list fit from byte 16 up to the capacity, and the
// list never holds more than kMaxSelection.
std::size_t list_capacity(const std::uint8_t* m, std::size_t room) {
  const std::int32_t asked = get_i32(m, 4);
  // A negative request must become 0 before the cast, or it would turn into a huge unsigned size.
  std::size_t cap = asked < 0 ? 0 : static_cast<std::size_t>(asked);
  cap = std::min({cap, room, kMaxSelection * 4});
  // Rounds down to whole 4-byte ids: 14 bytes become 12, room for three ids.
  return cap & ~std::size_t{3};
}

std::size_t viewport_length(std::int32_t cmd, const std::uint8_t* m) {
  switch (cmd) {
    case command::ViewportSetUp: return kViewportSetUpSize;
    case command::ViewportRegenerate: return kCameraMessageSize;
    // SIZE_MAX stands for unknown room, so only the message's own request and kMaxSelection limit
    // the length.
    case command::SelectionList: return ViewportMessageHeader::kSize + list_capacity(m, SIZE_MAX);
    default: return ViewportMessageHeader::kSize;
  }
}

std::int32_t route_viewport(std::uint8_t* m, std::size_t length, const char*) {
  const std::int32_t cmd = get_i32(m, 0);
  // A selection list must only bring its header. Asking viewport_length would demand the whole
  // claimed capacity, whereas a shorter buffer is accepted here and its capacity cut down below.
  const std::size_t needed = cmd == command::SelectionList ? ViewportMessageHeader::kSize : viewport_length(cmd, m);
  if (length < needed) {
    return refuse("Viewport message " + std::to_string(cmd) + " needs " + std::to_string(needed) + " bytes.");
  }
  // The module's entry receives no length, so the capacity field is the only bound it can see and
  // must be corrected before the call.
  if (cmd == command::SelectionList) {
    // The module writes ids up to the capacity: never beyond the buffer.
    put_i32(m, 4, static_cast<std::int32_t>(list_capacity(m, length - kSelectionIdsOffset)));
  }
  std::string error;
  auto entry = reinterpret_cast<ViewportEntry>(modules().entry(kViewportModule, kViewportEntry, error));
  if (entry == nullptr) return refuse(error);
  return entry(m);
}

using Handler = std::int32_t (*)(std::uint8_t*, std::size_t, const char*);
struct Route {
  std::int32_t first, last;
  Handler handler;
};

// Both ends of a range are included and the first match wins. The ranges rest on the numeric order
// of the command constants: a new constant whose value falls between two ends goes to that row's
// handler.
constexpr Route kRoutes[] = {
    {command::Open, command::Close, route_database},
    {command::Count, command::Count, route_database},
    {command::Get, command::GetTransform, route_database},
    {command::Put, command::PutTransform, route_database},
    {command::Add, command::AddTransform, route_database},
    {command::Import, command::Import, route_import},
    {command::Render, command::Render, route_render},
    {command::ViewportSetUp, command::SelectionRemove, route_viewport},
};

}  // namespace

// Everything thrown below ends in the catch-all, because an exception leaving a noexcept function
// would terminate the process.
std::int32_t route_message(std::uint8_t* m, std::size_t length, const char* path) noexcept {
  try {
    if (m == nullptr || length < 4) return refuse("The message is shorter than its command.");
    const std::int32_t cmd = get_i32(m, 0);
    for (const Route& r : kRoutes) {
      if (cmd >= r.first && cmd <= r.last) return r.handler(m, length, path);
    }
    // The status is written only when the whole header fits; a shorter unknown message is answered
    // by -1 and the error text alone.
    if (length >= kHeaderSize) put_i32(m, kStatusOffset, status_code(SceneStatus::UnknownCommand));
    return refuse("Command " + std::to_string(cmd) + " is not known.");
  } catch (...) {
    scene::note_exception();
    return -1;
  }
}

// Derives the length from the message itself for callers that pass none. It reads before any
// length is checked, so the buffer must already hold the fields its command uses, up to byte 23
// for a record.
std::size_t claimed_length(const std::uint8_t* m) noexcept {
  const std::int32_t cmd = get_i32(m, 0);
  switch (cmd) {
    case command::Get:
    case command::Put:
    case command::Add: {
      const std::int32_t n = get_i32(m, 20);
      // A record size below 0 or above kMaxRecordBytes counts as 0, which leaves the bare header
      // as the length.
      return kHeaderSize + (n >= 0 && n <= kMaxRecordBytes ? static_cast<std::size_t>(n) : 0);
    }
    case command::GetName:
    case command::PutName:
    case command::AddName: return kHeaderSize + kNameLength;
    case command::GetTransform:
    case command::PutTransform:
    case command::AddTransform: return kHeaderSize + kTransformBytes;
    case command::Import: return ImportMessage::kSize;
    case command::Render: return RenderMessage::kSize;
    default:
      if (cmd >= command::ViewportSetUp && cmd <= command::SelectionRemove) return viewport_length(cmd, m);
      return kHeaderSize;
  }
}

void set_module_folder(const std::string& folder) { modules().set_folder(folder); }
std::string module_folder() { return modules().folder(); }

}  // namespace quillan::route

extern "C" std::int32_t RouteThis(std::uint8_t* message, const char* path) {
  // The null test has to come first, since claimed_length reads the command straight away. This
  // path sets no error text.
  if (message == nullptr) return -1;
  return quillan::route::route_message(message, quillan::route::claimed_length(message), path);
}

// The pointer reaches into a string that this function does not own, so a caller should copy the
// text before sending the next message.
extern "C" const char* RouteLastError() { return quillan::scene::last_message_error().c_str(); }

extern "C" const char* RouteLastWarning() { return quillan::scene::last_message_warning().c_str(); }
