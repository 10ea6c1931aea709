// Scene service messages as they travel: the 28-byte header, the command
// codes, the reply status, and the import, render and viewport layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "quillan/byte_codec.h"

namespace quillan {

// ---- Command codes ------------------------------------------------------
namespace command {
inline constexpr std::int32_t Open = 259;          // open a database file (path)
inline constexpr std::int32_t Close = 260;         // write and close it (path, Database)
inline constexpr std::int32_t Count = 269;         // record count back in RecordIndex
inline constexpr std::int32_t Get = 279;
inline constexpr std::int32_t GetName = 280;
inline constexpr std::int32_t GetTransform = 281;
inline constexpr std::int32_t Put = 289;
inline constexpr std::int32_t PutName = 290;
inline constexpr std::int32_t PutTransform = 291;
inline constexpr std::int32_t Add = 299;
inline constexpr std::int32_t AddName = 300;
inline constexpr std::int32_t AddTransform = 301;
inline constexpr std::int32_t Import = 513;        // DXF to a new project
inline constexpr std::int32_t Render = 769;        // one rendering phase
inline constexpr std::int32_t ViewportSetUp = 1025;
inline constexpr std::int32_t ViewportRelease = 1026;
inline constexpr std::int32_t ViewportRegenerate = 1027;
inline constexpr std::int32_t SelectionClear = 1028;
inline constexpr std::int32_t SelectionCount = 1029;
inline constexpr std::int32_t SelectionList = 1030;
inline constexpr std::int32_t SelectionAdd = 1031;
inline constexpr std::int32_t SelectionRemove = 1032;
}  // namespace command

// ---- Record types and kinds -----------------------------------------------
namespace record_type {
inline constexpr std::int32_t Object = 3;
inline constexpr std::int32_t RenderSettings = 8;
inline constexpr std::int32_t Camera = 9;
inline constexpr std::int32_t Light = 10;
inline constexpr std::int32_t LayerList = 11;
inline constexpr std::int32_t MaterialPart = 12;  // layers, pigments, anomalies, finishes
inline constexpr std::int32_t ColourMap = 13;
inline constexpr std::int32_t MaterialHeader = 15;
}  // namespace record_type

namespace record_kind {
inline constexpr std::int32_t MaterialHeader = 167;
inline constexpr std::int32_t LayerList = 167;
inline constexpr std::int32_t MaterialLayer = 94;
inline constexpr std::int32_t Pigment = 127;
inline constexpr std::int32_t Anomaly = 174;
inline constexpr std::int32_t Finish = 65;
inline constexpr std::int32_t TextureTransform = 192;
}  // namespace record_kind

// ---- Reply status -----------------------------------------------------------
// Every reply to a database message carries its status in the header's Spare
// field (offset 24), which senders never set. RouteThis returns 0 for a done
// database message and -1 for a failed one.
enum class SceneStatus : std::int32_t {
  Done = 0,
  NotFound = 1,          // no record at that index; the data is left untouched
  UnknownDatabase = 2,   // the handle is unknown or already closed
  BadMessage = 3,        // buffer too short for its command, bad length, no path
  UnknownCommand = 4,
  NotSceneDatabase = 5,  // the file is not a scene database
  NewerDatabase = 6,     // made by a newer version of the scene service
  FileError = 7,         // the file cannot be created, opened, read or written
  ModuleMissing = 8,     // the module that answers the command is not installed
  BadRecord = 9,         // a stored record or instance is damaged or of another kind
  BadPath = 10,          // a path does not fit its 96-byte field
  InternalError = 11,    // a fault of the service itself; the text says which
};

inline constexpr std::int32_t status_code(SceneStatus s) { return static_cast<std::int32_t>(s); }

inline const char* status_text(SceneStatus s) {
  switch (s) {
    case SceneStatus::Done: return "done";
    case SceneStatus::NotFound: return "no such record";
    case SceneStatus::UnknownDatabase: return "the database is not open";
    case SceneStatus::BadMessage: return "malformed message";
    case SceneStatus::UnknownCommand: return "unknown command";
    case SceneStatus::NotSceneDatabase: return "not a scene database";
    case SceneStatus::NewerDatabase: return "made by a newer version";
    case SceneStatus::FileError: return "file error";
    case SceneStatus::ModuleMissing: return "module not installed";
    case SceneStatus::BadRecord: return "damaged record";
    case SceneStatus::BadPath: return "path too long";
    case SceneStatus::InternalError: return "internal error";
  }
  return "unknown status";
}

// ---- The header ---------------------------------------------------------------
inline constexpr std::size_t kHeaderSize = 28;
inline constexpr std::size_t kNameLength = 32;          // name records, camera names
inline constexpr std::size_t kTransformBytes = 192;     // follow the header, DataLength 0
inline constexpr std::int32_t kMaxRecordBytes = 65536;  // larger DataLength is refused

struct SceneHeader {
  std::int32_t Command = 0;
  std::int32_t Database = 0;     // handle; the slot in viewport messages
  std::int32_t RecordType = 0;
  std::int32_t RecordIndex = 0;  // 1-based, in and out
  std::int32_t Kind = 0;
  std::int32_t DataLength = 0;
  std::int32_t Spare = 0;        // the reply status

