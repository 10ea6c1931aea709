// Texts of a DXF file into the store's Latin-1 and back.  A file's texts are
// in its code page ($DWGCODEPAGE), or UTF-8 from release 2007 (AC1021) on;
// any of them may carry \U+XXXX escapes for characters outside it.  The
// store holds Latin-1, one byte a character; what Latin-1 has no place for
// becomes "?".  The writer writes ANSI_1252, which holds Latin-1 from 0xA0
// up (and nothing of its C1 controls 0x80..0x9F, which become "?").
#ifndef QUILLAN_KIT_DXF_TEXT_CODEC_H
#define QUILLAN_KIT_DXF_TEXT_CODEC_H

#include <cstdint>
#include <string>
#include <string_view>

namespace quillan::dxf {

class TextCodec {
 public:
  TextCodec() = default;
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  // Chooses the encoding of a file of that $ACADVER and $DWGCODEPAGE; false
  // when the code page is not known (the texts are then read as ANSI_1252).
  bool choose(std::string_view acadver, std::string_view codepage);

  // The text as Latin-1.  Plain ASCII without escapes comes back as it was
  // given; anything else is decoded into scratch, which the result then views.
  std::string_view decode(std::string_view raw, std::string& scratch) const;

  // The name the file's code page was given by, for messages.
  const std::string& codepage() const { return codepage_; }

 private:
  enum class Kind { Ansi1252, Utf8, Iconv };
  void decode_bytes(std::string_view raw, std::string& out) const;
  void close();

  Kind kind_ = Kind::Ansi1252;
  void* iconv_ = nullptr;  // iconv_t of the code page to UTF-32LE
  std::string codepage_ = "ANSI_1252";
};

// The code page the writer names in its files; its texts go out as they
// are but for 0x80..0x9F, which become "?" (GroupWriter::text).
inline constexpr std::string_view kWrittenCodepage = "ANSI_1252";

}  // namespace quillan::dxf

#endif
