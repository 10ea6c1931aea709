// The flat exports: the file-handle registry and thin wrappers over the
// reader and writer.  No exception leaves them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "quillan/dxf.h"

namespace quillan::dxf {

namespace {

// Owns its stream: erasing the registry entry, or dropping the object before it is registered,
// closes the file.
struct OpenFile {
  std::FILE* file = nullptr;
  // The outcome of the latest load through this handle, which tg_dxf_get_error and
  // tg_dxf_get_warning read.
  Result last;
  ~OpenFile() {
    if (file) std::fclose(file);
  }
};

// File handles are small numbers, never 0, not reused while open.
struct Registry {
  std::map<int32_t, std::unique_ptr<OpenFile>> files;
  int32_t next = 1;

  // The pointer is borrowed from the registry and is good only until the handle is closed.
  OpenFile* find(int32_t id) {
    auto it = files.find(id);
    return it == files.end() ? nullptr : it->second.get();
  }
  // Tries numbers from next onwards until one is free: with next at 5 while 5 and 6 are open, the
  // file gets 7.
  int32_t add(std::unique_ptr<OpenFile> f) {
    for (;;) {
      const int32_t id = next;
      // Wraps to 1 before the increment could overflow, which also keeps 0 free as the failure
      // value of tg_dxf_open.
      next = next == INT32_MAX ? 1 : next + 1;
      if (files.count(id) == 0) {
        files.emplace(id, std::move(f));
        return id;
      }
    }
  }
};

// Built on first use; files still open when the program ends are closed as the static is
// destroyed.
Registry& registry() {
  static Registry r;
  return r;
}

// The last write of the flat calls on this thread.
Result& last_write() {
  // Each thread has its own result, so the error or warning of a write must be asked for on the
  // thread that wrote.
  thread_local Result r;
  return r;
}

// Hands the status back so that a caller can record and return it in one statement.
int32_t remember_write(int32_t status, const char* message) noexcept {
  Result& r = last_write();
  r.status = status;
  r.line = 0;
  // Emptied before the assignment, so running out of memory leaves no message rather than that of
  // an earlier write.
  r.message.clear();
  try {
    r.message = message;
  } catch (const std::bad_alloc&) {  // the status still tells
  }
  return status;
}

// The size includes the terminator: 5 bytes hold four characters of a longer message. Without a
// buffer or room nothing is written.
void copy_text(const std::string& m, char* buffer, int32_t size) noexcept {
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(m.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, m.data(), n);
  buffer[n] = '\0';
}

}  // namespace

// Works without a handle: the outcome goes only to the caller, not to the registry or the last
// write.
Result load_file(const char* path, data_area& area) noexcept {
  Result r;
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) {
    r.status = TG_DXF_READ_ERROR;
    r.message = "the file cannot be opened";
    return r;
  }
  r = load(f, area);
  std::fclose(f);
  return r;
}

}  // namespace quillan::dxf

using namespace quillan::dxf;

extern "C" {

// Returns 0 for every failure; mode 0 is the only one accepted.
int32_t tg_dxf_open(const char* path, int32_t mode) noexcept {
  if (path == nullptr || mode != 0) return 0;
  try {
    // Allocated before the file is opened, so the stream has an owner at once and is closed if
    // registering it throws.
    auto f = std::make_unique<OpenFile>();
    f->file = std::fopen(path, "rb");
    if (f->file == nullptr) return 0;
    return registry().add(std::move(f));
  } catch (const std::bad_alloc&) {
    return 0;  // no room for the handle: the file is not open
  }
}

int32_t tg_dxf_close(int32_t file) noexcept {
  // erase returns how many entries it removed, so an unknown or already closed handle gives 1.
  return registry().files.erase(file) ? 0 : 1;
}

// May be called repeatedly on one handle, since each load starts again from the first byte. A bad
// argument is returned without being recorded in the handle.
int32_t tg_dxfi_load_dxf_file(int32_t file, data_area* area) noexcept {
  OpenFile* f = registry().find(file);
  if (f == nullptr || area == nullptr) return TG_DXF_BAD_ARGUMENT;
  // fseek resets the end-of-file mark but not the error mark. One left by an earlier load would
  // make FileSource take a normal end of file for a read error.
  std::clearerr(f->file);
  if (std::fseek(f->file, 0, SEEK_SET) != 0) {
    f->last.status = TG_DXF_READ_ERROR;
    f->last.line = 0;
    return TG_DXF_READ_ERROR;
  }
  f->last = load(f->file, *area);
  return f->last.status;
}

// The message goes to the buffer and the line number is the return value, held at INT32_MAX if
// larger. An unknown handle gives an empty text and 0.
int32_t tg_dxf_get_error(int32_t file, char* buffer, int32_t size) noexcept {
  OpenFile* f = registry().find(file);
  copy_text(f ? f->last.message : std::string(), buffer, size);
  if (f == nullptr) return 0;
  return f->last.line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(f->last.line);
}

// Answers only after a load that succeeded. The return value adds up the skipped counts of all
// kinds: 3 of one and 2 of another give 5.
int32_t tg_dxf_get_warning(int32_t file, char* buffer, int32_t size) noexcept {
  OpenFile* f = registry().find(file);
  copy_text(f && f->last ? f->last.warning : std::string(), buffer, size);
  if (f == nullptr || !f->last) return 0;
  uint64_t left_out = 0;
  for (const auto& [kind, n] : f->last.skipped) left_out += n;
  return left_out > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left_out);
}

