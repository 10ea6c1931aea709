// The flat exports: the file-handle registry and thin wrappers over the
// reader and writer.  No exception leaves them.
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "quillan/dxf.h"

namespace quillan::dxf {

namespace {

// Why the last write of this thread failed ("" after one that did not).
thread_local std::string last_write_error;

void keep_write_error(const char* text) {
  try {
    last_write_error = text;
  } catch (const std::bad_alloc&) {
    last_write_error.clear();  // no room for the text: the status says it failed
  }
}

struct OpenFile {
  std::FILE* file = nullptr;
  Result last;
  ~OpenFile() {
    if (file) std::fclose(file);
  }
};

// File handles are small numbers, never 0, not reused while open.
struct Registry {
  std::map<int32_t, std::unique_ptr<OpenFile>> files;
  int32_t next = 1;

  OpenFile* find(int32_t id) {
    auto it = files.find(id);
    return it == files.end() ? nullptr : it->second.get();
  }
  int32_t add(std::unique_ptr<OpenFile> f) {
    for (;;) {
      const int32_t id = next;
      next = next == INT32_MAX ? 1 : next + 1;
      if (files.count(id) == 0) {
        files.emplace(id, std::move(f));
        return id;
      }
    }
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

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

int32_t tg_dxf_open(const char* path, int32_t mode) noexcept {
  if (path == nullptr || mode != 0) return 0;
  try {
    auto f = std::make_unique<OpenFile>();
    f->file = std::fopen(path, "rb");
    if (f->file == nullptr) return 0;
    return registry().add(std::move(f));
  } catch (...) {
    return 0;
  }
}

int32_t tg_dxf_close(int32_t file) noexcept {
  return registry().files.erase(file) ? 0 : 1;
}

int32_t tg_dxfi_load_dxf_file(int32_t file, data_area* area) noexcept {
  OpenFile* f = registry().find(file);
  if (f == nullptr || area == nullptr) return TG_DXF_BAD_ARGUMENT;
  std::clearerr(f->file);
  if (std::fseek(f->file, 0, SEEK_SET) != 0) {
    f->last.status = TG_DXF_READ_ERROR;
    f->last.line = 0;
    return TG_DXF_READ_ERROR;
  }
  Result r = load(f->file, *area);
  try {
    f->last = std::move(r);
  } catch (...) {
    f->last.message.clear();
  }
  return f->last.status;
}

int32_t tg_dxf_get_error(int32_t file, char* buffer, int32_t size) noexcept {
  OpenFile* f = registry().find(file);
  if (buffer && size > 0) {
    const std::string& m = f ? f->last.message : std::string();
    const size_t n = std::min(m.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, m.data(), n);
    buffer[n] = '\0';
  }
  if (f == nullptr) return 0;
  return f->last.line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(f->last.line);
}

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
    default: return "unknown status";
  }
}

int32_t tg_output_dxf_file(scrn_glb* ctx, const char* path) noexcept {
  if (ctx == nullptr || ctx->area == nullptr) {
    keep_write_error("no drawing was given to write");
    return 1;
  }
  const int32_t release = ctx->dxf_release;
  if (release >= TG_DXF_R13 || release <= -TG_DXF_R13) {
    keep_write_error("only release 12 is written");
    return 1;
  }
  return tg_dxfo_write_data_area(ctx->area, ctx->layers, TG_SCRN_LAYERS, release, path) == TG_DXF_OK ? 0 : 1;
}

int32_t tg_dxfo_write_data_area(const data_area* area, const layer_tbl* const* layers,
                                int32_t layer_count, int32_t release, const char* path) noexcept {
  if (area == nullptr) {
    keep_write_error("no drawing was given to write");
    return TG_DXF_BAD_ARGUMENT;
  }
  try {
    WriteOptions options;
    options.release = release;
    if (layers != nullptr && layer_count > 0) {
      options.write_layer = [layers, layer_count](const layer_tbl& layer) {
        for (int32_t i = 0; i < layer_count; ++i)
          if (layers[i] && (layers[i] == &layer ||
                            std::strncmp(layers[i]->name, layer.name, TG_NAME_LEN) == 0))
            return true;
        return false;
      };
    }
    const Result r = write_file(*area, options, path);
    keep_write_error(r ? "" : r.message.c_str());
    return r.status;
  } catch (const std::bad_alloc&) {
    keep_write_error("not enough memory");
    return TG_DXF_NO_MEMORY;
  }
}

const char* tg_dxf_write_error(void) noexcept { return last_write_error.c_str(); }

}  // extern "C"
