// The viewport record of one viewer slot and the screen-line work file
// (VIEWPORT.LSn), shared by the program, the viewport module (wireview) and
// the redraw library. Both travel as bytes: the record in the viewport
// messages and the redraw call, the file on disk; each is encoded and
// decoded at its byte offsets.
//
// File handles. LsHandle and NdHandle hold plain POSIX file descriptors (or
// -1): the program, the module and the redraw library share one process, and
// a descriptor already is a small 32-bit id issued by the system. Each side
// closes only the descriptors it opened itself: the program its LsHandle
// (opened read-only after each regeneration), the module its own work files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "quillan/byte_codec.h"
#include "quillan/scene_message.h"

namespace quillan {

struct ViewportRecord {
  static constexpr std::size_t kSize = kViewportRecordSize;  // 268
  static constexpr std::size_t kNdHeaderOffset = 232;  // bytes 232..267 are the ND file's header
  static constexpr std::size_t kNdHeaderSize = 36;

  std::int32_t LsHandle = -1;  // -1: none
  std::int32_t NdHandle = -1;
  std::int32_t Database = 0;
  std::array<std::uint8_t, bytes::kPathFieldSize> LsPath{};  // path, a zero byte, blank padding
  std::array<std::uint8_t, bytes::kPathFieldSize> NdPath{};
  std::uint32_t CellTableA = 0;  // opaque token of the module's head table, 0 none
  std::uint32_t CellTableB = 0;
  std::array<std::int32_t, 3> Reserved{};
  double Aspect = 1.0;
  std::int32_t ObjectCount = 0;
  std::uint32_t ScreenWidth = 0;
  std::uint32_t ScreenHeight = 0;
  std::int32_t CellCountA = 0;
  std::int32_t CellCountB = 0;
  std::int32_t TableOffsetA = 0;
  std::int32_t TableOffsetB = 0;
  std::int32_t BlocksOffset = 0;
  std::int32_t Spare = 0;

  bool operator==(const ViewportRecord&) const = default;

  // The path fields' text, none when a field holds no zero byte.
  std::optional<std::string> ls_path() const { return bytes::get_path(LsPath.data(), 0); }
  std::optional<std::string> nd_path() const { return bytes::get_path(NdPath.data(), 0); }
  // False (nothing written) for a path that does not fit.
  [[nodiscard]] bool set_ls_path(const std::string& p) { return bytes::put_path(LsPath.data(), 0, p); }
  [[nodiscard]] bool set_nd_path(const std::string& p) { return bytes::put_path(NdPath.data(), 0, p); }

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.LsHandle);
    v(4, r.NdHandle);
    v(8, r.Database);
    v(12, r.LsPath);
    v(108, r.NdPath);
    v(204, r.CellTableA);
    v(208, r.CellTableB);
    v(212, r.Reserved);
    v(224, r.Aspect);
    bytes::walk::Shifted<V> nd{v, kNdHeaderOffset};
    nd_fields(r, nd);
  }
  // The 36 bytes from ObjectCount to Spare, the ND file's header as well.
  template <class Self, class V>
  static constexpr void nd_fields(Self& r, V& v) {
    v(0, r.ObjectCount);
    v(4, r.ScreenWidth);
    v(8, r.ScreenHeight);
    v(12, r.CellCountA);
    v(16, r.CellCountB);
    v(20, r.TableOffsetA);
    v(24, r.TableOffsetB);
    v(28, r.BlocksOffset);
    v(32, r.Spare);
  }

  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  void encode_nd_header(std::uint8_t* h) const {
    bytes::walk::Writer w{h};
    nd_fields(*this, w);
  }
  static ViewportRecord decode(const std::uint8_t* d) { return bytes::read_fields<ViewportRecord>(d); }
};
static_assert(bytes::field_extent<ViewportRecord>() == ViewportRecord::kSize);
static_assert(bytes::extent_of<ViewportRecord>([](auto& r, auto& v) { ViewportRecord::nd_fields(r, v); }) ==
              ViewportRecord::kNdHeaderSize);

// VIEWPORT.LSn, little-endian:
//   0                 i32 ObjectCount N
//   4                 i32[N] offset of each walked object's ObjectStart, 0 when it drew nothing
//   4 + 4N            ScreenBounds: u16 0, 0, ScreenWidth, ScreenHeight
//   per object        ObjectStart (i32 id, u16 0, u16 0x8000), line records
//                     (u16 X1, Y1, X2, Y2; pixels, origin top left, 0..W and 0..H
//                     inclusive), ObjectBounds (u16 XMin, YMin, XMax, YMax | 0x8000)
//   end               a copy of the last ObjectBounds, or of ScreenBounds
// Bit 15 of a record's fourth word marks ObjectStart and ObjectBounds; screen
// sizes stay below 32768 so that no line record carries it.
namespace ls_file {
inline constexpr std::size_t kTableOffset = 4;
inline constexpr std::size_t kRecordSize = 8;
inline constexpr std::uint16_t kMarker = 0x8000;
inline constexpr std::uint32_t kMaxScreenSide = 32767;

struct Record {
  std::uint16_t W[4]{};
  static_assert(sizeof W == kRecordSize);
  bool marked() const { return (W[3] & kMarker) != 0; }
  void encode(std::uint8_t* d) const {
    for (std::size_t i = 0; i < 4; ++i) bytes::put_u16(d, 2 * i, W[i]);
  }
  static Record decode(const std::uint8_t* d) {
    return {{bytes::get_u16(d, 0), bytes::get_u16(d, 2), bytes::get_u16(d, 4), bytes::get_u16(d, 6)}};
  }
  bool operator==(const Record&) const = default;
};

inline Record object_start(std::int32_t id) {
  const auto u = static_cast<std::uint32_t>(id);
  return {{static_cast<std::uint16_t>(u & 0xFFFFu), static_cast<std::uint16_t>(u >> 16), 0, kMarker}};
}
inline bool is_object_start(const Record& r) { return r.W[2] == 0 && r.W[3] == kMarker; }
inline Record screen_bounds(std::uint32_t w, std::uint32_t h) {
  return {{0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)}};
}
}  // namespace ls_file

}  // namespace quillan
