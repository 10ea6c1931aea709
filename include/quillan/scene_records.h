// Scene records in their memory form, each with its message row (record
// type, kind, data length) and its encode/decode at the exact data offsets
// (message offset = 28 + data offset). Every byte of a record has a field,
// spares included, so a record read and written back is unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "quillan/byte_codec.h"
#include "quillan/scene_message.h"

namespace quillan {

using Vec3 = std::array<double, 3>;

// Every record checks at compile time that its fields tile its data bytes
// and that its message row claims them (the texture transform travels with
// a DataLength of 0).
template <class Record>
constexpr bool sound_layout() {
  // The extent comes from the record's own fields list: ObjectRecord's last field starts at 24 and
  // takes 8 bytes, which gives the 32 that kDataBytes claims. kDataLength is signed because the
  // header field is, so it is cast before the comparison; a negative length would turn into a huge
  // unsigned number and fail the check.
  return bytes::field_extent<Record>() == Record::kDataBytes &&
         (static_cast<std::size_t>(Record::kDataLength) == Record::kDataBytes || Record::kDataLength == 0);
}

// Type 3: one per scene object, made by the import. Only MaterialIndex is the
// program's; the other 28 bytes belong to the service and travel unchanged.
struct ObjectRecord {
  static constexpr std::int32_t kRecordType = record_type::Object;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 32;
  static constexpr std::size_t kDataBytes = 32;
  bool operator==(const ObjectRecord&) const = default;

  // Kept as raw bytes because the program has no use for their meaning but must hand them back. To
  // change an object's material, decode the stored record, set MaterialIndex and encode the same
  // instance; a freshly built ObjectRecord would overwrite these 20 bytes and the 8 of ServiceTail
  // with zeros.
  std::array<std::uint8_t, 20> ServiceLead{};
  std::int32_t MaterialIndex = 0;  // material header index, 0 = none
  std::array<std::uint8_t, 8> ServiceTail{};

  // One list of offsets serves both directions: Self is const when encode passes *this and
  // modifiable when decode fills a new record. An offset changed here therefore moves the field
  // for reading and writing together, and the two cannot drift apart.
  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.ServiceLead);
    v(20, r.MaterialIndex);
    v(24, r.ServiceTail);
  }
  // Takes no buffer length, so the caller must provide kDataBytes writable bytes at d, which is
  // the start of the data and not of the message header.
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  // Needs kDataBytes readable bytes at d. The result has no way to report a bad record, so indices
  // and counts arrive as stored and are for the caller to check.
  static ObjectRecord decode(const std::uint8_t* d) { return bytes::read_fields<ObjectRecord>(d); }
};
static_assert(sound_layout<ObjectRecord>());

// Type 8, always index 1; made by the import.
struct RenderSettingsRecord {
  static constexpr std::int32_t kRecordType = record_type::RenderSettings;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 344;
  static constexpr std::size_t kDataBytes = 344;
  // Compares member by member and not byte by byte: 0.0 equals -0.0, and a record with a NaN in
  // any double is unequal even to its own copy.
  bool operator==(const RenderSettingsRecord&) const = default;
  // Fixed by the layout: the indices start at 236 and the record ends at 344, which leaves 108
  // bytes, or 27 four-byte entries.
  static constexpr std::size_t kMaxLights = 27;