// The texts are literals, so the caller may keep the pointer and must not free it.
const char* tg_dxf_status_text(int32_t status) noexcept {
  switch (status) {
    case TG_DXF_OK: return "done";
    case TG_DXF_BAD_ARGUMENT: return "no such file or store";
    case TG_DXF_READ_ERROR: return "the file cannot be read";
    case TG_DXF_TRUNCATED: return "the file is cut short";
    case TG_DXF_SYNTAX: return "the file is not DXF as it should be";
    case TG_DXF_LIMIT: return "the file holds more than the reader accepts";
    case TG_DXF_BAD_INDEX: return "a face or mesh names vertices the file does not hold";
    case TG_DXF_BLOCK_CYCLE: return "a block inserts itself";
    case TG_DXF_NO_MEMORY: return "not enough memory";
    case TG_DXF_UNSUPPORTED: return "a kind of DXF that is not read or written here";
    case TG_DXF_WRITE_ERROR: return "the file cannot be written";
    case TG_DXF_INTERNAL: return "an internal error of the DXF reader or writer";
    default: return "unknown status";
  }
}


// Returns just 0 or 1; the reason for a 1 is kept for tg_dxf_write_error.
int32_t tg_output_dxf_file(scrn_glb* ctx, const char* path) noexcept {
  if (ctx == nullptr || ctx->area == nullptr) {
    remember_write(TG_DXF_BAD_ARGUMENT, "no drawing was given to write");
    return 1;
  }
  const int32_t release = ctx->dxf_release;
  // The release may carry either sign, and its magnitude must stay below TG_DXF_R13.
  if (release >= TG_DXF_R13 || release <= -TG_DXF_R13) {
    remember_write(TG_DXF_UNSUPPORTED, "only release 12 is written");
    return 1;
  }
  return tg_dxfo_write_data_area(ctx->area, ctx->layers, TG_SCRN_LAYERS, release, path) == TG_DXF_OK ? 0 : 1;
}

int32_t tg_dxfo_write_data_area(const data_area* area, const layer_tbl* const* layers,
                                int32_t layer_count, int32_t release, const char* path) noexcept {
  if (area == nullptr) return remember_write(TG_DXF_BAD_ARGUMENT, "no drawing was given to write");
  try {
    WriteOptions options;
    options.release = release;
    // Without a layer list write_layer stays unset.
    if (layers != nullptr && layer_count > 0) {
      // The filter holds the caller's array by pointer, which is enough because write_file returns
      // before this call does. Empty entries are skipped, and a layer matches by address or by
      // equal name, so a list taken from another store works too.
      options.write_layer = [layers, layer_count](const layer_tbl& layer) {
        for (int32_t i = 0; i < layer_count; ++i)
          if (layers[i] && (layers[i] == &layer ||
                            std::strncmp(layers[i]->name, layer.name, TG_NAME_LEN) == 0))
            return true;
        return false;
      };
    }
    Result r = write_file(*area, options, path);
    // Replaces status, message and warning together. The status is then read from the stored
    // result, as r has been moved from.
    last_write() = std::move(r);
    return last_write().status;
  } catch (const std::bad_alloc&) {
    return remember_write(TG_DXF_NO_MEMORY, "not enough memory");
  }
}


// The text belongs to this thread's last result and changes with its next write, so a caller that
// needs it longer must copy it.
const char* tg_dxf_write_error(void) noexcept {
  const Result& r = last_write();
  return r ? "" : r.message.c_str();
}

// Empty after a failed write, whose text comes from tg_dxf_write_error instead.
const char* tg_dxf_write_warning(void) noexcept {
  const Result& r = last_write();
  return r ? r.warning.c_str() : "";
}

}  // extern "C"
