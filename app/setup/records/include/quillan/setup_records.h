// Defaults of the scene set-up records, the material name rule, and the
// program's view table and render-settings copy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillan/scene_message.h"
#include "quillan/scene_records.h"

namespace quillan::setup {

// ---- Initialisers (the kind and length come with the record type) --------
void InitMaterialHeader(MaterialHeader& r);
void InitLayerList(LayerListRecord& r);
void InitPigment(PigmentRecord& r, std::int32_t generator);
void InitAnomaly(AnomalyRecord& r, std::int32_t generator);
void InitFinish(FinishRecord& r);
void InitTextureTransform(TextureTransformRecord& r);
void InitColourMap(ColourMapRecord& r);
void InitLightRecord(LightRecord& r);

// Sets or clears the pigment's turbulence bit from its four amounts.
void UpdateTurbulenceFlag(PigmentRecord& r);

// Cone and fall-off are stored as degrees x 180/pi; the file format keeps
// that unit, so convert only at these two places.
double LightAngleToRecord(double degrees);
double LightAngleFromRecord(double stored);

// ---- Material names ---------------------------------------------------------
inline constexpr std::string_view kUndefined = "(undefined)";

struct MaterialNameParts {
  std::string Category, SubCategory, Description;
  bool operator==(const MaterialNameParts&) const = default;
};

// "category|sub-category|description", cut to 120 characters. A "|" typed
// into a part is dropped, so that it cannot move the split.
std::string MakeMaterialName(std::string_view category, std::string_view sub_category, std::string_view description);
// The editor's split: "(undefined)" for a part that is missing or empty.
MaterialNameParts SplitMaterialNameEditor(std::string_view name);
// The library browser's split: a name without bars is all category.
MaterialNameParts SplitMaterialNameBrowser(std::string_view name);
// The main window's list: the text after the second bar (the whole name
// when it has fewer than two), trimmed.
std::string MaterialListText(std::string_view name);
// Without leading and trailing blanks.
std::string TrimBlanks(std::string_view text);

// ---- View table and render settings ------------------------------------------
struct ViewEntry {
  std::int32_t ViewCameraIndex = 0;  // 0 = the view has no camera
  std::string ViewCaption;           // the camera's name, trimmed
  CameraRecord ViewCamera;           // as last read
};

// One view per viewer slot.
inline constexpr int kViewCount = kViewerSlots;
// Views 1..4; any other number is refused with std::out_of_range.
ViewEntry& ViewTable(int view);
// Clears the camera index and caption of every view (a project opens).
void ClearViewTable();
// View k shows the camera: index, trimmed caption and record.
void SetViewCamera(int view, std::int32_t camera_index, const CameraRecord& camera);

// The program's copy of the open project's render settings.
RenderSettingsRecord& CurrentRenderSettings();

}  // namespace quillan::setup
