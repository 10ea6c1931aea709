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

namespace detail {
inline void put_vec3(std::uint8_t* d, std::size_t off, const Vec3& v) { bytes::put_f64s(d, off, v.data(), 3); }
inline Vec3 get_vec3(const std::uint8_t* d, std::size_t off) {
  Vec3 v;
  bytes::get_f64s(d, off, v.data(), 3);
  return v;
}
}  // namespace detail

// Type 3: one per scene object, made by the import. Only MaterialIndex is the
// program's; the other 28 bytes belong to the service and travel unchanged.
struct ObjectRecord {
  static constexpr std::int32_t kRecordType = record_type::Object;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 32;
  static constexpr std::size_t kDataBytes = 32;
  bool operator==(const ObjectRecord&) const = default;

  std::array<std::uint8_t, 20> ServiceLead{};
  std::int32_t MaterialIndex = 0;  // material header index, 0 = none
  std::array<std::uint8_t, 8> ServiceTail{};

  void encode(std::uint8_t* d) const {
    std::memcpy(d, ServiceLead.data(), 20);
    bytes::put_i32(d, 20, MaterialIndex);
    std::memcpy(d + 24, ServiceTail.data(), 8);
  }
  static ObjectRecord decode(const std::uint8_t* d) {
    ObjectRecord r;
    std::memcpy(r.ServiceLead.data(), d, 20);
    r.MaterialIndex = bytes::get_i32(d, 20);
    std::memcpy(r.ServiceTail.data(), d + 24, 8);
    return r;
  }
};

// Type 8, always index 1; made by the import.
struct RenderSettingsRecord {
  static constexpr std::int32_t kRecordType = record_type::RenderSettings;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 344;
  static constexpr std::size_t kDataBytes = 344;
  bool operator==(const RenderSettingsRecord&) const = default;
  static constexpr std::size_t kMaxLights = 27;

  std::int32_t CameraIndex = 0;
  std::int32_t Spare4 = 0, Spare8 = 0;
  std::array<double, 2> Spare12{};
  Vec3 SceneMin{}, SceneMax{};
  std::int32_t Word76 = 0;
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
  std::int32_t LightCount = 0;
  std::array<std::int32_t, kMaxLights> LightIndices{};

  void encode(std::uint8_t* d) const {
    using namespace bytes;
    put_i32(d, 0, CameraIndex);
    put_i32(d, 4, Spare4);
    put_i32(d, 8, Spare8);
    put_f64s(d, 12, Spare12.data(), 2);
    detail::put_vec3(d, 28, SceneMin);
    detail::put_vec3(d, 52, SceneMax);
    put_i32(d, 76, Word76);
    put_i32(d, 80, ImageFormat);
    put_i16(d, 84, ImageHeight);
    put_i16(d, 86, ImageWidth);
    for (std::size_t i = 0; i < 6; ++i) put_i16(d, 88 + 2 * i, Words88[i]);
    put_i32(d, 100, OptimizeFlags);
    put_i32(d, 104, SizePreset);
    put_i32(d, 108, SizePresetSquare);
    put_f64(d, 112, Noise);
    put_f64(d, 120, Spare120);
    put_f64(d, 128, Spare128);
    put_f64(d, 136, AntiAlias);
    put_f64(d, 144, AtmosphereIor);
    put_f64(d, 152, FogDistance);
    detail::put_vec3(d, 160, FogColour);
    put_f64(d, 184, Spare184);
    detail::put_vec3(d, 192, Background);
    put_f64(d, 216, Spare216);
    put_f64(d, 224, Ambient);
    put_i32(d, 232, LightCount);
    for (std::size_t i = 0; i < kMaxLights; ++i) put_i32(d, 236 + 4 * i, LightIndices[i]);
  }
  static RenderSettingsRecord decode(const std::uint8_t* d) {
    using namespace bytes;
    RenderSettingsRecord r;
    r.CameraIndex = get_i32(d, 0);
    r.Spare4 = get_i32(d, 4);
    r.Spare8 = get_i32(d, 8);
    get_f64s(d, 12, r.Spare12.data(), 2);
    r.SceneMin = detail::get_vec3(d, 28);
    r.SceneMax = detail::get_vec3(d, 52);
    r.Word76 = get_i32(d, 76);
    r.ImageFormat = get_i32(d, 80);
    r.ImageHeight = get_i16(d, 84);
    r.ImageWidth = get_i16(d, 86);
    for (std::size_t i = 0; i < 6; ++i) r.Words88[i] = get_i16(d, 88 + 2 * i);
    r.OptimizeFlags = get_i32(d, 100);
    r.SizePreset = get_i32(d, 104);
    r.SizePresetSquare = get_i32(d, 108);
    r.Noise = get_f64(d, 112);
    r.Spare120 = get_f64(d, 120);
    r.Spare128 = get_f64(d, 128);
    r.AntiAlias = get_f64(d, 136);
    r.AtmosphereIor = get_f64(d, 144);
    r.FogDistance = get_f64(d, 152);
    r.FogColour = detail::get_vec3(d, 160);
    r.Spare184 = get_f64(d, 184);
    r.Background = detail::get_vec3(d, 192);
    r.Spare216 = get_f64(d, 216);
    r.Ambient = get_f64(d, 224);
    r.LightCount = get_i32(d, 232);
    for (std::size_t i = 0; i < kMaxLights; ++i) r.LightIndices[i] = get_i32(d, 236 + 4 * i);
    return r;
  }
};