  std::int32_t CameraIndex = 0;
  std::int32_t Spare4 = 0, Spare8 = 0;
  std::array<double, 2> Spare12{};
  Vec3 SceneMin{}, SceneMax{};
  std::int32_t Word76 = 0;
  // An index into the format list, not a format code, so reordering that list would change what
  // stored records mean.
  std::int32_t ImageFormat = 0;  // 0 = the first entry of the format list
  std::int16_t ImageHeight = 0;  // height first: mind the order
  std::int16_t ImageWidth = 0;
  std::array<std::int16_t, 6> Words88{};
  std::int32_t OptimizeFlags = 0;  // a set bit turns an effect off
  std::int32_t SizePreset = 0;
  std::int32_t SizePresetSquare = 0;
  double Noise = 0, Spare120 = 0, Spare128 = 0, AntiAlias = 0, AtmosphereIor = 0, FogDistance = 0;
  Vec3 FogColour{};
  double Spare184 = 0;
  Vec3 Background{};
  double Spare216 = 0;
  double Ambient = 0;
  // Read as stored and not limited to kMaxLights. Check that it lies in 0..27 before using it as a
  // loop bound over LightIndices.
  std::int32_t LightCount = 0;
  std::array<std::int32_t, kMaxLights> LightIndices{};

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.CameraIndex);
    v(4, r.Spare4);
    v(8, r.Spare8);
    v(12, r.Spare12);
    // Starts at 28, which is not a multiple of 8. A plain struct copy would normally get padding
    // before these doubles, so the record has to go through explicit offsets.
    v(28, r.SceneMin);
    v(52, r.SceneMax);
    v(76, r.Word76);
    v(80, r.ImageFormat);
    // Height and width are both 16-bit, so exchanging 84 and 86 would still pass the layout check,
    // yet an 800 x 600 image would be read as 600 x 800.
    v(84, r.ImageHeight);
    v(86, r.ImageWidth);
    v(88, r.Words88);
    v(100, r.OptimizeFlags);
    v(104, r.SizePreset);
    v(108, r.SizePresetSquare);
    v(112, r.Noise);
    v(120, r.Spare120);
    v(128, r.Spare128);
    v(136, r.AntiAlias);
    v(144, r.AtmosphereIor);
    v(152, r.FogDistance);
    v(160, r.FogColour);
    v(184, r.Spare184);
    v(192, r.Background);
    v(216, r.Spare216);
    v(224, r.Ambient);
    v(232, r.LightCount);
    // All 27 entries travel whatever LightCount says, since the record has a fixed length; entries
    // past the count keep the values they had.
    v(236, r.LightIndices);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static RenderSettingsRecord decode(const std::uint8_t* d) { return bytes::read_fields<RenderSettingsRecord>(d); }
};
static_assert(sound_layout<RenderSettingsRecord>());

// OptimizeFlags bits: a set bit turns the effect off.
namespace optimize_flag {
// The bits combine by OR: 68 (4 + 64) turns off shadows and reflection, and 0 leaves all these
// effects on. The value 2 has no name here, so change single bits and keep the rest of a stored
// word.
inline constexpr std::int32_t Lighting = 1, Shadows = 4, Pigment = 8, Anomaly = 16, Refraction = 32,
                              Reflection = 64, Specular = 128, Phong = 256, Diffuse = 512;
}

// Type 9. The name is program text (UTF-8) here and Latin-1 in the record.
struct CameraRecord {
  static constexpr std::int32_t kRecordType = record_type::Camera;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 168;
  static constexpr std::size_t kDataBytes = 168;
  bool operator==(const CameraRecord&) const = default;

  // Padding counts in comparisons: "Main" set by the program is not equal to the 32-character name
  // that decode returns for it. Trim before showing or comparing names.
  std::string Name = std::string(kNameLength, ' ');  // read back with its padding
  Vec3 Position{}, Target{}, Direction{}, Up{}, Right{};
  // A 50 mm lens gives 1.0 and a 35 mm lens 0.7; multiply by 50 to get millimetres back.
  double FocalFactor = 0;    // focal length in mm / 50
  double Magnification = 0;  // 1..16

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    // kNameLength is the 32 shared with name records. It counts Latin-1 bytes in the record, while
    // Name.size() counts UTF-8 bytes, so a name with accented letters can be longer than 32 in
    // memory and still fit.
    v.text(0, kNameLength, r.Name);
    v(32, r.Position);
    v(56, r.Target);
    v(80, r.Direction);
    v(104, r.Up);
    v(128, r.Right);
    v(152, r.FocalFactor);
    v(160, r.Magnification);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static CameraRecord decode(const std::uint8_t* d) { return bytes::read_fields<CameraRecord>(d); }
};
static_assert(sound_layout<CameraRecord>());

// Type 10. The light's name is its name record (type 10, same index).
struct LightRecord {
  static constexpr std::int32_t kRecordType = record_type::Light;
  static constexpr std::int32_t kKind = 0;
  // The last field is a lone 16-bit word at 120, so the record ends at 122. sizeof(LightRecord)
  // would be rounded up for alignment and must not be used as the data length.
  static constexpr std::int32_t kDataLength = 122;
  static constexpr std::size_t kDataBytes = 122;
  bool operator==(const LightRecord&) const = default;

  // These are whole values to compare LightKind with, not flags to test: kPoint is 0, so a bit
  // test could not find it.
  static constexpr std::int32_t kPoint = 0, kSpot = 2048, kInfinite = 4096;

