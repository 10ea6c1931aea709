// The one little-endian codec for everything that travels as bytes: scene
// messages, scene records, instance blobs. Values are read and written at
// byte offsets; a buffer is never cast to a struct, since doubles lie at
// offsets that are not multiples of 8.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillan::bytes {

// Unsigned integers of any width, least significant byte first. On a
// little-endian host those are the value's own bytes, copied in one move.
template <class U>
inline void put_le(std::uint8_t* base, std::size_t off, U v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(base + off, &v, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof(U); ++i) base[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}
template <class U>
inline U get_le(const std::uint8_t* base, std::size_t off) {
  U v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, base + off, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | static_cast<U>(base[off + i]) << (8 * i));
  }
  return v;
}

inline void put_u8(std::uint8_t* base, std::size_t off, std::uint8_t v) { base[off] = v; }
inline std::uint8_t get_u8(const std::uint8_t* base, std::size_t off) { return base[off]; }
inline void put_u16(std::uint8_t* base, std::size_t off, std::uint16_t v) { put_le(base, off, v); }
inline std::uint16_t get_u16(const std::uint8_t* base, std::size_t off) { return get_le<std::uint16_t>(base, off); }
inline void put_u32(std::uint8_t* base, std::size_t off, std::uint32_t v) { put_le(base, off, v); }
inline std::uint32_t get_u32(const std::uint8_t* base, std::size_t off) { return get_le<std::uint32_t>(base, off); }
inline void put_u64(std::uint8_t* base, std::size_t off, std::uint64_t v) { put_le(base, off, v); }
inline std::uint64_t get_u64(const std::uint8_t* base, std::size_t off) { return get_le<std::uint64_t>(base, off); }

inline void put_i16(std::uint8_t* base, std::size_t off, std::int16_t v) { put_u16(base, off, static_cast<std::uint16_t>(v)); }
inline std::int16_t get_i16(const std::uint8_t* base, std::size_t off) { return static_cast<std::int16_t>(get_u16(base, off)); }
inline void put_i32(std::uint8_t* base, std::size_t off, std::int32_t v) { put_u32(base, off, static_cast<std::uint32_t>(v)); }
inline std::int32_t get_i32(const std::uint8_t* base, std::size_t off) { return static_cast<std::int32_t>(get_u32(base, off)); }

inline void put_f64(std::uint8_t* base, std::size_t off, double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  put_u64(base, off, u);
}
inline double get_f64(const std::uint8_t* base, std::size_t off) {
  const std::uint64_t u = get_u64(base, off);
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// n consecutive doubles from off.
inline void put_f64s(std::uint8_t* base, std::size_t off, const double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put_f64(base, off + 8 * i, v[i]);
}
inline void get_f64s(const std::uint8_t* base, std::size_t off, double* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) v[i] = get_f64(base, off + 8 * i);
}

// ---- Text ---------------------------------------------------------------
// The program's strings are UTF-8; record text fields are single-byte
// Latin-1. A character outside Latin-1 (or a broken UTF-8 sequence) becomes
// "?". Latin-1 to UTF-8 and back is lossless, so a field read and written
// back keeps every byte.

inline std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Lead byte: number of continuation bytes, or a stray byte.
    const std::size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    bool ok = extra != 0 && i + extra < utf8.size();
    std::uint32_t cp = c & (0x3Fu >> extra);
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(utf8[i + k]);
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    if (!ok) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
    i += extra + 1;
  }
  return out;
}

inline std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A fixed-width text field: filled from the left, blank padded, no
// terminator; text longer than the field is cut at its width.
inline void put_text(std::uint8_t* base, std::size_t off, std::size_t width, std::string_view latin1) {
  const std::size_t n = latin1.size() < width ? latin1.size() : width;
  std::memcpy(base + off, latin1.data(), n);
  std::memset(base + off + n, ' ', width - n);
}
// The field as it lies, padding included.
inline std::string get_text(const std::uint8_t* base, std::size_t off, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(base + off), width);
}
inline void put_utf8_text(std::uint8_t* base, std::size_t off, std::size_t width, std::string_view utf8) {
  put_text(base, off, width, utf8_to_latin1(utf8));
}
inline std::string get_utf8_text(const std::uint8_t* base, std::size_t off, std::size_t width) {
  return latin1_to_utf8(get_text(base, off, width));
}

// ---- Field walks ----------------------------------------------------------
// A layout lists its fields once, in a static constexpr fields(record,
// visitor) that visits each field at its byte offset: v(off, member) for
// numbers, arrays of numbers or bytes and nested layouts (themselves with
// fields and kBytes), v.text(off, width, member) for Latin-1 text.  Writing
// and reading walk that one list, so the two directions cannot disagree, and
// the same walk at compile time proves that the fields tile the layout: each
// starts where the one before it ends, and the last ends at the size
// (field_extent, checked by a static_assert beside each layout).