  template <class Self, class V>
  static constexpr void fields(Self& h, V& v) {
    v(0, h.Command);
    v(4, h.Database);
    v(8, h.RecordType);
    v(12, h.RecordIndex);
    v(16, h.Kind);
    v(20, h.DataLength);
    v(24, h.Spare);
  }
  void encode(std::uint8_t* m) const { bytes::write_fields(*this, m); }
  static SceneHeader decode(const std::uint8_t* m) { return bytes::read_fields<SceneHeader>(m); }
  bool operator==(const SceneHeader&) const = default;
};
static_assert(bytes::field_extent<SceneHeader>() == kHeaderSize);

inline constexpr std::size_t kStatusOffset = 24;
inline SceneStatus reply_status(const std::uint8_t* m) {
  return static_cast<SceneStatus>(bytes::get_i32(m, kStatusOffset));
}

// ---- Import (513) and render (769) --------------------------------------------------
// Both carry three 96-byte path fields, at 12, 108 and 204.
namespace detail {
inline constexpr std::size_t kPathOffsets[3] = {12, 108, 204};
inline constexpr std::size_t kPathsEnd = kPathOffsets[2] + bytes::kPathFieldSize;
static_assert(kPathOffsets[1] == kPathOffsets[0] + bytes::kPathFieldSize &&
              kPathOffsets[2] == kPathOffsets[1] + bytes::kPathFieldSize);

// Writes the three fields, or refuses the first that does not fit (nothing written).
[[nodiscard]] inline bool put_paths(std::uint8_t* m, const std::string& a, const std::string& b, const std::string& c,
                                    std::string& error) {
  for (const std::string* p : {&a, &b, &c}) {
    if (!bytes::path_fits(*p)) {
      error = bytes::path_error(*p);
      return false;
    }
  }
  (void)bytes::put_path(m, kPathOffsets[0], a);
  (void)bytes::put_path(m, kPathOffsets[1], b);
  (void)bytes::put_path(m, kPathOffsets[2], c);
  return true;
}
// False when a field has no zero byte.
inline bool get_paths(const std::uint8_t* m, std::string& a, std::string& b, std::string& c) {
  auto pa = bytes::get_path(m, kPathOffsets[0]), pb = bytes::get_path(m, kPathOffsets[1]),
       pc = bytes::get_path(m, kPathOffsets[2]);
  if (!pa || !pb || !pc) return false;
  a = std::move(*pa), b = std::move(*pb), c = std::move(*pc);
  return true;
}
}  // namespace detail

// 300 bytes; the reply holds the new, open project's handle in Database (0
// on failure).
struct ImportMessage {
  static constexpr std::size_t kSize = 300;
  std::int32_t Command = command::Import;
  std::int32_t Database = 0;
  std::int32_t RecordType = record_type::Object;
  std::string ConverterPath;  // at 12
  std::string SourcePath;     // at 108
  std::string ProjectPath;    // at 204