  std::int32_t LightKind = kPoint;
  Vec3 Colour{};
  double Spare28 = 0;
  Vec3 Position{};
  Vec3 Direction{};
  double Spare84 = 0;
  // A 45 degree cone is stored as about 2578.3 (45 x 57.2958). Multiply by pi/180 once to get
  // degrees and once more to get radians.
  double Cone = 0;     // degrees x 180/pi: the stored unit, kept for the file format
  double FallOff = 0;  // likewise
  std::int16_t Smooth = 0;
  std::int16_t Padding = 0;
  double TargetDistance = 0;
  std::int16_t Spare120 = 0;

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.LightKind);
    v(4, r.Colour);
    v(28, r.Spare28);
    v(36, r.Position);
    v(60, r.Direction);
    v(84, r.Spare84);
    v(92, r.Cone);
    v(100, r.FallOff);
    v(108, r.Smooth);
    v(110, r.Padding);
    v(112, r.TargetDistance);
    v(120, r.Spare120);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static LightRecord decode(const std::uint8_t* d) { return bytes::read_fields<LightRecord>(d); }
};
static_assert(sound_layout<LightRecord>());

// Type 15: names the material and points to its layer list.
struct MaterialHeader {
  static constexpr std::int32_t kRecordType = record_type::MaterialHeader;
  static constexpr std::int32_t kKind = record_kind::MaterialHeader;
  static constexpr std::int32_t kDataLength = 148;
  static constexpr std::size_t kDataBytes = 148;
  bool operator==(const MaterialHeader&) const = default;
  static constexpr std::size_t kCodeLength = 8;
  // Hides the namespace's kNameLength of 32 inside this struct, so the text call below uses 120.
  // Without this line the code would still compile with 32, but the extent would come to 60 and
  // the layout check would fail.
  static constexpr std::size_t kNameLength = 120;

  // For example, 2.5 is noon on 1 January 1900: two whole days after the start date and half a day
  // more.
  double Created = 0;  // days since 1899-12-30, fraction = time of day; 0 = never set
  double Changed = 0;
  // Record indices start at 1, so the default 0 points to no layer list.
  std::int32_t LayerListIndex = 0;
  std::string Code;  // program text; 8 Latin-1 bytes in the record
  std::string Name;  // "category|sub-category|description"; 120 bytes

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.Created);
    v(8, r.Changed);
    v(16, r.LayerListIndex);
    v.text(20, kCodeLength, r.Code);
    v.text(28, kNameLength, r.Name);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static MaterialHeader decode(const std::uint8_t* d) { return bytes::read_fields<MaterialHeader>(d); }
};
static_assert(sound_layout<MaterialHeader>());

// Type 11: up to eight material layers, in layer order.
struct LayerListRecord {
  static constexpr std::int32_t kRecordType = record_type::LayerList;
  // The same 167 as a material header, so the kind alone cannot tell the two apart; the record
  // type, 11 against 15, does.
  static constexpr std::int32_t kKind = record_kind::LayerList;
  static constexpr std::int32_t kDataLength = 40;
  static constexpr std::size_t kDataBytes = 40;
  bool operator==(const LayerListRecord&) const = default;
  static constexpr std::int16_t kMaxLayers = 8;

  std::int16_t SizeWord = 0;
  std::int16_t Word2 = 0, Word4 = 0;
  // Limit it to 0..kMaxLayers before walking LayerIndices: a stored 9 would read past the array,
  // and the signed word can also be negative.
  std::int16_t LayerCount = 0;  // as stored: a damaged record may hold more than 8
  std::array<std::int32_t, kMaxLayers> LayerIndices{};

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.SizeWord);
    v(2, r.Word2);
    v(4, r.Word4);
    v(6, r.LayerCount);
    v(8, r.LayerIndices);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static LayerListRecord decode(const std::uint8_t* d) { return bytes::read_fields<LayerListRecord>(d); }
};
static_assert(sound_layout<LayerListRecord>());