// OptimizeFlags bits: a set bit turns the effect off.
namespace optimize_flag {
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

  std::string Name = std::string(kNameLength, ' ');  // read back with its padding
  Vec3 Position{}, Target{}, Direction{}, Up{}, Right{};
  double FocalFactor = 0;    // focal length in mm / 50
  double Magnification = 0;  // 1..16

  void encode(std::uint8_t* d) const {
    bytes::put_utf8_text(d, 0, kNameLength, Name);
    detail::put_vec3(d, 32, Position);
    detail::put_vec3(d, 56, Target);
    detail::put_vec3(d, 80, Direction);
    detail::put_vec3(d, 104, Up);
    detail::put_vec3(d, 128, Right);
    bytes::put_f64(d, 152, FocalFactor);
    bytes::put_f64(d, 160, Magnification);
  }
  static CameraRecord decode(const std::uint8_t* d) {
    CameraRecord r;
    r.Name = bytes::get_utf8_text(d, 0, kNameLength);
    r.Position = detail::get_vec3(d, 32);
    r.Target = detail::get_vec3(d, 56);
    r.Direction = detail::get_vec3(d, 80);
    r.Up = detail::get_vec3(d, 104);
    r.Right = detail::get_vec3(d, 128);
    r.FocalFactor = bytes::get_f64(d, 152);
    r.Magnification = bytes::get_f64(d, 160);
    return r;
  }
};

// Type 10. The light's name is its name record (type 10, same index).
struct LightRecord {
  static constexpr std::int32_t kRecordType = record_type::Light;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 122;
  static constexpr std::size_t kDataBytes = 122;
  bool operator==(const LightRecord&) const = default;

  static constexpr std::int32_t kPoint = 0, kSpot = 2048, kInfinite = 4096;

  std::int32_t LightKind = kPoint;
  Vec3 Colour{};
  double Spare28 = 0;
  Vec3 Position{};
  Vec3 Direction{};
  double Spare84 = 0;
  double Cone = 0;     // degrees x 180/pi: the stored unit, kept for the file format
  double FallOff = 0;  // likewise
  std::int16_t Smooth = 0;
  std::int16_t Padding = 0;
  double TargetDistance = 0;
  std::int16_t Spare120 = 0;

  void encode(std::uint8_t* d) const {
    using namespace bytes;
    put_i32(d, 0, LightKind);
    detail::put_vec3(d, 4, Colour);
    put_f64(d, 28, Spare28);
    detail::put_vec3(d, 36, Position);
    detail::put_vec3(d, 60, Direction);
    put_f64(d, 84, Spare84);
    put_f64(d, 92, Cone);
    put_f64(d, 100, FallOff);
    put_i16(d, 108, Smooth);
    put_i16(d, 110, Padding);
    put_f64(d, 112, TargetDistance);
    put_i16(d, 120, Spare120);
  }
  static LightRecord decode(const std::uint8_t* d) {
    using namespace bytes;
    LightRecord r;
    r.LightKind = get_i32(d, 0);
    r.Colour = detail::get_vec3(d, 4);
    r.Spare28 = get_f64(d, 28);
    r.Position = detail::get_vec3(d, 36);
    r.Direction = detail::get_vec3(d, 60);
    r.Spare84 = get_f64(d, 84);
    r.Cone = get_f64(d, 92);
    r.FallOff = get_f64(d, 100);
    r.Smooth = get_i16(d, 108);
    r.Padding = get_i16(d, 110);
    r.TargetDistance = get_f64(d, 112);
    r.Spare120 = get_i16(d, 120);
    return r;
  }
};