namespace walk {

template <class T>
concept Layout = requires { T::kBytes; };

template <class T>
struct is_array : std::false_type {};
template <class T, std::size_t N>
struct is_array<std::array<T, N>> : std::true_type {};

// The bytes a member takes in its layout.
template <class T>
constexpr std::size_t size_of() {
  if constexpr (Layout<T>) {
    return T::kBytes;
  } else if constexpr (is_array<T>::value) {
    return std::tuple_size_v<T> * size_of<typename T::value_type>();
  } else {
    static_assert(std::is_arithmetic_v<T>, "a field is a number, an array or a nested layout");
    return sizeof(T);
  }
}

struct Writer {
  std::uint8_t* d;
  template <class T>
  void operator()(std::size_t off, const T& v) const {
    if constexpr (Layout<T>) {
      Writer at{d + off};
      T::fields(v, at);
    } else if constexpr (is_array<T>::value) {
      constexpr std::size_t step = size_of<typename T::value_type>();
      for (std::size_t i = 0; i < v.size(); ++i) (*this)(off + i * step, v[i]);
    } else if constexpr (std::is_same_v<T, double>) {
      put_f64(d, off, v);
    } else {
      put_le(d, off, static_cast<std::make_unsigned_t<T>>(v));
    }
  }
  void text(std::size_t off, std::size_t width, const std::string& s) const { put_utf8_text(d, off, width, s); }
};

struct Reader {
  const std::uint8_t* d;
  template <class T>
  void operator()(std::size_t off, T& v) const {
    if constexpr (Layout<T>) {
      Reader at{d + off};
      T::fields(v, at);
    } else if constexpr (is_array<T>::value) {
      constexpr std::size_t step = size_of<typename T::value_type>();
      for (std::size_t i = 0; i < v.size(); ++i) (*this)(off + i * step, v[i]);
    } else if constexpr (std::is_same_v<T, double>) {
      v = get_f64(d, off);
    } else {
      v = static_cast<T>(get_le<std::make_unsigned_t<T>>(d, off));
    }
  }
  void text(std::size_t off, std::size_t width, std::string& s) const { s = get_utf8_text(d, off, width); }
};

// Where the fields visited so far end; untiled once one does not start there.
struct Extent {
  std::size_t end = 0;
  bool tiled = true;
  template <class T>
  constexpr void operator()(std::size_t off, const T&) {
    tiled = tiled && off == end;
    end = off + size_of<T>();
  }
  constexpr void text(std::size_t off, std::size_t width, const std::string&) {
    tiled = tiled && off == end;
    end = off + width;
  }
};

// A visitor that takes the fields of a part of a layout at the part's own
// offsets (a header that also travels alone).
template <class V>
struct Shifted {
  V& v;
  std::size_t base;
  template <class T>
  constexpr void operator()(std::size_t off, T& member) {
    v(base + off, member);
  }
  template <class S>
  constexpr void text(std::size_t off, std::size_t width, S& member) {
    v.text(base + off, width, member);
  }
};

// The walk visits members without reading them, so a record that need not be
// built (one whose text members cannot be made at compile time) stands in
// for itself: a union member whose life never starts.
template <class T>
union Unborn {
  char none;
  T record;
  constexpr Unborn() : none() {}
  constexpr ~Unborn() {}
};

}  // namespace walk

template <class T>
void write_fields(const T& r, std::uint8_t* d) {
  walk::Writer w{d};
  T::fields(r, w);
}
template <class T>
T read_fields(const std::uint8_t* d) {
  T r;
  walk::Reader rd{d};
  T::fields(r, rd);
  return r;
}

// The bytes that fields covers from 0 without a gap or an overlap, in order;
// 0 when they do not tile.
template <class T, class Fields>
constexpr std::size_t extent_of(Fields fields) {
  walk::Unborn<T> u;
  walk::Extent e;
  fields(u.record, e);
  return e.tiled ? e.end : 0;
}
template <class T>
constexpr std::size_t field_extent() {
  return extent_of<T>([](auto& r, auto& v) { T::fields(r, v); });
}

// ---- Paths --------------------------------------------------------------
// A path field is 96 bytes: the path, one zero byte, blank padding. Paths
// travel as the file system's own bytes (no Latin-1 conversion, which would
// name another file). A path that does not fit is refused, never cut: a cut
// path opens the wrong file.

inline constexpr std::size_t kPathFieldSize = 96;
inline constexpr std::size_t kMaxPathLength = kPathFieldSize - 1;

inline bool path_fits(std::string_view path) {
  return path.size() <= kMaxPathLength && path.find('\0') == std::string_view::npos;
}

// The message shown when a path does not fit; empty when it does.
inline std::string path_error(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return "The path contains a zero byte.";
  if (path.size() > kMaxPathLength) {
    return "The path \"" + std::string(path) + "\" is " + std::to_string(path.size()) +
           " characters long; a path of at most " + std::to_string(kMaxPathLength) +
           " characters is needed here.";
  }
  return {};
}

// Writes the field and returns true, or writes nothing and returns false.
[[nodiscard]] inline bool put_path(std::uint8_t* base, std::size_t off, std::string_view path) {
  if (!path_fits(path)) return false;
  std::memcpy(base + off, path.data(), path.size());
  base[off + path.size()] = 0;
  std::memset(base + off + path.size() + 1, ' ', kPathFieldSize - path.size() - 1);
  return true;
}

// The text before the zero byte; none when the field has no zero byte.
inline std::optional<std::string> get_path(const std::uint8_t* base, std::size_t off) {
  const auto* p = base + off;
  const void* zero = std::memchr(p, 0, kPathFieldSize);
  if (zero == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<const std::uint8_t*>(zero) - p);
}

}  // namespace quillan::bytes