// Type 12, kind 94.
struct MaterialLayerRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  // Layers, pigments, anomalies, finishes and texture transforms share record type 12, so here the
  // kind is what distinguishes them.
  static constexpr std::int32_t kKind = record_kind::MaterialLayer;
  static constexpr std::int32_t kDataLength = 12;
  static constexpr std::size_t kDataBytes = 12;
  bool operator==(const MaterialLayerRecord&) const = default;

  // These are record indices, not nested data. Decoding a layer does not bring in its parts; each
  // has to be fetched by its own message.
  std::int32_t PigmentIndex = 0, AnomalyIndex = 0, FinishIndex = 0;

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.PigmentIndex);
    v(4, r.AnomalyIndex);
    v(8, r.FinishIndex);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static MaterialLayerRecord decode(const std::uint8_t* d) { return bytes::read_fields<MaterialLayerRecord>(d); }
};
static_assert(sound_layout<MaterialLayerRecord>());

// Type 12, kind 127.
struct PigmentRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::Pigment;
  static constexpr std::int32_t kDataLength = 116;
  static constexpr std::size_t kDataBytes = 116;
  bool operator==(const PigmentRecord&) const = default;
  // Nothing in this struct ties the bit to the amounts, so code that sets a turbulence amount or
  // clears the last one must update Flags as well.
  static constexpr std::int16_t kTurbulence = 0x4000;  // Flags: a turbulence amount is not 0

  std::int16_t SizeWord = 0, Generator = 0, Flags = 0, Iterations = 0;
  std::int32_t GeneratorByte = 0, TransformIndex = 0;
  double Amount = 0, CycleRate = 0, CycleStart = 0, Size = 0, Scattering = 0;
  std::int32_t ColourMapIndex = 0;
  double Red = 0, Green = 0, Blue = 0, Filter = 0, AmountX = 0, AmountY = 0, AmountZ = 0;

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.SizeWord);
    v(2, r.Generator);
    v(4, r.Flags);
    v(6, r.Iterations);
    v(8, r.GeneratorByte);
    v(12, r.TransformIndex);
    v(16, r.Amount);
    v(24, r.CycleRate);
    v(32, r.CycleStart);
    v(40, r.Size);
    v(48, r.Scattering);
    v(56, r.ColourMapIndex);
    // The 32-bit index before it puts this and the six doubles that follow at offsets that are not
    // multiples of 8; seven of them from 60 end the record at 116.
    v(60, r.Red);
    v(68, r.Green);
    v(76, r.Blue);
    v(84, r.Filter);
    v(92, r.AmountX);
    v(100, r.AmountY);
    v(108, r.AmountZ);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static PigmentRecord decode(const std::uint8_t* d) { return bytes::read_fields<PigmentRecord>(d); }
};
static_assert(sound_layout<PigmentRecord>());

// Type 12, kind 174.
struct AnomalyRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::Anomaly;
  static constexpr std::int32_t kDataLength = 40;
  static constexpr std::size_t kDataBytes = 40;
  bool operator==(const AnomalyRecord&) const = default;

  std::int16_t SizeWord = 0, Generator = 0, Word4 = 0, Word6 = 0;
  std::int32_t GeneratorByte = 0, TransformIndex = 0;
  double Magnitude = 0, Frequency = 0;
  // 0.25 is a quarter turn, or 90 degrees.
  double Phase = 0;  // in turns

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.SizeWord);
    v(2, r.Generator);
    v(4, r.Word4);
    v(6, r.Word6);
    v(8, r.GeneratorByte);
    v(12, r.TransformIndex);
    v(16, r.Magnitude);
    v(24, r.Frequency);
    v(32, r.Phase);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static AnomalyRecord decode(const std::uint8_t* d) { return bytes::read_fields<AnomalyRecord>(d); }
};
static_assert(sound_layout<AnomalyRecord>());

// Type 12, kind 65.
struct FinishRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::Finish;
  static constexpr std::int32_t kDataLength = 96;
  static constexpr std::size_t kDataBytes = 96;
  bool operator==(const FinishRecord&) const = default;

  // Flags bits.
  static constexpr std::int16_t kMetallic = 0x1, kPhong = 0x10, kSpecular = 0x20, kDiffuse = 0x40,
                                kFullReflection = 0x100, kPartialReflection = 0x200,
                                kFullRefraction = 0x400, kPartialRefraction = 0x800;

  // Flags holds the bits named above: 0x70 means Phong, specular and diffuse together. Full and
  // partial reflection have separate bits, as do full and partial refraction, so switching from
  // one to the other means clearing the old bit too.
  std::int16_t SizeWord = 0, Word2 = 0, Flags = 0, Word6 = 0;
  double Reflection = 0, Ambient = 0, Diffuse = 0, DiffuseTightness = 0, Ior = 0, Refraction = 0,
         Specular = 0, SpecularTightness = 0, Phong = 0, PhongTightness = 0, Pitting = 0;

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.SizeWord);
    v(2, r.Word2);
    v(4, r.Flags);
    v(6, r.Word6);
    v(8, r.Reflection);
    v(16, r.Ambient);
    v(24, r.Diffuse);
    v(32, r.DiffuseTightness);
    v(40, r.Ior);
    v(48, r.Refraction);
    v(56, r.Specular);
    v(64, r.SpecularTightness);
    v(72, r.Phong);
    v(80, r.PhongTightness);
    v(88, r.Pitting);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static FinishRecord decode(const std::uint8_t* d) { return bytes::read_fields<FinishRecord>(d); }
};
static_assert(sound_layout<FinishRecord>());