  // Writes all 300 bytes, or refuses a path that does not fit (error says
  // which) and writes nothing.
  [[nodiscard]] bool encode(std::uint8_t* m, std::string& error) const {
    if (!detail::put_paths(m, ConverterPath, SourcePath, ProjectPath, error)) return false;
    bytes::put_i32(m, 0, Command);
    bytes::put_i32(m, 4, Database);
    bytes::put_i32(m, 8, RecordType);
    return true;
  }
  // None when a path field has no zero byte.
  static std::optional<ImportMessage> decode(const std::uint8_t* m) {
    ImportMessage r;
    if (!detail::get_paths(m, r.ConverterPath, r.SourcePath, r.ProjectPath)) return std::nullopt;
    r.Command = bytes::get_i32(m, 0);
    r.Database = bytes::get_i32(m, 4);
    r.RecordType = bytes::get_i32(m, 8);
    return r;
  }
};
static_assert(detail::kPathsEnd == ImportMessage::kSize, "the import message ends with its paths");

// 308 bytes; the call's result is the phase's: -2 once the image is
// complete, -1 on failure.
struct RenderMessage {
  static constexpr std::size_t kSize = 308;
  static constexpr std::size_t kHdcOffset = detail::kPathsEnd;
  static constexpr std::size_t kPhaseOffset = kHdcOffset + 4;
  std::int32_t Command = command::Render;
  std::int32_t SettingsIndex = 1;
  std::int32_t Zero = 0;
  std::string Format = "BMP";  // at 12
  std::string ProjectPath;     // at 108
  std::string TempImagePath;   // at 204
  std::int32_t Hdc = 0;        // at 300; 0 = no device context
  std::int32_t Phase = 1;      // at 304; 1 start, 2 next step, 3 finish

  [[nodiscard]] bool encode(std::uint8_t* m, std::string& error) const {
    if (!detail::put_paths(m, Format, ProjectPath, TempImagePath, error)) return false;
    bytes::put_i32(m, 0, Command);
    bytes::put_i32(m, 4, SettingsIndex);
    bytes::put_i32(m, 8, Zero);
    bytes::put_i32(m, kHdcOffset, Hdc);
    bytes::put_i32(m, kPhaseOffset, Phase);
    return true;
  }
  static std::optional<RenderMessage> decode(const std::uint8_t* m) {
    RenderMessage r;
    if (!detail::get_paths(m, r.Format, r.ProjectPath, r.TempImagePath)) return std::nullopt;
    r.Command = bytes::get_i32(m, 0);
    r.SettingsIndex = bytes::get_i32(m, 4);
    r.Zero = bytes::get_i32(m, 8);
    r.Hdc = bytes::get_i32(m, kHdcOffset);
    r.Phase = bytes::get_i32(m, kPhaseOffset);
    return r;
  }
};
static_assert(RenderMessage::kPhaseOffset + 4 == RenderMessage::kSize, "the render message ends with its phase");

// ---- Viewport messages (1025-1032) ------------------------------------------------
// The first 16 bytes; 1027 instead carries a SceneHeader whose Kind is the
// slot, then the camera record data from byte 28.
struct ViewportMessageHeader {
  static constexpr std::size_t kSize = 16;
  std::int32_t Command = 0;
  std::int32_t Slot = 0;  // 1030: capacity in bytes; replies: count, hits, 4n
  std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

  template <class Self, class V>
  static constexpr void fields(Self& h, V& v) {
    v(0, h.Command);
    v(4, h.Slot);
    v(8, h.X1);
    v(10, h.Y1);
    v(12, h.X2);
    v(14, h.Y2);
  }
  void encode(std::uint8_t* m) const { bytes::write_fields(*this, m); }
  static ViewportMessageHeader decode(const std::uint8_t* m) { return bytes::read_fields<ViewportMessageHeader>(m); }
};
static_assert(bytes::field_extent<ViewportMessageHeader>() == ViewportMessageHeader::kSize);

// The viewport record (1025) and the selection ids (1030) follow the header.
inline constexpr std::size_t kViewportRecordOffset = ViewportMessageHeader::kSize;
inline constexpr std::size_t kViewportRecordSize = 268;
inline constexpr std::size_t kViewportSetUpSize = kViewportRecordOffset + kViewportRecordSize;  // 284
inline constexpr std::size_t kCameraMessageSize = 196;  // 1027: a header and a camera record
inline constexpr std::size_t kSelectionIdsOffset = ViewportMessageHeader::kSize;
// The most object ids a selection list (1030) answers with.
inline constexpr std::size_t kMaxSelection = 250;
// Viewer slots 1..kViewerSlots: one per viewer window of the program.
inline constexpr int kViewerSlots = 4;

// The viewport module selects its case by the low 16 bits of the command's
// distance from 1025: viewport_case(command::ViewportRelease) is 1, and so on.
constexpr std::uint16_t viewport_case(std::int32_t command) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(command) - static_cast<std::uint32_t>(command::ViewportSetUp));
}

}  // namespace quillan