// Type 15: names the material and points to its layer list.
struct MaterialHeader {
  static constexpr std::int32_t kRecordType = record_type::MaterialHeader;
  static constexpr std::int32_t kKind = record_kind::MaterialHeader;
  static constexpr std::int32_t kDataLength = 148;
  static constexpr std::size_t kDataBytes = 148;
  bool operator==(const MaterialHeader&) const = default;
  static constexpr std::size_t kCodeLength = 8;
  static constexpr std::size_t kNameLength = 120;

  double Created = 0;  // days since 1899-12-30, fraction = time of day; 0 = never set
  double Changed = 0;
  std::int32_t LayerListIndex = 0;
  std::string Code;  // program text; 8 Latin-1 bytes in the record
  std::string Name;  // "category|sub-category|description"; 120 bytes

  void encode(std::uint8_t* d) const {
    bytes::put_f64(d, 0, Created);
    bytes::put_f64(d, 8, Changed);
    bytes::put_i32(d, 16, LayerListIndex);
    bytes::put_utf8_text(d, 20, kCodeLength, Code);
    bytes::put_utf8_text(d, 28, kNameLength, Name);
  }
  static MaterialHeader decode(const std::uint8_t* d) {
    MaterialHeader r;
    r.Created = bytes::get_f64(d, 0);
    r.Changed = bytes::get_f64(d, 8);
    r.LayerListIndex = bytes::get_i32(d, 16);
    r.Code = bytes::get_utf8_text(d, 20, kCodeLength);
    r.Name = bytes::get_utf8_text(d, 28, kNameLength);
    return r;
  }
};

// Type 11: up to eight material layers, in layer order.
struct LayerListRecord {
  static constexpr std::int32_t kRecordType = record_type::LayerList;
  static constexpr std::int32_t kKind = record_kind::LayerList;
  static constexpr std::int32_t kDataLength = 40;
  static constexpr std::size_t kDataBytes = 40;
  bool operator==(const LayerListRecord&) const = default;
  static constexpr std::int16_t kMaxLayers = 8;

  std::int16_t SizeWord = 0;
  std::int16_t Word2 = 0, Word4 = 0;
  std::int16_t LayerCount = 0;  // as stored: a damaged record may hold more than 8
  std::array<std::int32_t, kMaxLayers> LayerIndices{};

  void encode(std::uint8_t* d) const {
    bytes::put_i16(d, 0, SizeWord);
    bytes::put_i16(d, 2, Word2);
    bytes::put_i16(d, 4, Word4);
    bytes::put_i16(d, 6, LayerCount);
    for (std::size_t i = 0; i < LayerIndices.size(); ++i) bytes::put_i32(d, 8 + 4 * i, LayerIndices[i]);
  }
  static LayerListRecord decode(const std::uint8_t* d) {
    LayerListRecord r;
    r.SizeWord = bytes::get_i16(d, 0);
    r.Word2 = bytes::get_i16(d, 2);
    r.Word4 = bytes::get_i16(d, 4);
    r.LayerCount = bytes::get_i16(d, 6);
    for (std::size_t i = 0; i < r.LayerIndices.size(); ++i) r.LayerIndices[i] = bytes::get_i32(d, 8 + 4 * i);
    return r;
  }
};

// Type 12, kind 94.
struct MaterialLayerRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::MaterialLayer;
  static constexpr std::int32_t kDataLength = 12;
  static constexpr std::size_t kDataBytes = 12;
  bool operator==(const MaterialLayerRecord&) const = default;

  std::int32_t PigmentIndex = 0, AnomalyIndex = 0, FinishIndex = 0;

  void encode(std::uint8_t* d) const {
    bytes::put_i32(d, 0, PigmentIndex);
    bytes::put_i32(d, 4, AnomalyIndex);
    bytes::put_i32(d, 8, FinishIndex);
  }
  static MaterialLayerRecord decode(const std::uint8_t* d) {
    return {bytes::get_i32(d, 0), bytes::get_i32(d, 4), bytes::get_i32(d, 8)};
  }
};