// Commands 281/291/301, a DataLength of 0 with 192 bytes following.
struct TextureTransformRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::TextureTransform;
  // The header's DataLength says 0 although 192 bytes follow it. Size buffers from kDataBytes; one
  // sized from DataLength would have room for the header alone.
  static constexpr std::int32_t kDataLength = 0;
  static constexpr std::size_t kDataBytes = kTransformBytes;
  bool operator==(const TextureTransformRecord&) const = default;

  // Elements 0..8: a 3 x 3 matrix, row r column c at 3r + c; 9..11: scale terms.
  std::array<double, 12> Matrix{};
  // Encoded as it stands and not worked out from Matrix, so a change to one must be matched in the
  // other. The defaults are all zeros, not an identity, and both need filling before use.
  std::array<double, 12> Inverse{};

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.Matrix);
    // Twelve doubles of 8 bytes put the second array at 96. Within each, row 1 column 2 is element
    // 5, so in Matrix it lies at byte 40.
    v(96, r.Inverse);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static TextureTransformRecord decode(const std::uint8_t* d) { return bytes::read_fields<TextureTransformRecord>(d); }
};
static_assert(sound_layout<TextureTransformRecord>());

// Type 13: up to 24 colour stops.
struct ColourStop {
  static constexpr std::size_t kBytes = 40;
  double Position = 0, Red = 0, Green = 0, Blue = 0, Filter = 0;
  bool operator==(const ColourStop&) const = default;

  // A stop has no encode or decode of its own; this list is used when the colour map's fields
  // reach the Stops array.
  template <class Self, class V>
  static constexpr void fields(Self& s, V& v) {
    v(0, s.Position);
    v(8, s.Red);
    v(16, s.Green);
    v(24, s.Blue);
    v(32, s.Filter);
  }
};
// sound_layout does not apply, because a stop has no message row. The size matters since stops lie
// end to end: a stop of another length would shift all those after it.
static_assert(bytes::field_extent<ColourStop>() == ColourStop::kBytes);

struct ColourMapRecord {
  static constexpr std::int32_t kRecordType = record_type::ColourMap;
  static constexpr std::int32_t kKind = 0;
  // 8 leading bytes and 24 stops of 40 bytes make 968.
  static constexpr std::int32_t kDataLength = 968;
  static constexpr std::size_t kDataBytes = 968;
  bool operator==(const ColourMapRecord&) const = default;
  static constexpr std::size_t kMaxStops = 24;

  // Taken from the record unchecked, so compare it with kMaxStops before indexing Stops. The
  // default 0 lies outside the range in use and has to be set for a new map.
  std::int16_t StopCount = 0;  // 2..24 in use
  std::int16_t Word2 = 0;
  std::int32_t Word4 = 0;
  std::array<ColourStop, kMaxStops> Stops{};

  template <class Self, class V>
  static constexpr void fields(Self& r, V& v) {
    v(0, r.StopCount);
    v(2, r.Word2);
    v(4, r.Word4);
    // Stop n, counted from 0, starts at 8 + 40n: the second at 48 and the last at 928. Unused
    // stops are written too, which keeps the length constant.
    v(8, r.Stops);
  }
  void encode(std::uint8_t* d) const { bytes::write_fields(*this, d); }
  static ColourMapRecord decode(const std::uint8_t* d) { return bytes::read_fields<ColourMapRecord>(d); }
};
static_assert(sound_layout<ColourMapRecord>());

// The camera message (1027) carries a camera record after its header.
static_assert(kCameraMessageSize == kHeaderSize + CameraRecord::kDataBytes);

}  // namespace quillan
