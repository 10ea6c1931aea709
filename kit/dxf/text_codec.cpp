// Code pages and UTF-8 of DXF files into the store's Latin-1.
#include "text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quillan::dxf {

namespace {

constexpr char32_t kNone = 0xFFFD;  // a byte sequence that is no character

bool plain(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80 || c == '\\') return false;
  return true;
}

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// The iconv name of a DXF code page name: ANSI_1250 is CP1250, DOS850 is
// CP850, ISO8859-2 is ISO-8859-2; others are tried as they are.
std::string iconv_name(std::string_view cp) {
  std::string up;
  for (char c : cp) up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (up.rfind("ANSI_", 0) == 0) return "CP" + up.substr(5);
  if (up.rfind("DOS", 0) == 0) return "CP" + up.substr(3);
  if (up.rfind("ISO8859-", 0) == 0) return "ISO-8859-" + up.substr(8);
  return up;
}

void utf8_to_points(std::string_view s, std::u32string& out) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; ok && k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms and surrogates are no characters either.
    if (ok && ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (!ok) {
      out.push_back(kNone);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
}

}  // namespace

TextCodec::~TextCodec() { close(); }

void TextCodec::close() {
  if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
  iconv_ = nullptr;
}

bool TextCodec::choose(std::string_view acadver, std::string_view codepage) {
  close();
  kind_ = Kind::Ansi1252;
  codepage_ = codepage.empty() ? std::string(kWrittenCodepage) : std::string(codepage);
  // Release 2007 and later write UTF-8 whatever their code page says.
  if (acadver.size() == 6 && acadver.substr(0, 2) == "AC" && acadver >= "AC1021") {
    kind_ = Kind::Utf8;
    return true;
  }
  const std::string name = iconv_name(codepage);
  if (codepage.empty() || name == "CP1252" || name == "ISO-8859-1") return true;  // Latin-1 as it is
  if (name == "UTF-8" || name == "UTF8") {
    kind_ = Kind::Utf8;
    return true;
  }
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_ = cd;
  kind_ = Kind::Iconv;
  return true;
}

void TextCodec::decode_bytes(std::string_view raw, std::string& out) const {
  std::u32string points;
  points.reserve(raw.size());
  switch (kind_) {
    case Kind::Ansi1252:
      // 0x80..0x9F are characters beyond Latin-1 in ANSI_1252 (or none).
      for (unsigned char c : raw) points.push_back(c >= 0x80 && c < 0xA0 ? kNone : c);
      break;
    case Kind::Utf8: utf8_to_points(raw, points); break;
    case Kind::Iconv: {
      auto cd = static_cast<iconv_t>(iconv_);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      std::vector<char> in(raw.begin(), raw.end());
      char* from = in.data();
      size_t left = in.size();
      std::vector<char32_t> buffer(raw.size() + 4);
      while (left > 0) {
        char* to = reinterpret_cast<char*>(buffer.data());
        size_t room = buffer.size() * sizeof(char32_t);
        const size_t done = iconv(cd, &from, &left, &to, &room);
        const size_t got = (buffer.size() * sizeof(char32_t) - room) / sizeof(char32_t);
        for (size_t k = 0; k < got; ++k) {
          const auto* b = reinterpret_cast<const unsigned char*>(&buffer[k]);
          points.push_back(static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
        }
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A byte that is no character (or a sequence cut short): one "?".
        points.push_back(kNone);
        ++from;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
      break;
    }
  }
  // Escapes, then Latin-1.  "\\" is an escaped backslash and starts nothing.
  out.clear();
  out.reserve(points.size());
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = points[i];
    if (c == '\\' && i + 1 < n) {
      if (points[i + 1] == '\\') {
        out += "\\\\";
        ++i;
        continue;
      }
      if (points[i + 1] == 'U' && i + 6 < n && points[i + 2] == '+') {
        int v = 0;
        bool ok = true;
        for (size_t k = 3; k < 7 && ok; ++k) {
          const int d = hex_digit(points[i + k]);
          ok = d >= 0;
          v = v * 16 + d;
        }
        if (ok) {
          c = static_cast<char32_t>(v);
          i += 6;
        }
      } else if (points[i + 1] == 'M' && i + 7 < n && points[i + 2] == '+') {
        // A character of a multi-byte code page: none of Latin-1.
        bool ok = points[i + 3] >= '1' && points[i + 3] <= '5';
        for (size_t k = 4; k < 8 && ok; ++k) ok = hex_digit(points[i + k]) >= 0;
        if (ok) {
          c = kNone;
          i += 7;
        }
      }
    }
    out += c <= 0xFF ? static_cast<char>(c) : '?';
  }
}

std::string_view TextCodec::decode(std::string_view raw, std::string& scratch) const {
  if (plain(raw)) return raw;
  decode_bytes(raw, scratch);
  return scratch;
}

}  // namespace quillan::dxf