// Type 12, kind 127.
struct PigmentRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::Pigment;
  static constexpr std::int32_t kDataLength = 116;
  static constexpr std::size_t kDataBytes = 116;
  bool operator==(const PigmentRecord&) const = default;
  static constexpr std::int16_t kTurbulence = 0x4000;  // Flags: a turbulence amount is not 0

  std::int16_t SizeWord = 0, Generator = 0, Flags = 0, Iterations = 0;
  std::int32_t GeneratorByte = 0, TransformIndex = 0;
  double Amount = 0, CycleRate = 0, CycleStart = 0, Size = 0, Scattering = 0;
  std::int32_t ColourMapIndex = 0;
  double Red = 0, Green = 0, Blue = 0, Filter = 0, AmountX = 0, AmountY = 0, AmountZ = 0;

  void encode(std::uint8_t* d) const {
    using namespace bytes;
    put_i16(d, 0, SizeWord);
    put_i16(d, 2, Generator);
    put_i16(d, 4, Flags);
    put_i16(d, 6, Iterations);
    put_i32(d, 8, GeneratorByte);
    put_i32(d, 12, TransformIndex);
    put_f64(d, 16, Amount);
    put_f64(d, 24, CycleRate);
    put_f64(d, 32, CycleStart);
    put_f64(d, 40, Size);
    put_f64(d, 48, Scattering);
    put_i32(d, 56, ColourMapIndex);
    put_f64(d, 60, Red);
    put_f64(d, 68, Green);
    put_f64(d, 76, Blue);
    put_f64(d, 84, Filter);
    put_f64(d, 92, AmountX);
    put_f64(d, 100, AmountY);
    put_f64(d, 108, AmountZ);
  }
  static PigmentRecord decode(const std::uint8_t* d) {
    using namespace bytes;
    PigmentRecord r;
    r.SizeWord = get_i16(d, 0);
    r.Generator = get_i16(d, 2);
    r.Flags = get_i16(d, 4);
    r.Iterations = get_i16(d, 6);
    r.GeneratorByte = get_i32(d, 8);
    r.TransformIndex = get_i32(d, 12);
    r.Amount = get_f64(d, 16);
    r.CycleRate = get_f64(d, 24);
    r.CycleStart = get_f64(d, 32);
    r.Size = get_f64(d, 40);
    r.Scattering = get_f64(d, 48);
    r.ColourMapIndex = get_i32(d, 56);
    r.Red = get_f64(d, 60);
    r.Green = get_f64(d, 68);
    r.Blue = get_f64(d, 76);
    r.Filter = get_f64(d, 84);
    r.AmountX = get_f64(d, 92);
    r.AmountY = get_f64(d, 100);
    r.AmountZ = get_f64(d, 108);
    return r;
  }
};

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
  double Phase = 0;  // in turns

  void encode(std::uint8_t* d) const {
    using namespace bytes;
    put_i16(d, 0, SizeWord);
    put_i16(d, 2, Generator);
    put_i16(d, 4, Word4);
    put_i16(d, 6, Word6);
    put_i32(d, 8, GeneratorByte);
    put_i32(d, 12, TransformIndex);
    put_f64(d, 16, Magnitude);
    put_f64(d, 24, Frequency);
    put_f64(d, 32, Phase);
  }
  static AnomalyRecord decode(const std::uint8_t* d) {
    using namespace bytes;
    AnomalyRecord r;
    r.SizeWord = get_i16(d, 0);
    r.Generator = get_i16(d, 2);
    r.Word4 = get_i16(d, 4);
    r.Word6 = get_i16(d, 6);
    r.GeneratorByte = get_i32(d, 8);
    r.TransformIndex = get_i32(d, 12);
    r.Magnitude = get_f64(d, 16);
    r.Frequency = get_f64(d, 24);
    r.Phase = get_f64(d, 32);
    return r;
  }
};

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

  std::int16_t SizeWord = 0, Word2 = 0, Flags = 0, Word6 = 0;
  double Reflection = 0, Ambient = 0, Diffuse = 0, DiffuseTightness = 0, Ior = 0, Refraction = 0,
         Specular = 0, SpecularTightness = 0, Phong = 0, PhongTightness = 0, Pitting = 0;

  void encode(std::uint8_t* d) const {
    using namespace bytes;
    put_i16(d, 0, SizeWord);
    put_i16(d, 2, Word2);
    put_i16(d, 4, Flags);
    put_i16(d, 6, Word6);
    const double v[] = {Reflection, Ambient,  Diffuse,           DiffuseTightness, Ior,    Refraction,
                        Specular,   SpecularTightness, Phong,   PhongTightness,   Pitting};
    put_f64s(d, 8, v, 11);
  }
  static FinishRecord decode(const std::uint8_t* d) {
    using namespace bytes;
    FinishRecord r;
    r.SizeWord = get_i16(d, 0);
    r.Word2 = get_i16(d, 2);
    r.Flags = get_i16(d, 4);
    r.Word6 = get_i16(d, 6);
    double v[11];
    get_f64s(d, 8, v, 11);
    r.Reflection = v[0];
    r.Ambient = v[1];
    r.Diffuse = v[2];
    r.DiffuseTightness = v[3];
    r.Ior = v[4];
    r.Refraction = v[5];
    r.Specular = v[6];
    r.SpecularTightness = v[7];
    r.Phong = v[8];
    r.PhongTightness = v[9];
    r.Pitting = v[10];
    return r;
  }
};

