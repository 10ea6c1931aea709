// The editor's drawing and edit commands and what they build with: the
// entity makers of lines, circles, arcs, volumes, curves and surface
// patches, picking, deep erase and copy, the transforms, and the logic of
// the dialogs frmSURFREV and frmInput. RegisterCommands puts the commands
// into a controller's dispatch.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "editor.h"
#include "quillan/boolean.h"

namespace quillan::wireframe {

// Every command of this file into the controller's registry.
void RegisterCommands(EditorController& editor);

// ---- Lines, circles and arcs (not added to the store, not drawn) --------
// Radius: the 3-D distance from the centre to the point.
entity* MakeCircle(double cx, double cy, double cz, double px, double py, double pz, double thickness,
                   std::int32_t colour, const std::string& layer);
// Centre, radius from the second point in x-y, angles from the second and
// third points, counter-clockwise; the three points kept as extended data
// (poly_3d, datatype 63, numbered 0, 1, 2).
entity* MakeArcFromPoints(double cx, double cy, double cz, double x2, double y2, double z2, double x3, double y3,
                          double z3, double thickness, std::int32_t colour, const std::string& layer);
entity* MakeArc(double cx, double cy, double cz, double radius, double start, double end, double thickness,
                std::int32_t colour, const std::string& layer);
// The direction from a centre to a point in degrees, [0, 360); 0 when they meet.
double ArcAngle(double cx, double cy, double x, double y);

// ---- Volumes: polyface POLYLINEs, drawn inverted, not in the store ------
// d below is the x-y distance of the two points. Every solid is closed and
// wound outwards whichever way it is dragged.
entity* MakePyramid(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                    std::int32_t colour, const std::string& layer);
entity* MakeCone(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                 std::int32_t colour, const std::string& layer);
entity* MakeSphere(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                   std::int32_t colour, const std::string& layer);
entity* MakeCylinder(EditorController& editor, double x1, double y1, double z1, double x2, double y2, double z2,
                     std::int32_t colour, const std::string& layer);
// Major radius from the centre to the second point, minor from the second
// to the third (both in x-y).
entity* MakeTorus(EditorController& editor, double cx, double cy, double cz, double x2, double y2, double z2,
                  double x3, double y3, double z3, std::int32_t colour, const std::string& layer);
// ProfileList swept about the axis line (at z 0) by SorAngle in SorFaces
// steps; added to the store and drawn. ProfileList is used up either way.
// None (with a message) when the profile makes no solid.
entity* MakeRevolution(EditorController& editor, std::int32_t colour, const std::string& layer);

// ---- Curves and surface patches -------------------------------------------
// Curves through or by the poly_3d points of a list (at least four), their
// control points kept as extended data of the curve's kind (86, 84, 88);
// drawn inverted, not in the store. The list stays the caller's.
entity* MakeBezierCurve(EditorController& editor, const list_hdr* points, std::int32_t colour,
                        const std::string& layer);
entity* MakeBsplineCurve(EditorController& editor, const list_hdr* points, std::int32_t colour,
                         const std::string& layer);
entity* MakeCatmullRomCurve(EditorController& editor, const list_hdr* points, std::int32_t colour,
                            const std::string& layer);
entity* MakeCurve(EditorController& editor, std::int32_t kind, const list_hdr* points, std::int32_t colour,
                  const std::string& layer);

// The 4 x 4 control grid of the state, element (c, r) as Grid[c][r].
using ControlGrid = std::array<std::array<double, 4>, 4>;
// The grid's values with c fastest, as the surface generators take them.
std::array<double, 16> GridValues(const ControlGrid& grid);
// 16 poly_3d items, row 0 first and column 0 first within it, numbered by
// their row, of datatype kind. The caller owns the list and its records.
list_hdr* MakeControlPointList(const ControlGrid& x, const ControlGrid& y, const ControlGrid& z, std::int32_t kind);
// The first 16 points of a list back into the grid in the same order;
// false (grid as it was) when the list holds fewer.
bool ReadPointList(const list_hdr* list, ControlGrid& x, ControlGrid& y, ControlGrid& z);
// The 676 points of the Catmull-Rom generator, patch by patch, as the 26 x 26
// grid of the surface mesh (row 0 first): new poly_3d records of datatype 63.
// None when there are not 676 points.
list_hdr* CatmullRomGrid(const list_hdr* patches);
// Bezier (21 x 21), B-spline (21 x 21) and Catmull-Rom (26 x 26) polygon
// meshes over the grid, the 16 control points kept as extended data of
// kind 30, 32 or 34; drawn inverted, not in the store.
entity* MakeBezierSurface(EditorController& editor, const ControlGrid& x, const ControlGrid& y,
                          const ControlGrid& z, std::int32_t colour, const std::string& layer);
entity* MakeBsplineSurface(EditorController& editor, const ControlGrid& x, const ControlGrid& y,
                           const ControlGrid& z, std::int32_t colour, const std::string& layer);
entity* MakeCatmullRomSurface(EditorController& editor, const ControlGrid& x, const ControlGrid& y,
                              const ControlGrid& z, std::int32_t colour, const std::string& layer);
entity* MakeSurface(EditorController& editor, std::int32_t kind, std::int32_t colour, const std::string& layer);
// Takes the control points of the curve (or surface) under the pixel as
// row `row` (1..4) of the grid and the curve out of the store. Anything
// else leaves the row as it was.
void TakeCurveForSurface(EditorController& editor, double x, double y, int row);

// ---- Picking, erasing, copies and transforms --------------------------------
// LINE, CIRCLE, ARC, POLYLINE and INSERT.
bool IsEditableType(const entity* ent);
// Datatypes of control points in extended data.
bool IsPointItemType(std::int32_t datatype);
// The erase tool at a pixel.
void EraseCommand(EditorController& editor, double x, double y);
// Takes an entity out of the store (a detached one is released); an INSERT
// takes its block along (and the blocks of INSERTs within it) when nothing
// else places that block, and hides its group's menu item.
void EraseEntityDeep(EditorController& editor, entity* ent);
// A header sharing the items of the entity's extended data (empty without).
list_hdr GetExtendedData(const entity* ent);
// Gives the target new copies of the list's points and solids, releasing
// the extended data it had.
void CopyExtendedData(entity* target, const list_hdr& list);
// A new entity, not in the store; an INSERT is copied into a new group.
entity* CopyEntityDeep(EditorController& editor, const entity* ent);
// A new entity built from the old one's points under the matrix (rows as
// points, the kit's form); the old one is erased first when asked, then
// taken out of the store (remove) or released, unless CopyRotateMode is
// set, which keeps it. None for a type that is not editable (the old one
// untouched).
entity* TransformEntity(EditorController& editor, const std::array<double, 16>& m, entity* ent, bool remove,
                        bool eraseFirst);
entity* TranslateEntity(EditorController& editor, double dx, double dy, double dz, bool remove, entity* ent);
// The middle of a polyline's points; of an INSERT, the mean of its members'
// centres where they are placed; the middle of a line; the centre of a
// circle or arc.
pnt_3d ObjectCentre(EditorController& editor, const entity* ent);
pnt_3d EntityCentre(EditorController& editor, const entity* ent);

// The polyface reader shared with the boolean engine.
using boolean::ReadPolyfaceMesh;

// ---- Groups -----------------------------------------------------------------
// n of a block name "GROUP_n" as NewGroup writes it (decimal, no leading
// zero), 0 for any other name.
std::int64_t GroupNumber(std::string_view name);
// A new empty group block "GROUP_n" in the store with its menu item; its name.
std::string NewGroup(EditorController& editor);
// The entity under the pixel into the current group: a copy into its block
// (the first one also places the group's INSERT), the entity out of the
// store. Nothing for the group's own INSERT or one that holds the group.
void AddToGroup(EditorController& editor, double x, double y);
// The group INSERT under the pixel back into plain entities, where the
// INSERT placed them; its block goes unless another INSERT places it too.
void BreakGroup(EditorController& editor, double x, double y);
// After a load: one menu item for each group block of the file, the next
// group numbered past the highest.
void RestoreGroupMenu(EditorController& editor);
// An INSERT of the block at the point, on the layer; added to the store when asked.
entity* MakeInsert(EditorController& editor, const std::string& block, double x, double y, double z,
                   const std::string& layer, bool add);

// ---- Move, copy and rotation -------------------------------------------------
// A turn about the vertical line through (cx, cy) by the angle from (px,
// py) to (qx, qy) as seen from the centre; none when either lies on the
// centre. AccumulatedAngle grows by it, and starts again once past 360.
std::array<double, 16> RotationAboutZ(EditorState& s, double cx, double cy, double px, double py, double qx,
                                      double qy);
// 20 degrees per unit dragged from (cx, cy) to (qx, qy), about the
// horizontal line through (cx, cy, 0) at right angles to the drag; its
// inverse into InverseRotation.
std::array<double, 16> RotationFromDrag(EditorState& s, double cx, double cy, double qx, double qy);
// Copies of the entity turned by k * Degrees / Copies (k = 1 .. Copies)
// about the axis of McrAxis through its centre, into the store; the count.
int CopyRotate(EditorController& editor, entity* picked);
// frmMCR: Degrees above 360 becomes its whole value modulo 360; Copies is
// emptied when above Degrees; OK refuses (with the message) empty boxes or
// no axis.
void McrDegreesChanged(std::string& degrees);
void McrCopiesChanged(const std::string& degrees, std::string& copies);
bool McrOk(EditorController& editor);

// ---- Wireframe files ----------------------------------------------------------
// Reads a DXF file into a cleared editor; a file that cannot be read is
// reported and leaves the editor as it was.
bool LoadWireframe(EditorController& editor, const std::string& path);
// Writes the user's drawing (no system layers, blocks or entities, no
// crosshair or markers) to path, replacing a file there only when the new
// one is complete; a failure is reported and changes nothing.
bool SaveWireframe(EditorController& editor, const std::string& path);
// Asks for a file and saves; arms the renderer's import only when saved.
void SaveWireframeAs(EditorController& editor);
// Asks before unsaved work goes, then for a file, then loads it.
void LoadWireframeCommand(EditorController& editor);
// Tells drawings apart: changes with every change to the user's entities,
// blocks and layers.
std::uint64_t DrawingFingerprint(const EditorController& editor);
bool DrawingChanged(const EditorController& editor);
void MarkDrawingUnchanged(EditorController& editor);
// Entities of the store that are the user's.
int UserEntityCount(const EditorController& editor);

// ---- Control-point editing --------------------------------------------------
// The edited entity rebuilt with the grabbed control point moved by (dx,
// dy) to StartZ, the grabbed marker moved with it; drawn inverted, not in
// the store. The old entity leaves the store (remove) or is released.
entity* RegenerateFromPoints(EditorController& editor, double dx, double dy, entity* ent, bool remove);

// ---- frmSURFREV -------------------------------------------------------------
// The combo boxes CTRLNUM, ANGLE and FACES.
enum RevolutionField { kRevolutionPoints = 0, kRevolutionAngle = 1, kRevolutionFaces = 2 };
// A box's text changed: its value (0 for no number) rounded into the state.
void RevolutionFieldChanged(EditorState& state, int field, const std::string& text);
// OK: an empty angle becomes "360" and one above 360 its remainder (the
// texts are rewritten); false, with "Error in values entered", for a
// negative angle or fewer than 4 points or faces (or more than fit).
bool RevolutionDialogOk(EditorController& editor, std::array<std::string, 3>& texts);

// ---- frmInput ---------------------------------------------------------------
// Box 3 (4 r + c) + k holds coordinate k of point (c, r).
inline constexpr int kInputBoxes = 48;
std::string InitialInputText(int box);
// Every box into the grid: a number, 0 for a text that is none; a value
// too large to keep leaves its coordinate as it was.
void ReadInputBoxes(EditorState& state, const std::array<std::string, kInputBoxes>& texts);
// OK: the surface of the active patch command from the grid, into the
// store; false (with a message, nothing made) when no patch command is active.
bool InputDialogOk(EditorController& editor);

}  // namespace quillan::wireframe