// Commands 281/291/301, a DataLength of 0 with 192 bytes following.
struct TextureTransformRecord {
  static constexpr std::int32_t kRecordType = record_type::MaterialPart;
  static constexpr std::int32_t kKind = record_kind::TextureTransform;
  static constexpr std::int32_t kDataLength = 0;
  static constexpr std::size_t kDataBytes = kTransformBytes;
  bool operator==(const TextureTransformRecord&) const = default;

  // Elements 0..8: a 3 x 3 matrix, row r column c at 3r + c; 9..11: scale terms.
  std::array<double, 12> Matrix{};
  std::array<double, 12> Inverse{};

  void encode(std::uint8_t* d) const {
    bytes::put_f64s(d, 0, Matrix.data(), 12);
    bytes::put_f64s(d, 96, Inverse.data(), 12);
  }
  static TextureTransformRecord decode(const std::uint8_t* d) {
    TextureTransformRecord r;
    bytes::get_f64s(d, 0, r.Matrix.data(), 12);
    bytes::get_f64s(d, 96, r.Inverse.data(), 12);
    return r;
  }
};

// Type 13: up to 24 colour stops.
struct ColourStop {
  double Position = 0, Red = 0, Green = 0, Blue = 0, Filter = 0;
  bool operator==(const ColourStop&) const = default;
};

struct ColourMapRecord {
  static constexpr std::int32_t kRecordType = record_type::ColourMap;
  static constexpr std::int32_t kKind = 0;
  static constexpr std::int32_t kDataLength = 968;
  static constexpr std::size_t kDataBytes = 968;
  bool operator==(const ColourMapRecord&) const = default;
  static constexpr std::size_t kMaxStops = 24;

  std::int16_t StopCount = 0;  // 2..24 in use
  std::int16_t Word2 = 0;
  std::int32_t Word4 = 0;
  std::array<ColourStop, kMaxStops> Stops{};

  void encode(std::uint8_t* d) const {
    bytes::put_i16(d, 0, StopCount);
    bytes::put_i16(d, 2, Word2);
    bytes::put_i32(d, 4, Word4);
    for (std::size_t k = 0; k < kMaxStops; ++k) {
      const ColourStop& s = Stops[k];
      const double v[] = {s.Position, s.Red, s.Green, s.Blue, s.Filter};
      bytes::put_f64s(d, 8 + 40 * k, v, 5);
    }
  }
  static ColourMapRecord decode(const std::uint8_t* d) {
    ColourMapRecord r;
    r.StopCount = bytes::get_i16(d, 0);
    r.Word2 = bytes::get_i16(d, 2);
    r.Word4 = bytes::get_i32(d, 4);
    for (std::size_t k = 0; k < kMaxStops; ++k) {
      double v[5];
      bytes::get_f64s(d, 8 + 40 * k, v, 5);
      r.Stops[k] = {v[0], v[1], v[2], v[3], v[4]};
    }
    return r;
  }
};

}  // namespace quillan
