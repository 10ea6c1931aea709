// Field tables of the entity store's records: for every field of the header,
// the entity header, each geometry record, each table entry and the block,
// in record order, its name (the header variable, or a descriptive name), the
// DXF group of its first value, its kind, offset and default.  DIROR32's
// creators apply these defaults; the DXF reader and writer walk the same
// tables, so a field and its default are written down once.
//
// Conventions:
// - A field of `count` values stores them consecutively; value i carries group
//   `group + i * step` (10, 20, 30 for a point) and default def[min(i, 3)].
// - A field without name is reserved: it keeps its default and is never
//   written.  A field with group 0 is carried by no DXF group of its own.
// - In the dimension-style table, fields named "$DIM..." are header variables
//   as well; the header's embedded dimension style takes them from there.
#ifndef QUILLAN_ENT_FIELDS_H
#define QUILLAN_ENT_FIELDS_H

#include <quillan/blocks.h>
#include <quillan/ent.h>
#include <quillan/tables.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillan::fields {

// The kind settles how the bytes at a field's offset are read and which other members of Field
// matter: `text` goes with Text, `item` with List and Inline, `sub` with the kinds that lead to
// further records, and `def` with the numeric kinds.
enum class Kind : uint8_t {
  Int32,
  UInt32,
  // Stored in the same four bytes as the plain integers. It is a kind of its own because the
  // number goes out in hexadecimal, so 255 is written as FF.
  Handle,   // an int32 or uint32 written as a hexadecimal handle text
  Double,
  Float,
  // The width includes the terminating zero, so a field of 32 bytes holds at most 31 characters.
  Text,     // a fixed field of `width` bytes, zero-terminated
  // Unlike Text, the record holds just a pointer here, so copying the record's bytes alone would
  // leave two records with the same text.
  String,   // a char_array pointer: free-length text, owned
  List,     // a list_hdr pointer; items of datatype `item`, or entities
  // The list header lies inside the record itself, so the field's offset is the address of the
  // list and not of a pointer to it.
  Inline,   // an embedded list_hdr; items of datatype `item`
  // `sub` may be null when the table alone can't tell the layout, as with the geometry pointer of
  // the entity header; code that follows a Record has to allow for that.
  Record,   // a pointer to an owned record of layout `sub`
  // Record k starts at `offset + k * width`, and the offsets in `sub` count from that start. These
  // are part of the outer record, not separately allocated as with Record.
  Records,  // `count` embedded records of layout `sub`, `width` bytes apart
  Bytes     // `width` reserved bytes
};

// Declared ahead because the two types refer to each other: a Field points to the Layout of a
// nested record, and a Layout spans Fields.
struct Layout;

// A plain aggregate that the make functions fill by position. Inserting or reordering members
// means changing each of those initialisers too, since a shifted value of a compatible type would
// still compile.
struct Field {
  // Null marks a reserved field, so test it before reading the first character, as header_variable
  // and detail::as_header_field do.
  const char* name;
  // Group of value 0. With 0 here, field_by_group skips the field whatever its step and count are.
  int16_t group;
  // Distance between the groups of neighbouring values: 10 for the coordinates of a point, 1 for
  // numbered values such as 71 to 74, 0 where the whole run repeats one group.
  int16_t step;
  Kind kind;
  // Held in eight bits, so a run or an array of embedded records can have at most 255 elements.
  // The TG_ capacities passed as counts have to stay within that.
  uint8_t count;
  // Size of one value, not of the whole field: a point of three doubles has width 8 and takes 24
  // bytes. For Records it is the distance from one record to the next.
  uint16_t width;
  // Bytes from the start of the record that the table describes. For a nested layout that is the
  // start of the nested record, not of the outer one.
  uint32_t offset;
  // Defaults of the numeric kinds. A double represents each 32-bit integer exactly, so one array
  // serves integers and reals alike. From the fourth value on, def[3] is repeated, so a longer run
  // with differing defaults has to be split into several fields.
  double def[4];
  // Default of a Text field, or null where the table gives none. The literal and its terminating
  // zero have to fit in `width`.
  const char* text;
  // Datatype code of a list's items. The tables pass 0 for the entities of a block and the
  // extended data of an entity, where no single datatype is named.
  int32_t item;
  // Layout of the nested record or list item, or null if the table doesn't describe it. It points
  // to a constant table and owns nothing.
  const Layout* sub;
};

// Ties a record type to its field table. Size and fields are given separately, so an entry has to
// take both from the same struct; nothing here checks that they agree.
struct Layout {
  const char* name;  // DXF name of the entity, table or section
  // The key of geometry_layout and table_layout. Layouts with 0 are reached through a `sub`
  // pointer or by their own variable instead.
  int32_t code;      // entity type, table code, or 0
  uint32_t size;     // sizeof the record
  // A view without ownership. It may point to the field arrays because those are constants with
  // static storage, so it stays valid for the whole run of the program.
  std::span<const Field> fields;
};

namespace make {
// Integers have one default for the whole run, unlike pt with its separate ones. The step of 1
// matters when count is above 1: group 71 with count 4 gives 71, 72, 73 and 74.
constexpr Field i32(const char* n, int16_t g, uint32_t off, double d = 0, uint8_t count = 1,
                    int16_t step = 1) {
  // The default goes into all four slots, so def[min(i, 3)] yields it for each value of the run.
  // Neighbours with different defaults need a field each, as the two values of the header's res13,
  // 1 and 0, do.
  return {n, g, step, Kind::Int32, count, 4, off, {d, d, d, d}, nullptr, 0, nullptr};
}
constexpr Field u32(const char* n, int16_t g, uint32_t off, double d = 0) {
  return {n, g, 0, Kind::UInt32, 1, 4, off, {d, 0, 0, 0}, nullptr, 0, nullptr};
}
// Takes no default: a handle starts as 0 until one is assigned. The width of 4 fits both integer
// types named at Kind::Handle.
constexpr Field handle(const char* n, int16_t g, uint32_t off) {
  return {n, g, 0, Kind::Handle, 1, 4, off, {0, 0, 0, 0}, nullptr, 0, nullptr};
}
// One double, so only def[0] is ever read and the other slots stay 0.
constexpr Field f64(const char* n, int16_t g, uint32_t off, double d = 0) {
  return {n, g, 0, Kind::Double, 1, 8, off, {d, 0, 0, 0}, nullptr, 0, nullptr};
}
// The default is kept as a double and has to be narrowed when it is stored, because the field
// itself has four bytes.
constexpr Field f32(const char* n, int16_t g, uint32_t off, double d = 0) {
  return {n, g, 0, Kind::Float, 1, 4, off, {d, 0, 0, 0}, nullptr, 0, nullptr};
}
// Consecutive doubles: a point (step 10) or a run of one group (step 0).
constexpr Field pt(const char* n, int16_t g, uint32_t off, uint8_t count = 3, double x = 0,
                   double y = 0, double z = 0, double w = 0, int16_t step = 10) {
  // The step is the last parameter, so a run of one group has to spell out all four defaults
  // first: `8, 0, 0, 0, 0, 0` means eight values, four zero defaults and step 0. With the usual
  // step of 10, group 11 and count 3 give 11, 21 and 31.
  return {n, g, step, Kind::Double, count, 8, off, {x, y, z, w}, nullptr, 0, nullptr};
}
// The caller passes the size of the array in the record as width. A smaller number would cut texts
// short, a larger one would let a write run into the next field.
constexpr Field text(const char* n, int16_t g, uint32_t off, uint16_t width,
                     const char* d = nullptr) {
  return {n, g, 0, Kind::Text, 1, width, off, {0, 0, 0, 0}, d, 0, nullptr};
}
// The width is that of a pointer and therefore depends on the platform, as do the offsets after
// it. Neither may be taken as a fixed file format.
constexpr Field string(const char* n, int16_t g, uint32_t off) {
  return {n, g, 0, Kind::String, 1, sizeof(void*), off, {0, 0, 0, 0}, nullptr, 0, nullptr};
}
// Gives the pointer's width, not the number of items: the length is known to the list alone, so
// count stays 1. `sub` is passed only for items that have a field table of their own.
constexpr Field list(const char* n, int16_t g, uint32_t off, int32_t item,
                     const Layout* sub = nullptr) {
  return {n, g, 0, Kind::List, 1, sizeof(void*), off, {0, 0, 0, 0}, nullptr, item, sub};
}
// The same arguments as list, but the width is that of a whole list_hdr because the header is
// embedded. Mixing up the two makes a walker take list data for a pointer, or a pointer for list
// data.
constexpr Field inline_list(const char* n, int16_t g, uint32_t off, int32_t item,
                            const Layout* sub = nullptr) {
  return {n, g, 0, Kind::Inline, 1, sizeof(list_hdr), off, {0, 0, 0, 0}, nullptr, item, sub};
}
// Group 0, because the pointer itself has no value to write; the groups belong to the fields of
// `sub`.
constexpr Field record(const char* n, uint32_t off, const Layout* sub) {
  return {n, 0, 0, Kind::Record, 1, sizeof(void*), off, {0, 0, 0, 0}, nullptr, 0, sub};
}
// The count is the capacity of the array in the record, not the number in use. The stride has to
// be the size of one element, and like the count it is converted silently to its narrower type.
constexpr Field records(const char* n, uint32_t off, const Layout* sub, uint8_t count,
                        uint16_t stride) {
  return {n, 0, 0, Kind::Records, count, stride, off, {0, 0, 0, 0}, nullptr, 0, sub};
}
// Has neither name nor group, so it falls under the rule for reserved fields and serves to account
// for the bytes between named fields.
constexpr Field bytes(uint32_t off, uint16_t width) {
  return {nullptr, 0, 0, Kind::Bytes, 1, width, off, {0, 0, 0, 0}, nullptr, 0, nullptr};
}
}  // namespace make

// offsetof yields a size_t, while Field keeps 32 bits; the cast makes the narrowing explicit,
// which the compiler would otherwise be free to complain about.
#define QF(T, m) static_cast<uint32_t>(offsetof(T, m))
// Offset of element i in an array member whose elements are w bytes wide: QA(header, useri, 3, 4)
// is the offset of useri plus 12. A wrong w still compiles and points into a neighbouring element.
#define QA(T, m, i, w) static_cast<uint32_t>(offsetof(T, m) + (i) * (w))

// ---- Table entries -------------------------------------------------------
inline constexpr Field ltype_dash_fields[] = {
    make::i32("complex", 74, QF(ltype_dash, complex)),
    make::handle("style handle", 340, QF(ltype_dash, style_handle)),
    make::i32("shape", 75, QF(ltype_dash, shape)),
    make::f64("length", 49, QF(ltype_dash, length)),
    make::f64("rotation", 50, QF(ltype_dash, rotation)),
    make::f64("scale", 46, QF(ltype_dash, scale)),
    make::f64("x offset", 44, QF(ltype_dash, x_offset)),
    make::f64("y offset", 45, QF(ltype_dash, y_offset)),
    make::text("text", 9, QF(ltype_dash, text), TG_NAME_LEN),
};
// Has code 0 because a dash is no table entry: it is reached through the "dash" field of the line
// type, whose stride is the same sizeof.
inline constexpr Layout ltype_dash_layout{"DASH", 0, sizeof(ltype_dash), ltype_dash_fields};

// The line type is the one field here with a default other than zero or no text, so a new layer
// names CONTINUOUS without the caller's help.
inline constexpr Field layer_fields[] = {
    make::handle("id", 5, QF(layer_tbl, id)),
    make::text("name", 2, QF(layer_tbl, name), TG_NAME_LEN),
    make::i32("status", 70, QF(layer_tbl, status)),
    make::i32("color", 62, QF(layer_tbl, color)),
    make::text("ltype", 6, QF(layer_tbl, ltype), TG_NAME_LEN, "CONTINUOUS"),
};

// Each record has room for TG_LTYPE_DASHES dashes, whatever "dash count" says; that count starts
// at 0. The groups of a dash belong to the nested layout, so field_by_group finds no 49 here and
// returns null.
inline constexpr Field ltype_fields[] = {
    make::handle("id", 5, QF(ltype_tbl, id)),
    make::text("name", 2, QF(ltype_tbl, name), TG_NAME_LEN),
    make::i32("flags", 70, QF(ltype_tbl, flags), 64),
    make::text("description", 3, QF(ltype_tbl, description), 48),
    make::i32("alignment", 72, QF(ltype_tbl, alignment), 65),
    make::i32("dash count", 73, QF(ltype_tbl, dash_count)),
    make::f64("total length", 40, QF(ltype_tbl, total_length)),
    make::records("dash", QF(ltype_tbl, dash), &ltype_dash_layout, TG_LTYPE_DASHES,
                  sizeof(ltype_dash)),
};

// The centre is a point in the plane of the view and has two values, groups 10 and 20; direction
// and target have three, such as 11, 21 and 31. All numbers start at 0, the direction too, so a
// caller has to set a direction.
inline constexpr Field view_fields[] = {
    make::handle("id", 5, QF(view_tbl, id)),
    make::text("name", 2, QF(view_tbl, name), TG_NAME_LEN),
    make::i32("flags", 70, QF(view_tbl, flags)),
    make::f64("height", 40, QF(view_tbl, height)),
    make::f64("width", 41, QF(view_tbl, width)),
    make::pt("center", 10, QF(view_tbl, center), 2),
    make::pt("direction", 11, QF(view_tbl, direction)),
    make::pt("target", 12, QF(view_tbl, target)),
    make::f64("lens", 42, QF(view_tbl, lens)),
    make::f64("front clip", 43, QF(view_tbl, front_clip)),
    make::f64("back clip", 44, QF(view_tbl, back_clip)),
    make::f64("twist", 50, QF(view_tbl, twist)),
    make::i32("view mode", 71, QF(view_tbl, view_mode)),
};

// State for drawing that has no DXF groups: all fields carry 0. "screen" has four values with step
// 1, which would yield 1, 2 and 3 after the 0; field_by_group avoids such false hits by testing
// the group itself for 0.
inline constexpr Field vport_draw_fields[] = {
    make::pt("world min", 0, QF(vport_draw, world_min), 2),
    make::pt("world max", 0, QF(vport_draw, world_max), 2, 12.0, 9.0),
    make::f64("pixels per unit", 0, QF(vport_draw, pixels_per_unit), 1.0),
    make::i32("screen", 0, QF(vport_draw, screen), 0, 4),
    make::i32("valid", 0, QF(vport_draw, valid)),
};
// Describes the single "draw" record embedded in each viewport entry; with code 0 it can't be
// looked up as a table.
inline constexpr Layout vport_draw_layout{"DRAW", 0, sizeof(vport_draw), vport_draw_fields};

// The defaults fit together: an area of 12 by 9 has its centre at 6, 4.5, a height of 9 and an
// aspect of 12 / 9 = 1.333333. They also match the default $LIMMAX and "world max" of the draw
// record, so change them together.
inline constexpr Field vport_fields[] = {
    make::handle("id", 5, QF(vport_tbl, id)),
    make::text("name", 2, QF(vport_tbl, name), TG_NAME_LEN),
    make::i32("flags", 70, QF(vport_tbl, flags)),
    make::pt("lower left", 10, QF(vport_tbl, lower_left), 2),
    make::pt("upper right", 11, QF(vport_tbl, upper_right), 2, 1.0, 1.0),
    make::pt("center", 12, QF(vport_tbl, center), 2, 6.0, 4.5),
    make::pt("snap base", 13, QF(vport_tbl, snap_base), 2),
    make::pt("snap spacing", 14, QF(vport_tbl, snap_spacing), 2, 1.0, 1.0),
    make::pt("grid spacing", 15, QF(vport_tbl, grid_spacing), 2),
    make::pt("direction", 16, QF(vport_tbl, direction), 3, 0, 0, 1.0),
    make::pt("target", 17, QF(vport_tbl, target)),
    make::f64("height", 40, QF(vport_tbl, height), 9.0),
    make::f64("aspect", 41, QF(vport_tbl, aspect), 1.333333),
    make::f64("lens", 0, QF(vport_tbl, lens), 1000000.0),
    make::f64("front clip", 43, QF(vport_tbl, front_clip)),
    make::f64("back clip", 44, QF(vport_tbl, back_clip)),
    make::f64("snap angle", 50, QF(vport_tbl, snap_angle)),
    make::f64("twist", 51, QF(vport_tbl, twist)),
    make::f64("extra width", 0, QF(vport_tbl, extra_width), 1.0),
    make::f64("extra height", 0, QF(vport_tbl, extra_height)),
    make::pt("extra center", 0, QF(vport_tbl, extra_center)),
    make::i32("active", 0, QF(vport_tbl, active)),
    make::i32(nullptr, 0, QF(vport_tbl, reserved1)),
    make::i32("view mode", 71, QF(vport_tbl, view_mode)),
    make::i32("circle zoom", 72, QF(vport_tbl, circle_zoom), 100),
    make::i32(nullptr, 0, QF(vport_tbl, reserved2)),
    make::i32("ucs icon", 74, QF(vport_tbl, ucs_icon), 1),
    make::i32("snap on", 75, QF(vport_tbl, snap_on)),
    make::i32("grid on", 76, QF(vport_tbl, grid_on)),
    make::i32(nullptr, 0, QF(vport_tbl, reserved3), 0, 2),
    make::i32("snap style", 77, QF(vport_tbl, snap_style)),
    make::i32("snap isopair", 78, QF(vport_tbl, snap_isopair)),
    make::records("draw", QF(vport_tbl, draw), &vport_draw_layout, 1, sizeof(vport_draw)),
    make::list("frozen layers", 0, QF(vport_tbl, frozen_layers), TG_DT_CHAR_ARRAY),
};

// The default "last height" of 0.2 is the same number as the header's $TEXTSIZE. Width starts at
// 1.0, since a factor of 0 would flatten the text.
inline constexpr Field style_fields[] = {
    make::handle("id", 5, QF(style_tbl, id)),
    make::text("name", 2, QF(style_tbl, name), TG_NAME_LEN),
    make::i32("flags", 70, QF(style_tbl, flags)),
    make::f64("fixed height", 40, QF(style_tbl, fixed_height)),
    make::f64("width", 41, QF(style_tbl, width), 1.0),
    make::f64("oblique", 50, QF(style_tbl, oblique)),
    make::i32("generation", 71, QF(style_tbl, generation)),
    make::f64("last height", 42, QF(style_tbl, last_height), 0.2),
    make::text("font", 3, QF(style_tbl, font), 128, "txt"),
    make::text("bigfont", 4, QF(style_tbl, bigfont), 128),
};

// Read twice: as the DIMSTYLE table with the groups given here, and through
// detail::as_header_field as part of the header. A leading '$' decides whether a field is also a
// header variable, so DIMUNIT without it is reserved in the header. Adding or renaming a field
// thus changes both. The id has group 105 because 5 belongs to $DIMBLK.
inline constexpr Field dimstyle_fields[] = {
    make::handle("id", 105, QF(dimstyle_tbl, id)),
    make::text("$DIMSTYLE", 2, QF(dimstyle_tbl, name), TG_NAME_LEN, TG_NONAME),
    make::i32("flags", 70, QF(dimstyle_tbl, flags)),
    make::text("$DIMPOST", 3, QF(dimstyle_tbl, dimpost), TG_NAME_LEN),
    make::text("$DIMAPOST", 4, QF(dimstyle_tbl, dimapost), TG_NAME_LEN),
    make::text("$DIMBLK", 5, QF(dimstyle_tbl, dimblk), TG_NAME_LEN),
    make::text("$DIMBLK1", 6, QF(dimstyle_tbl, dimblk1), TG_NAME_LEN),
    make::text("$DIMBLK2", 7, QF(dimstyle_tbl, dimblk2), TG_NAME_LEN),
    make::f64("$DIMSCALE", 40, QF(dimstyle_tbl, dimscale), 1.0),
    make::f64("$DIMASZ", 41, QF(dimstyle_tbl, dimasz), 0.18),
    make::f64("$DIMEXO", 42, QF(dimstyle_tbl, dimexo), 0.0625),
    make::f64("$DIMDLI", 43, QF(dimstyle_tbl, dimdli), 0.38),
    make::f64("$DIMEXE", 44, QF(dimstyle_tbl, dimexe), 0.18),
    make::f64("$DIMRND", 45, QF(dimstyle_tbl, dimrnd)),
    make::f64("$DIMDLE", 46, QF(dimstyle_tbl, dimdle)),
    make::f64("$DIMTP", 47, QF(dimstyle_tbl, dimtp)),
    make::f64("$DIMTM", 48, QF(dimstyle_tbl, dimtm)),
    make::f64("$DIMTXT", 140, QF(dimstyle_tbl, dimtxt), 0.18),
    make::f64("$DIMCEN", 141, QF(dimstyle_tbl, dimcen), 0.09),
    make::f64("$DIMTSZ", 142, QF(dimstyle_tbl, dimtsz)),
    make::f64("$DIMALTF", 143, QF(dimstyle_tbl, dimaltf), 25.4),
    make::f64("$DIMLFAC", 144, QF(dimstyle_tbl, dimlfac), 1.0),
    make::f64("$DIMTVP", 145, QF(dimstyle_tbl, dimtvp)),
    make::f64("$DIMTFAC", 146, QF(dimstyle_tbl, dimtfac), 1.0),
    make::f64("$DIMGAP", 147, QF(dimstyle_tbl, dimgap), 0.09),
    make::i32("$DIMTOL", 71, QF(dimstyle_tbl, dimtol)),
    make::i32("$DIMLIM", 72, QF(dimstyle_tbl, dimlim)),
    make::i32("$DIMTIH", 73, QF(dimstyle_tbl, dimtih), 1),
    make::i32("$DIMTOH", 74, QF(dimstyle_tbl, dimtoh), 1),
    make::i32("$DIMSE1", 75, QF(dimstyle_tbl, dimse1)),
    make::i32("$DIMSE2", 76, QF(dimstyle_tbl, dimse2)),
    make::i32("$DIMTAD", 77, QF(dimstyle_tbl, dimtad)),
    make::i32("$DIMZIN", 78, QF(dimstyle_tbl, dimzin)),
    make::i32("$DIMALT", 170, QF(dimstyle_tbl, dimalt)),
    make::i32("$DIMALTD", 171, QF(dimstyle_tbl, dimaltd), 2),
    make::i32("$DIMTOFL", 172, QF(dimstyle_tbl, dimtofl)),
    make::i32("$DIMSAH", 173, QF(dimstyle_tbl, dimsah)),
    make::i32("$DIMTIX", 174, QF(dimstyle_tbl, dimtix)),
    make::i32("$DIMSOXD", 175, QF(dimstyle_tbl, dimsoxd)),
    make::i32("$DIMCLRD", 176, QF(dimstyle_tbl, dimclrd)),
    make::i32("$DIMCLRE", 177, QF(dimstyle_tbl, dimclre)),
    make::i32("$DIMCLRT", 178, QF(dimstyle_tbl, dimclrt)),
    make::i32("DIMUNIT", 270, QF(dimstyle_tbl, dimunit), 2),
    make::i32("DIMDEC", 271, QF(dimstyle_tbl, dimdec), 4),
    make::i32("DIMTDEC", 272, QF(dimstyle_tbl, dimtdec), 4),
    make::i32("DIMALTU", 273, QF(dimstyle_tbl, dimaltu), 2),
    make::i32("DIMALTZ", 285, QF(dimstyle_tbl, dimaltz)),
    make::i32("DIMALTTD", 274, QF(dimstyle_tbl, dimalttd), 2),
    make::i32(nullptr, 0, QF(dimstyle_tbl, unused)),
    make::i32("DIMAUNIT", 275, QF(dimstyle_tbl, dimaunit)),
    make::i32("DIMJUST", 280, QF(dimstyle_tbl, dimjust)),
    make::i32("DIMSD1", 281, QF(dimstyle_tbl, dimsd1)),
    make::i32("DIMSD2", 282, QF(dimstyle_tbl, dimsd2)),
    make::i32("DIMTOLJ", 283, QF(dimstyle_tbl, dimtolj), 1),
    make::i32("DIMTZIN", 284, QF(dimstyle_tbl, dimtzin)),
    make::i32("DIMALTTZ", 286, QF(dimstyle_tbl, dimalttz)),
    make::i32("DIMFIT", 287, QF(dimstyle_tbl, dimfit), 3),
    make::i32("DIMUPT", 288, QF(dimstyle_tbl, dimupt)),
};

// The name comes before the id here, unlike in the layer or style table, because the fields follow
// the order of the record.
inline constexpr Field appid_fields[] = {
    make::text("name", 2, QF(appid_tbl, name), TG_NAME_LEN, TG_NONAME),
    make::handle("id", 5, QF(appid_tbl, id)),
    make::i32("flags", 70, QF(appid_tbl, flags)),
};

// Both axes start as zero vectors, whereas the header's $UCSXDIR and $UCSYDIR start as unit
// vectors. An entry describes a coordinate system only after both axes are filled in.
inline constexpr Field ucs_fields[] = {
    make::handle("id", 5, QF(ucs_tbl, id)),
    make::text("name", 2, QF(ucs_tbl, name), TG_NAME_LEN),
    make::i32("flags", 70, QF(ucs_tbl, flags)),
    make::pt("origin", 10, QF(ucs_tbl, origin)),
    make::pt("x axis", 11, QF(ucs_tbl, x_axis)),
    make::pt("y axis", 12, QF(ucs_tbl, y_axis)),
};

// Holds no more than name and handle; base point and entities of a block are in block_fields.
inline constexpr Field block_tbl_fields[] = {
    make::text("name", 2, QF(block_tbl, name), TG_NAME_LEN, TG_NONAME),
    make::handle("handle", 5, QF(block_tbl, handle)),
};

// All fields have group 0, so field_by_group finds none of them. "values" and "more" use pt merely
// as runs of eight doubles: the trailing zero is the step and the four before it are the defaults.
inline constexpr Field material_fields[] = {
    make::i32("id", 0, QF(material_tbl, id), -1),
    make::pt("values", 0, QF(material_tbl, values), 8, 0, 0, 0, 0, 0),
    make::text("name", 0, QF(material_tbl, name), TG_NAME_LEN, TG_NONAME),
    make::pt("more", 0, QF(material_tbl, more), 8, 0, 0, 0, 0, 0),
    make::f32("scale", 0, QF(material_tbl, scale), 1.0),
    make::i32("enabled", 0, QF(material_tbl, enabled), 1),
};

// Group 62 occurs here and in the enclosing style as well. A reader has to know which of the two
// layouts it is in before it looks the group up.
inline constexpr Field mlstyle_element_fields[] = {
    make::f64("offset", 49, QF(mlstyle_element, offset)),
    make::i32("color", 62, QF(mlstyle_element, color), 256),
    make::text("ltype", 6, QF(mlstyle_element, ltype), TG_NAME_LEN),
};
// Shares the name "ELEMENT" with the layout of the multiline vertex elements. Neither can be told
// apart by name, and both have code 0; they are reached through the `sub` of their owners.
inline constexpr Layout mlstyle_element_layout{"ELEMENT", 0, sizeof(mlstyle_element),
                                               mlstyle_element_fields};

// field_by_group with 62 gives "fill color", because it doesn't descend into the nested elements.
// Groups 49 and 6 belong to the elements alone and yield null on this table. Both angles start at
// 90 and the element count at 0, though room for TG_MLSTYLE_ELEMENTS is there from the start.
inline constexpr Field mlstyle_fields[] = {
    make::text("name", 2, QF(mlstyle_tbl, name), TG_NAME_LEN, TG_NONAME),
    make::i32("flags", 70, QF(mlstyle_tbl, flags)),
    make::handle("handle", 5, QF(mlstyle_tbl, handle)),
    make::text("description", 3, QF(mlstyle_tbl, description), 256),
    make::f64("start angle", 51, QF(mlstyle_tbl, start_angle), 90.0),
    make::f64("end angle", 52, QF(mlstyle_tbl, end_angle), 90.0),
    make::i32("element count", 71, QF(mlstyle_tbl, element_count)),
    make::i32("fill color", 62, QF(mlstyle_tbl, fill_color), 9008),
    make::records("element", QF(mlstyle_tbl, element), &mlstyle_element_layout,
                  TG_MLSTYLE_ELEMENTS, sizeof(mlstyle_element)),
};

// One entry per table kind, found by its code through table_layout. The order is free for that
// search, but the codes have to differ: of two equal ones the later would be unreachable.
inline constexpr Layout table_layouts[] = {
    {"VPORT", TG_VPORT, sizeof(vport_tbl), vport_fields},
    {"LTYPE", TG_LTYPE, sizeof(ltype_tbl), ltype_fields},
    {"LAYER", TG_LAYER, sizeof(layer_tbl), layer_fields},
    {"STYLE", TG_STYLE, sizeof(style_tbl), style_fields},
    {"VIEW", TG_VIEW, sizeof(view_tbl), view_fields},
    {"UCS", TG_UCS, sizeof(ucs_tbl), ucs_fields},
    {"APPID", TG_APPID, sizeof(appid_tbl), appid_fields},
    {"DIMSTYLE", TG_DIMSTYLE, sizeof(dimstyle_tbl), dimstyle_fields},
    {"MLINESTYLE", TG_MLSTYLE, sizeof(mlstyle_tbl), mlstyle_fields},
    {"MATERIAL", TG_MATERIAL, sizeof(material_tbl), material_fields},
    {"BLOCK_RECORD", TG_BLOCK_TBL, sizeof(block_tbl), block_tbl_fields},
};

// ---- Geometry records ----------------------------------------------------
inline constexpr Field pnt_fields[] = {
    make::pt("point", 10, QF(pnt_ent, x)),
    make::f64("angle", 50, QF(pnt_ent, angle)),
    make::i32("flags", 0, QF(pnt_ent, flags)),
};
// Each point is addressed by its first coordinate, x1 or x2, so the record has to keep y and z
// directly behind it as doubles. The table serves both LINE and 3DLINE in geometry_layouts, so a
// change affects both.
inline constexpr Field line_fields[] = {
    make::pt("start", 10, QF(line_ent, x1)),
    make::pt("end", 11, QF(line_ent, x2)),
};
// The centre field covers three doubles from cx on, groups 10, 20 and 30. Reordering the members
// of circle_ent would silently mix up the coordinates.
inline constexpr Field circle_fields[] = {
    make::pt("center", 10, QF(circle_ent, cx)),
    make::f64("radius", 40, QF(circle_ent, radius)),
};
// Centre and radius have the same groups as in a circle, but the offsets are taken from arc_ent,
// so neither table relies on the two structs starting alike.
inline constexpr Field arc_fields[] = {
    make::pt("center", 10, QF(arc_ent, cx)),
    make::f64("radius", 40, QF(arc_ent, radius)),
    make::f64("start angle", 50, QF(arc_ent, start_angle)),
    make::f64("end angle", 51, QF(arc_ent, end_angle)),
};
// Four fields and not one run of twelve, since the groups don't form a single progression: corner
// 1 has 10, 20, 30, then corner 2 starts again at 11, 21, 31. One field per corner keeps `group +
// i * step` valid.
inline constexpr Field trace_fields[] = {
    make::pt("corner 1", 10, QA(trace_ent, corner, 0, sizeof(pnt_3d))),
    make::pt("corner 2", 11, QA(trace_ent, corner, 1, sizeof(pnt_3d))),
    make::pt("corner 3", 12, QA(trace_ent, corner, 2, sizeof(pnt_3d))),
    make::pt("corner 4", 13, QA(trace_ent, corner, 3, sizeof(pnt_3d))),
};
// The same groups as for a trace, but with offsets from solid_ent, so the two structs may change
// independently.
inline constexpr Field solid_fields[] = {
    make::pt("corner 1", 10, QA(solid_ent, corner, 0, sizeof(pnt_3d))),
    make::pt("corner 2", 11, QA(solid_ent, corner, 1, sizeof(pnt_3d))),
    make::pt("corner 3", 12, QA(solid_ent, corner, 2, sizeof(pnt_3d))),
    make::pt("corner 4", 13, QA(solid_ent, corner, 3, sizeof(pnt_3d))),
};
// The text is an owned string of free length, the style a fixed field that starts as STANDARD.
// Vertical justification has group 73 here but 74 in attributes, where 73 is the field length.
inline constexpr Field text_fields[] = {
    make::pt("insert", 10, QF(text_ent, insert)),
    make::f64("height", 40, QF(text_ent, height)),
    make::string("text", 1, QF(text_ent, text)),
    make::f64("rotation", 50, QF(text_ent, rotation)),
    make::f64("x scale", 41, QF(text_ent, x_scale), 1.0),
    make::f64("oblique", 51, QF(text_ent, oblique)),
    make::text("style", 7, QF(text_ent, style), TG_NAME_LEN, "STANDARD"),
    make::i32("generation", 71, QF(text_ent, generation)),
    make::i32("h justify", 72, QF(text_ent, h_justify)),
    make::i32("v justify", 73, QF(text_ent, v_justify)),
    make::pt("align", 11, QF(text_ent, align)),
};
// The name is a fixed text field, so unlike a text entity this record owns no string that would
// have to be released or copied separately.
inline constexpr Field shape_fields[] = {
    make::pt("insert", 10, QF(shape_ent, insert)),
    make::f64("size", 40, QF(shape_ent, size)),
    make::text("name", 2, QF(shape_ent, name), TG_NAME_LEN),
    make::f64("rotation", 50, QF(shape_ent, rotation)),
    make::f64("x scale", 41, QF(shape_ent, x_scale), 1.0),
    make::f64("oblique", 51, QF(shape_ent, oblique)),
};
// Value, prompt and tag are three separately owned strings; creating, copying and releasing the
// record has to deal with each of them. The style has no default text here, unlike the one of a
// text entity.
inline constexpr Field attdef_fields[] = {
    make::pt("start", 10, QF(attdef_ent, start)),
    make::f64("height", 40, QF(attdef_ent, height)),
    make::string("value", 1, QF(attdef_ent, value)),
    make::string("prompt", 3, QF(attdef_ent, prompt)),
    make::string("tag", 2, QF(attdef_ent, tag)),
    make::i32("flags", 70, QF(attdef_ent, flags)),
    make::i32("field length", 73, QF(attdef_ent, field_length)),
    make::f64("rotation", 50, QF(attdef_ent, rotation)),
    make::f64("x scale", 41, QF(attdef_ent, x_scale), 1.0),
    make::f64("oblique", 51, QF(attdef_ent, oblique)),
    make::text("style", 7, QF(attdef_ent, style), TG_NAME_LEN),
    make::i32("generation", 71, QF(attdef_ent, generation)),
    make::i32("h justify", 72, QF(attdef_ent, h_justify)),
    make::i32("v justify", 74, QF(attdef_ent, v_justify)),
    make::pt("align", 11, QF(attdef_ent, align)),
};
// The groups are those of an attribute definition without the prompt, group 3. The order and the
// offsets are the record's own, so bytes can't simply be copied from attdef_ent; values have to be
// moved field by field.
inline constexpr Field attrib_fields[] = {
    make::pt("start", 10, QF(attrib_ent, start)),
    make::f64("height", 40, QF(attrib_ent, height)),
    make::string("value", 1, QF(attrib_ent, value)),
    make::string("tag", 2, QF(attrib_ent, tag)),
    make::i32("flags", 70, QF(attrib_ent, flags)),
    make::i32("field length", 73, QF(attrib_ent, field_length)),
    make::f64("rotation", 50, QF(attrib_ent, rotation)),
    make::f64("x scale", 41, QF(attrib_ent, x_scale), 1.0),
    make::f64("oblique", 51, QF(attrib_ent, oblique)),
    make::text("style", 7, QF(attrib_ent, style), TG_NAME_LEN),
    make::i32("generation", 71, QF(attrib_ent, generation)),
    make::i32("h justify", 72, QF(attrib_ent, h_justify)),
    make::i32("v justify", 74, QF(attrib_ent, v_justify)),
    make::pt("align", 11, QF(attrib_ent, align)),
};
// "vertices follow" is a number with group 66, while the vertices themselves are in a list with
// group 0. The table doesn't tie the two together, so whoever changes the list has to keep the
// flag and the counts in step with it.
inline constexpr Field polyline_fields[] = {
    make::i32("vertices follow", 66, QF(polyline_ent, vertices_follow)),
    make::pt("point", 10, QF(polyline_ent, point)),
    make::i32("flags", 70, QF(polyline_ent, flags)),
    make::f64("start width", 40, QF(polyline_ent, start_width)),
    make::f64("end width", 41, QF(polyline_ent, end_width)),
    make::i32("m count", 71, QF(polyline_ent, m_count)),
    make::i32("n count", 72, QF(polyline_ent, n_count)),
    make::i32("m density", 73, QF(polyline_ent, m_density)),
    make::i32("n density", 74, QF(polyline_ent, n_density)),
    make::i32("curve type", 75, QF(polyline_ent, curve_type)),
    make::list("vertices", 0, QF(polyline_ent, vertices), TG_DT_VERTEX),
};
// "index" is one field with four values in groups 71 to 74. field_by_group returns this same field
// for 71 and for 73; which value is meant follows from the group, as (73 - 71) / 1 = 2.
inline constexpr Field vertex_fields[] = {
    make::pt("point", 10, QF(vertex_ent, point)),
    make::f64("start width", 40, QF(vertex_ent, start_width)),
    make::f64("end width", 41, QF(vertex_ent, end_width)),
    make::f64("bulge", 42, QF(vertex_ent, bulge)),
    make::i32("flags", 70, QF(vertex_ent, flags)),
    make::f64("tangent", 50, QF(vertex_ent, tangent)),
    make::i32("index", 71, QF(vertex_ent, index), 0, 4, 1),
};
// The corners are split like those of a trace, one field each. "invisible" is a single integer for
// the whole face, not one per corner.
inline constexpr Field face3d_fields[] = {
    make::pt("corner 1", 10, QA(face3d_ent, corner, 0, sizeof(pnt_3d))),
    make::pt("corner 2", 11, QA(face3d_ent, corner, 1, sizeof(pnt_3d))),
    make::pt("corner 3", 12, QA(face3d_ent, corner, 2, sizeof(pnt_3d))),
    make::pt("corner 4", 13, QA(face3d_ent, corner, 3, sizeof(pnt_3d))),
    make::i32("invisible", 70, QF(face3d_ent, invisible)),
};
// The record keeps its seven points in one array, and the index gives the group: point[k] starts
// at 10 + k, so point[3], "point 2", has 13, 23 and 33. The names don't follow the index, so take
// care when adding or moving one.
inline constexpr Field dim_fields[] = {
    make::string("text", 1, QF(dim_ent, text)),
    make::text("block", 2, QF(dim_ent, block), TG_NAME_LEN),
    make::text("style", 3, QF(dim_ent, style), TG_NAME_LEN),
    make::pt("definition point", 10, QA(dim_ent, point, 0, sizeof(pnt_3d))),
    make::pt("text point", 11, QA(dim_ent, point, 1, sizeof(pnt_3d))),
    make::pt("clone point", 12, QA(dim_ent, point, 2, sizeof(pnt_3d))),
    make::pt("point 2", 13, QA(dim_ent, point, 3, sizeof(pnt_3d))),
    make::pt("point 3", 14, QA(dim_ent, point, 4, sizeof(pnt_3d))),
    make::pt("point 4", 15, QA(dim_ent, point, 5, sizeof(pnt_3d))),
    make::pt("arc point", 16, QA(dim_ent, point, 6, sizeof(pnt_3d))),
    make::f64("leader length", 40, QF(dim_ent, leader_length)),
    make::f64("angle", 50, QF(dim_ent, angle)),
    make::f64("horizontal", 51, QF(dim_ent, horizontal)),
    make::f64("oblique", 52, QF(dim_ent, oblique)),
    make::f64("text rotation", 53, QF(dim_ent, text_rotation)),
    make::i32("type", 70, QF(dim_ent, dim_type)),
};
// Scales and both counts start at 1, so an insert with nothing but a block name and a point places
// the block once at its own size. With a default of 0 it would vanish. The spacings may start at 0
// because they don't matter for one row and column.
inline constexpr Field insert_fields[] = {
    make::i32("attribs follow", 66, QF(insert_ent, attribs_follow)),
    make::text("block", 2, QF(insert_ent, block), TG_NAME_LEN),
    make::pt("insert", 10, QF(insert_ent, insert)),
    make::f64("x scale", 41, QF(insert_ent, x_scale), 1.0),
    make::f64("y scale", 42, QF(insert_ent, y_scale), 1.0),
    make::f64("z scale", 43, QF(insert_ent, z_scale), 1.0),
    make::f64("rotation", 50, QF(insert_ent, rotation)),
    make::i32("columns", 70, QF(insert_ent, columns), 1),
    make::i32("rows", 71, QF(insert_ent, rows), 1),
    make::f64("column spacing", 44, QF(insert_ent, column_spacing)),
    make::f64("row spacing", 45, QF(insert_ent, row_spacing)),
    make::list("attribs", 0, QF(insert_ent, attribs), TG_ATTRIB),
};
// The same group can mean something else in another layout: 40 is the width here, but the height
// in the VIEW and VPORT tables. A group therefore has to be looked up in the layout of the record
// being read. The centre has three values, the four points of the view plane two each.
inline constexpr Field viewport_fields[] = {
    make::pt("center", 10, QF(viewport_ent, center)),
    make::f64("width", 40, QF(viewport_ent, width)),
    make::f64("height", 41, QF(viewport_ent, height)),
    make::i32("status", 68, QF(viewport_ent, status)),
    make::i32("id", 69, QF(viewport_ent, id)),
    make::pt("view center", 12, QF(viewport_ent, view_center), 2),
    make::pt("snap base", 13, QF(viewport_ent, snap_base), 2),
    make::pt("snap spacing", 14, QF(viewport_ent, snap_spacing), 2),
    make::pt("grid spacing", 15, QF(viewport_ent, grid_spacing), 2),
    make::pt("view direction", 16, QF(viewport_ent, view_direction)),
    make::pt("view target", 17, QF(viewport_ent, view_target)),
    make::f64("lens", 42, QF(viewport_ent, lens)),
    make::f64("front clip", 43, QF(viewport_ent, front_clip)),
    make::f64("back clip", 44, QF(viewport_ent, back_clip)),
    make::f64("view height", 45, QF(viewport_ent, view_height)),
    make::f64("snap angle", 50, QF(viewport_ent, snap_angle)),
    make::f64("twist", 51, QF(viewport_ent, twist)),
    make::i32("circle zoom", 72, QF(viewport_ent, circle_zoom)),
    make::i32("flags", 90, QF(viewport_ent, flags)),
    make::list("frozen layers", 331, QF(viewport_ent, frozen_layers), TG_DT_CHAR_ARRAY),
};
// The "area" pointer has no layout, so a generic walk can't describe what lies behind it and has
// to treat the field specially. "size" has two values, 13 and 23, while insertion point and
// vectors have three.
inline constexpr Field image_fields[] = {
    make::i32("kind", 0, QF(image_ent, kind)),
    make::record("area", QF(image_ent, area), nullptr),
    make::pt("insert", 10, QF(image_ent, insert)),
    make::pt("u vector", 11, QF(image_ent, u_vector)),
    make::pt("v vector", 12, QF(image_ent, v_vector)),
    make::pt("size", 13, QF(image_ent, size), 2),
    make::i32("display", 70, QF(image_ent, display)),
    make::i32("clipping", 280, QF(image_ent, clipping)),
    make::i32("brightness", 281, QF(image_ent, brightness)),
    make::i32("contrast", 282, QF(image_ent, contrast)),
    make::i32("fade", 283, QF(image_ent, fade)),
};
// Long text is spread over a list of pieces that share group 3. The list header is embedded, so
// the record can't be moved by a plain byte copy unless list_hdr allows it.
inline constexpr Field mtext_fields[] = {
    make::pt("insert", 10, QF(mtext_ent, insert)),
    make::f64("height", 40, QF(mtext_ent, height)),
    make::f64("reference width", 41, QF(mtext_ent, ref_width)),
    make::i32("attach", 71, QF(mtext_ent, attach)),
    make::i32("direction", 72, QF(mtext_ent, direction)),
    make::text("style", 7, QF(mtext_ent, style), TG_NAME_LEN),
    make::pt("x direction", 11, QF(mtext_ent, x_dir)),
    make::f64("rotation", 50, QF(mtext_ent, rotation)),
    make::f64("box width", 42, QF(mtext_ent, box_width)),
    make::f64("box height", 43, QF(mtext_ent, box_height)),
    make::inline_list("pieces", 3, QF(mtext_ent, pieces), TG_DT_CHAR_ARRAY),
};
// A variable of its own because it is used twice: leader_fields takes its address and
// geometry_layouts copies it. It has to stand before leader_fields for that reason.
inline constexpr Layout mtext_layout{"MTEXT", TG_MTEXT, sizeof(mtext_ent), mtext_fields};
// The vertices are a list whose field answers to group 10 alone: field_by_group with 20 or 30
// yields null here, since the step is 0. "vertex count" is a separate number that has to agree
// with the list. "mtext" points to an owned record that the MTEXT table describes.
inline constexpr Field leader_fields[] = {
    make::text("style", 3, QF(leader_ent, style), TG_NAME_LEN),
    make::i32("arrow", 71, QF(leader_ent, arrow)),
    make::i32("path type", 72, QF(leader_ent, path_type)),
    make::i32("creation", 73, QF(leader_ent, creation)),
    make::i32("hook direction", 74, QF(leader_ent, hook_direction)),
    make::i32("hook line", 75, QF(leader_ent, hook_line)),
    make::f64("text height", 40, QF(leader_ent, text_height)),
    make::f64("text width", 41, QF(leader_ent, text_width)),
    make::i32("vertex count", 76, QF(leader_ent, vertex_count)),
    make::i32("color", 77, QF(leader_ent, color)),
    make::pt("normal", 210, QF(leader_ent, normal)),
    make::pt("horizontal", 211, QF(leader_ent, horizontal)),
    make::pt("block offset", 212, QF(leader_ent, block_offset)),
    make::pt("annotation offset", 213, QF(leader_ent, annotation_offset)),
    make::inline_list("vertices", 10, QF(leader_ent, vertices), TG_DT_POLY_3D),
    make::record("mtext", QF(leader_ent, mtext), &mtext_layout),
};
// Each of the two runs repeats one group: all params have 41 and all fills 42, because the last
// argument sets the step to 0. Their position therefore follows from the order of reading, and the
// count fields 74 and 75 from the capacity TG_MLVERT_PARAMS can differ.
inline constexpr Field mlvert_element_fields[] = {
    make::i32("param count", 74, QF(mlvert_element, param_count)),
    make::pt("param", 41, QF(mlvert_element, param), TG_MLVERT_PARAMS, 0, 0, 0, 0, 0),
    make::i32("fill count", 75, QF(mlvert_element, fill_count)),
    make::pt("fill", 42, QF(mlvert_element, fill), TG_MLVERT_PARAMS, 0, 0, 0, 0, 0),
};
// Describes one slot of the array in mlvert, so its size has to be the stride given there.
inline constexpr Layout mlvert_element_layout{"ELEMENT", 0, sizeof(mlvert_element),
                                              mlvert_element_fields};
// Two levels of nesting start here: a vertex embeds TG_MLINE_ELEMENTS elements, and each of those
// embeds its runs of params and fills. "element count" has group 0, so it isn't found by group and
// has to be set by other means.
inline constexpr Field mlvert_fields[] = {
    make::pt("point", 11, QF(mlvert, point)),
    make::pt("direction", 12, QF(mlvert, direction)),
    make::pt("miter", 13, QF(mlvert, miter)),
    make::i32("element count", 0, QF(mlvert, element_count)),
    make::records("element", QF(mlvert, element), &mlvert_element_layout, TG_MLINE_ELEMENTS,
                  sizeof(mlvert_element)),
};
// The code is a list datatype, not an entity type, and the layout is in neither look-up table. The
// vertices of a multiline lead to it.
inline constexpr Layout mlvert_layout{"MLVERT", TG_DT_MLVERT, sizeof(mlvert), mlvert_fields};
// The vertex list is given both the item datatype and a layout, so a walker can go on into each
// item. The start point has group 10 and the vertices have 11 in their own layout, so the two
// don't collide. "vertex count" and "element count" are stored apart from the list.
inline constexpr Field mline_fields[] = {
    make::text("style", 2, QF(mline_ent, style), TG_NAME_LEN),
    make::handle("style handle", 340, QF(mline_ent, style_handle)),
    make::f64("scale", 40, QF(mline_ent, scale)),
    make::i32("justification", 70, QF(mline_ent, justification)),
    make::i32("flags", 71, QF(mline_ent, flags)),
    make::i32("vertex count", 72, QF(mline_ent, vertex_count)),
    make::i32("element count", 73, QF(mline_ent, element_count)),
    make::pt("start", 10, QF(mline_ent, start)),
    make::pt("normal", 210, QF(mline_ent, normal)),
    make::inline_list("vertices", 0, QF(mline_ent, vertices), TG_DT_MLVERT, &mlvert_layout),
};
// The direction starts as a zero vector, so a new ray has none until the caller sets it.
inline constexpr Field ray_fields[] = {
    make::pt("base", 10, QF(ray_ent, base)),
    make::pt("direction", 11, QF(ray_ent, direction)),
};
// Equal to the ray's table in names and groups; the entity type alone tells the two apart once the
// fields have been read.
inline constexpr Field xline_fields[] = {
    make::pt("base", 10, QF(xline_ent, base)),
    make::pt("direction", 11, QF(xline_ent, direction)),
};
// Ratio and both parameters start at 0, so a new ellipse has no extent and an empty parameter
// range until they are set.
inline constexpr Field ellipse_fields[] = {
    make::pt("center", 10, QF(ellipse_ent, center)),
    make::pt("major end", 11, QF(ellipse_ent, major_end)),
    make::f64("ratio", 40, QF(ellipse_ent, ratio)),
    make::f64("start parameter", 41, QF(ellipse_ent, start_param)),
    make::f64("end parameter", 42, QF(ellipse_ent, end_param)),
};
// The table gives four embedded lists with one group each: 40 for knots, 41 for weights, 10 for
// control points and 11 for fit points. Their lengths aren't in the table, and the counts 72, 73
// and 74 are separate numbers that have to be kept equal to them. There is no count field for the
// weights.
inline constexpr Field spline_fields[] = {
    make::pt("normal", 210, QF(spline_ent, normal)),
    make::i32("flags", 70, QF(spline_ent, flags)),
    make::i32("degree", 71, QF(spline_ent, degree)),
    make::i32("knot count", 72, QF(spline_ent, knot_count)),
    make::i32("control count", 73, QF(spline_ent, control_count)),
    make::i32("fit count", 74, QF(spline_ent, fit_count)),
    make::f64("knot tolerance", 42, QF(spline_ent, knot_tolerance)),
    make::f64("control tolerance", 43, QF(spline_ent, control_tolerance)),
    make::f64("fit tolerance", 44, QF(spline_ent, fit_tolerance)),
    make::pt("start tangent", 12, QF(spline_ent, start_tangent)),
    make::pt("end tangent", 13, QF(spline_ent, end_tangent)),
    make::inline_list("knots", 40, QF(spline_ent, knots), TG_DT_RNUMBER),
    make::inline_list("weights", 41, QF(spline_ent, weights), TG_DT_RNUMBER),
    make::inline_list("control", 10, QF(spline_ent, control), TG_DT_POLY_3D),
    make::inline_list("fit", 11, QF(spline_ent, fit), TG_DT_POLY_3D),
};
// The text is a fixed field of 256 bytes, not an owned string, so at most 255 characters fit and
// nothing has to be released.
inline constexpr Field tolerance_fields[] = {
    make::text("style", 3, QF(tolerance_ent, style), TG_NAME_LEN),
    make::pt("insert", 10, QF(tolerance_ent, insert)),
    make::text("text", 1, QF(tolerance_ent, text), 256),
    make::pt("normal", 210, QF(tolerance_ent, normal)),
    make::pt("x direction", 11, QF(tolerance_ent, x_dir)),
};

// One layout per entity type, in type order.
inline constexpr Layout geometry_layouts[] = {
    {"POINT", TG_POINT, sizeof(pnt_ent), pnt_fields},
    {"LINE", TG_LINE, sizeof(line_ent), line_fields},
    {"CIRCLE", TG_CIRCLE, sizeof(circle_ent), circle_fields},
    {"ARC", TG_ARC, sizeof(arc_ent), arc_fields},
    {"TRACE", TG_TRACE, sizeof(trace_ent), trace_fields},
    {"SOLID", TG_SOLID, sizeof(solid_ent), solid_fields},
    {"TEXT", TG_TEXT, sizeof(text_ent), text_fields},
    {"SHAPE", TG_SHAPE, sizeof(shape_ent), shape_fields},
    {"ATTDEF", TG_ATTDEF, sizeof(attdef_ent), attdef_fields},
    {"ATTRIB", TG_ATTRIB, sizeof(attrib_ent), attrib_fields},
    {"POLYLINE", TG_POLYLINE, sizeof(polyline_ent), polyline_fields},
    {"VERTEX", TG_VERTEX, sizeof(vertex_ent), vertex_fields},
    {"3DLINE", TG_3DLINE, sizeof(line_ent), line_fields},
    {"3DFACE", TG_3DFACE, sizeof(face3d_ent), face3d_fields},
    {"DIMENSION", TG_DIMENSION, sizeof(dim_ent), dim_fields},
    {"INSERT", TG_INSERT, sizeof(insert_ent), insert_fields},
    {"VIEWPORT", TG_VIEWPORT, sizeof(viewport_ent), viewport_fields},
    {"IMAGE", TG_IMAGE, sizeof(image_ent), image_fields},
    {"LEADER", TG_LEADER, sizeof(leader_ent), leader_fields},
    {"MLINE", TG_MLINE, sizeof(mline_ent), mline_fields},
    mtext_layout,
    {"RAY", TG_RAY, sizeof(ray_ent), ray_fields},
    {"XLINE", TG_XLINE, sizeof(xline_ent), xline_fields},
    {"ELLIPSE", TG_ELLIPSE, sizeof(ellipse_ent), ellipse_fields},
    {"SPLINE", TG_SPLINE, sizeof(spline_ent), spline_fields},
    {"TOLERANCE", TG_TOLERANCE, sizeof(tolerance_ent), tolerance_fields},
};

// ---- Entity header and block ---------------------------------------------
inline constexpr Field entity_fields[] = {
    make::handle("handle", 5, QF(entity, handle)),
    make::i32("type", 0, QF(entity, entity_type)),
    make::text("layer", 8, QF(entity, layer), TG_NAME_LEN, "0"),
    make::text("ltype", 6, QF(entity, ltype), TG_NAME_LEN, "BYLAYER"),
    make::bytes(QF(entity, reserved), 32),
    make::pt("bbox min", 0, QF(entity, bbox.xmin), 3, TG_EMPTY_BOX, TG_EMPTY_BOX, TG_EMPTY_BOX),
    make::pt("bbox max", 0, QF(entity, bbox.xmax), 3, -TG_EMPTY_BOX, -TG_EMPTY_BOX,
             -TG_EMPTY_BOX),
    make::f64("elevation", 38, QF(entity, elevation)),
    make::f64("thickness", 39, QF(entity, thickness)),
    make::i32("color", 62, QF(entity, color), TG_BYLAYER),
    make::i32("paper space", 67, QF(entity, paper_space)),
    make::pt("extrusion", 210, QF(entity, extrusion), 3, 0, 0, 1.0),
    make::i32("spare", 0, QF(entity, spare), -1),
    make::f64("ltype scale", 48, QF(entity, ltype_scale), 1.0),
    make::i32("visibility", 60, QF(entity, visibility)),
    make::record("geometry", QF(entity, geometry), nullptr),
    make::list("extended data", 0, QF(entity, extdata), 0),
    make::bytes(QF(entity, reserved2), sizeof(void*)),
};
// Code 0, because the entity type is a value inside the record: geometry_layout turns it into the
// layout behind the "geometry" pointer, which is why that field has no `sub`. The box starts with
// TG_EMPTY_BOX as its minimum and the negated value as its maximum, the same inverted scheme as
// the header's extents.
inline constexpr Layout entity_layout{"ENTITY", 0, sizeof(entity), entity_fields};

// The entity list is given without datatype or layout, since its items can be of differing types;
// each one is resolved through its own entity type. Both names are separate fields with groups 2
// and 3, so renaming a block has to consider the two of them.
inline constexpr Field block_fields[] = {
    make::handle("handle", 5, QF(block_ent, handle)),
    make::text("xref", 1, QF(block_ent, xref), 128),
    make::text("name", 2, QF(block_ent, name), TG_NAME_LEN),
    make::text("name2", 3, QF(block_ent, name2), TG_NAME_LEN),
    make::text("layer", 8, QF(block_ent, layer), TG_NAME_LEN),
    make::i32("flags", 70, QF(block_ent, flags)),
    make::pt("base", 10, QF(block_ent, base)),
    make::list("entities", 0, QF(block_ent, entities), 0),
    make::i32("space", 67, QF(block_ent, space)),
};
// Neither look-up function finds this layout, as its code is a list datatype and it is in no
// table; it is used by name.
inline constexpr Layout block_layout{"BLOCK", TG_DT_BLOCK, sizeof(block_ent), block_fields};

// ---- Header --------------------------------------------------------------
// The header's own fields up to the embedded dimension style, and after it.
inline constexpr Field header_head_fields[] = {
    make::text("$ACADVER", 1, QF(header, acadver), 32),
    make::f64("$ANGBASE", 50, QF(header, angbase)),
    make::i32("$ANGDIR", 70, QF(header, angdir)),
    make::i32("$ATTDIA", 70, QF(header, attdia)),
    make::i32("$ATTMODE", 70, QF(header, attmode), 1),
    make::i32("$ATTREQ", 70, QF(header, attreq), 1),
    make::i32("$AUNITS", 70, QF(header, aunits)),
    make::i32("$AUPREC", 70, QF(header, auprec)),
    make::i32("$AXISMODE", 70, QF(header, axismode)),
    make::i32(nullptr, 0, QF(header, res01)),
    make::pt("$AXISUNIT", 10, QF(header, axisunit), 2),
    make::i32("$BLIPMODE", 70, QF(header, blipmode), 1),
    make::i32("$CECOLOR", 62, QF(header, cecolor), TG_BYLAYER),
    make::text("$CELTYPE", 6, QF(header, celtype), 32, "BYLAYER"),
    make::f64(nullptr, 0, QF(header, res02), 1.0),
    make::f64("$CHAMFERA", 40, QF(header, chamfera)),
    make::f64("$CHAMFERB", 40, QF(header, chamferb)),
    make::pt(nullptr, 0, QF(header, res03), 2),
    make::i32(nullptr, 0, QF(header, res04)),
    make::text("$CLAYER", 8, QF(header, clayer), 32, "0"),
    make::i32(nullptr, 0, QF(header, res05)),
    make::f64(nullptr, 0, QF(header, res06), 1.0),
    make::text(nullptr, 0, QF(header, res07), 32, "STANDARD"),
    make::i32("$COORDS", 70, QF(header, coords), 1),
    make::i32(nullptr, 0, QF(header, res08)),
    make::i32("$DIMASO", 70, QF(header, dimaso), 1),
    make::i32("$DIMSHO", 70, QF(header, dimsho), 1),
    make::i32(nullptr, 0, QF(header, res09)),
    make::i32("$DRAGMODE", 70, QF(header, dragmode), 2),
    make::text("$DWGCODEPAGE", 3, QF(header, dwgcodepage), 32),
    make::f64("$ELEVATION", 40, QF(header, elevation)),
    make::pt("$EXTMAX", 10, QF(header, extmax), 3, -1e20, -1e20, -1e20),
    make::pt("$EXTMIN", 10, QF(header, extmin), 3, 1e20, 1e20, 1e20),
    make::i32("$FASTZOOM", 70, QF(header, fastzoom)),
    make::i32(nullptr, 0, QF(header, res10)),
    make::f64("$FILLETRAD", 40, QF(header, filletrad)),
    make::i32("$FILLMODE", 70, QF(header, fillmode), 1),
    make::i32("$GRIDMODE", 70, QF(header, gridmode)),
    make::pt("$GRIDUNIT", 10, QF(header, gridunit), 2),
    make::i32("$HANDLING", 70, QF(header, handling), 1),
    make::handle("$HANDSEED", 5, QF(header, handseed)),
    make::pt("$INSBASE", 10, QF(header, insbase)),
    make::i32("$LIMCHECK", 70, QF(header, limcheck)),
    make::i32(nullptr, 0, QF(header, res11)),
    make::pt("$LIMMAX", 10, QF(header, limmax), 2, 12.0, 9.0),
    make::pt("$LIMMIN", 10, QF(header, limmin), 2),
    make::f64("$LTSCALE", 40, QF(header, ltscale), 1.0),
    make::i32("$LUNITS", 70, QF(header, lunits), 2),
    make::i32("$LUPREC", 70, QF(header, luprec), 4),
    make::i32("$MAXACTVP", 70, QF(header, maxactvp), 16),
    make::text("$MENU", 1, QF(header, menu), 128, "acad"),
    make::i32("$MIRRTEXT", 70, QF(header, mirrtext), 1),
    make::i32("$ORTHOMODE", 70, QF(header, orthomode)),
    make::i32("$OSMODE", 70, QF(header, osmode)),
    make::i32("$PDMODE", 70, QF(header, pdmode)),
    make::i32(nullptr, 0, QF(header, res12)),
    make::f64("$PDSIZE", 40, QF(header, pdsize), 1.0),
    make::f64("$PELEVATION", 40, QF(header, pelevation)),
    make::pt("$PEXTMAX", 10, QF(header, pextmax), 3, -1e20, -1e20, -1e20),
    make::pt("$PEXTMIN", 10, QF(header, pextmin), 3, 1e20, 1e20, 1e20),
    make::i32(nullptr, 0, QA(header, res13, 0, 4), 1),
    make::i32(nullptr, 0, QA(header, res13, 1, 4)),
    make::i32("$PLIMCHECK", 70, QF(header, plimcheck)),
    make::i32(nullptr, 0, QF(header, res14)),
    make::pt("$PLIMMAX", 10, QF(header, plimmax), 2, 12.0, 9.0),
    make::pt("$PLIMMIN", 10, QF(header, plimmin), 2),
    make::i32("$PLINEGEN", 70, QF(header, plinegen)),
    make::i32(nullptr, 0, QF(header, res15)),
    make::f64("$PLINEWID", 40, QF(header, plinewid)),
    make::i32("$PSLTSCALE", 70, QF(header, psltscale), 1),
    make::text("$PUCSNAME", 2, QF(header, pucsname), 32),
    make::i32(nullptr, 0, QF(header, res16)),
    make::pt("$PUCSORG", 10, QF(header, pucsorg)),
    make::pt("$PUCSXDIR", 10, QF(header, pucsxdir), 3, 1.0, 0, 0),
    make::pt("$PUCSYDIR", 10, QF(header, pucsydir), 3, 0, 1.0, 0),
    make::i32("$QTEXTMODE", 70, QF(header, qtextmode)),
    make::i32("$REGENMODE", 70, QF(header, regenmode), 1),
    make::i32("$SHADEDGE", 70, QF(header, shadedge), 1),
    make::i32("$SHADEDIF", 70, QF(header, shadedif), 70),
    make::f64("$SKETCHINC", 40, QF(header, sketchinc), 0.1),
    make::i32("$SKPOLY", 70, QF(header, skpoly)),
    make::i32(nullptr, 0, QF(header, res17)),
    make::f64("$SNAPANG", 50, QF(header, snapang)),
    make::pt("$SNAPBASE", 10, QF(header, snapbase), 2),
    make::i32("$SNAPISOPAIR", 70, QF(header, snapisopair)),
    make::i32("$SNAPMODE", 70, QF(header, snapmode)),
    make::i32("$SNAPSTYLE", 70, QF(header, snapstyle)),
    make::i32(nullptr, 0, QF(header, res18)),
    make::pt("$SNAPUNIT", 10, QF(header, snapunit), 2),
    make::i32("$SPLFRAME", 70, QF(header, splframe)),
    make::i32("$SPLINESEGS", 70, QF(header, splinesegs), 8),
    make::i32("$SPLINETYPE", 70, QF(header, splinetype), 6),
    make::i32("$SURFTAB1", 70, QF(header, surftab1), 6),
    make::i32("$SURFTAB2", 70, QF(header, surftab2), 6),
    make::i32("$SURFTYPE", 70, QF(header, surftype), 6),
    make::i32("$SURFU", 70, QF(header, surfu), 6),
    make::i32("$SURFV", 70, QF(header, surfv), 6),
    make::f64("$TDCREATE", 40, QF(header, tdcreate)),
    make::f64("$TDINDWG", 40, QF(header, tdindwg)),
    make::f64("$TDUPDATE", 40, QF(header, tdupdate)),
    make::f64("$TDUSRTIMER", 40, QF(header, tdusrtimer)),
    make::f64("$TEXTSIZE", 40, QF(header, textsize), 0.2),
    make::text("$TEXTSTYLE", 7, QF(header, textstyle), 32, "STANDARD"),
    make::f64("$THICKNESS", 40, QF(header, thickness)),
    make::i32("$TILEMODE", 70, QF(header, tilemode), 1),
    make::i32(nullptr, 0, QF(header, res19)),
    make::f64("$TRACEWID", 40, QF(header, tracewid), 0.05),
    make::text("$UCSNAME", 2, QF(header, ucsname), 32),
    make::pt("$UCSORG", 10, QF(header, ucsorg)),
    make::pt("$UCSXDIR", 10, QF(header, ucsxdir), 3, 1.0, 0, 0),
    make::pt("$UCSYDIR", 10, QF(header, ucsydir), 3, 0, 1.0, 0),
    make::i32("$UNITMODE", 70, QF(header, unitmode)),
    make::i32("$USERI1", 70, QA(header, useri, 0, 4)),
    make::i32("$USERI2", 70, QA(header, useri, 1, 4)),
    make::i32("$USERI3", 70, QA(header, useri, 2, 4)),
    make::i32("$USERI4", 70, QA(header, useri, 3, 4)),
    make::i32("$USERI5", 70, QA(header, useri, 4, 4)),
    make::f64("$USERR1", 40, QA(header, userr, 0, 8)),
    make::f64("$USERR2", 40, QA(header, userr, 1, 8)),
    make::f64("$USERR3", 40, QA(header, userr, 2, 8)),
    make::f64("$USERR4", 40, QA(header, userr, 3, 8)),
    make::f64("$USERR5", 40, QA(header, userr, 4, 8)),
    make::i32("$USRTIMER", 70, QF(header, usrtimer), 1),
    make::i32(nullptr, 0, QF(header, res20)),
    make::pt("$VIEWCTR", 10, QF(header, viewctr), 2),
    make::pt("$VIEWDIR", 10, QF(header, viewdir)),
    make::f64("$VIEWSIZE", 40, QF(header, viewsize)),
    make::i32("$VISRETAIN", 70, QF(header, visretain)),
    make::i32("$WORLDVIEW", 70, QF(header, worldview), 1),
    make::pt(nullptr, 0, QF(header, res21.xmin), 3, TG_EMPTY_BOX, TG_EMPTY_BOX, TG_EMPTY_BOX),
    make::pt(nullptr, 0, QF(header, res21.xmax), 3, -TG_EMPTY_BOX, -TG_EMPTY_BOX,
             -TG_EMPTY_BOX),
    make::i32(nullptr, 0, QF(header, res22), 1),
    make::i32("name counters", 0, QF(header, name_counter), 0, TG_NAME_COUNTERS),
    make::i32(nullptr, 0, QF(header, res23), 0, 6),
};
// res26 is split in two because a field has four defaults: one field of eight would repeat the
// fourth. Values 0 to 3 get 0, 0.5, 1, 0, and values 4 to 7, starting 4 * 8 = 32 bytes further on,
// get 0, 1, 0, 0.1. The fields with names but without '$' can't be found by header_variable.
inline constexpr Field header_tail_fields[] = {
    make::text("$DIMTXSTY", 7, QF(header, dimtxsty), 32, "STANDARD"),
    make::i32(nullptr, 0, QF(header, res24), 0, 11),
    make::i32("undo size", 0, QF(header, undo_size), 10),
    make::i32("undo flag", 0, QF(header, undo_flag)),
    make::i32(nullptr, 0, QF(header, res25)),
    make::pt(nullptr, 0, QA(header, res26, 0, 8), 4, 0.0, 0.5, 1.0, 0.0, 0),
    make::pt(nullptr, 0, QA(header, res26, 4, 8), 4, 0.0, 1.0, 0.0, 0.1, 0),
    make::i32(nullptr, 0, QF(header, res27), 0, 6),
};

namespace detail {
// The embedded dimension style as header fields: its "$DIM..." fields keep
// their names and take the header's groups (1 for texts, 2 for the style's
// own name, 40 for reals, 70 for integers); the rest is reserved there.
constexpr Field as_header_field(Field f) {
  // The offset in the dimension-style table counts from the start of dimstyle_tbl, so the position
  // of the embedded record is added. The field was passed by value; dimstyle_fields itself stays
  // as it is.
  f.offset += QF(header, dimstyle);
  // The test for null has to come first, since the table has a reserved field without name whose
  // first character can't be read.
  if (f.name == nullptr || f.name[0] != '$') {
    // Name and group are cleared, but kind, offset and default remain, so the value is still set
    // up: DIMDEC keeps its default of 4 in the header although it is no longer written there.
    f.name = nullptr;
    f.group = 0;
  } else if (f.kind == Kind::Text) {
    // $DIMSTYLE keeps 2, while $DIMPOST goes from 3 to 1 and $DIMBLK from 5 to 1.
    f.group = f.group == 2 ? 2 : 1;
  } else {
    // $DIMTXT goes from 140 to 40 and $DIMTOL from 71 to 70. Whatever isn't a Double ends up with
    // 70, so a '$' field of a kind other than Double, Int32 or Text would need a case of its own.
    f.group = f.kind == Kind::Double ? 40 : 70;
  }
  return f;
}
// Taking the arrays by reference lets the compiler deduce their lengths, so the result grows by
// itself when a table gets a new field.
template <size_t A, size_t B, size_t C>
constexpr std::array<Field, A + B + C> join(const Field (&a)[A], const Field (&b)[B],
                                            const Field (&c)[C]) {
  std::array<Field, A + B + C> out{};
  // Runs through all three loops and ends at A + B + C, so each slot of the result is filled
  // exactly once.
  size_t n = 0;
  for (const Field& f : a) out[n++] = f;
  // Only the middle table is converted. The outer two hold offsets from the start of the header
  // already and would be shifted wrongly by as_header_field.
  for (const Field& f : b) out[n++] = as_header_field(f);
  for (const Field& f : c) out[n++] = f;
  return out;
}
}  // namespace detail

// The order of the arguments is that of the record: the embedded dimension style lies between the
// head and the tail. Since the three tables share one type, swapping two of them would still
// compile and convert the wrong one. The array is computed at compile time.
inline constexpr auto header_fields =
    detail::join(header_head_fields, dimstyle_fields, header_tail_fields);
// The span refers to the storage of header_fields, which therefore has to be a variable with
// static storage and not a temporary result of join.
inline constexpr Layout header_layout{"HEADER", 0, sizeof(header), header_fields};

#undef QF
#undef QA

// ---- Look-ups ------------------------------------------------------------
constexpr const Layout* geometry_layout(int32_t entity_type) {
  // The loop has to go by reference, because the address of the entry is returned; with a copy it
  // would point to a dead local variable. The result belongs to the constant table and is not to
  // be released.
  for (const Layout& l : geometry_layouts)
    if (l.code == entity_type) return &l;
  // An unknown type is an ordinary outcome, so callers have to test for null before they use the
  // layout.
  return nullptr;
}
// Works like geometry_layout but on table codes. The two sets of codes are searched apart, so a
// caller has to know which kind of code it holds.
constexpr const Layout* table_layout(int32_t code) {
  for (const Layout& l : table_layouts)
    if (l.code == code) return &l;
  // Also the result for codes of nested layouts, which aren't in the table.
  return nullptr;
}
// A header variable by its name ("$CLAYER"), or none.
constexpr const Field* header_variable(std::string_view name) {
  // Reserved fields are skipped before their name is read, and the '$' test keeps out inner fields
  // such as "undo size". The comparison covers the whole name and its case, so "$clayer" or
  // "CLAYER" finds nothing. "$DIMSCALE" gives the embedded field, with its offset already counted
  // from the start of the header.
  for (const Field& f : header_fields)
    if (f.name != nullptr && f.name[0] == '$' && name == f.name) return &f;
  // Reached for an empty name too, since no name that passes the '$' test can equal it.
  return nullptr;
}
// A field of a layout by its DXF group, or none (the first with that group).
constexpr const Field* field_by_group(const Layout& layout, int group) {
  // Tries each value of a field, so any coordinate of a point leads to it: 21 in a LINE matches 11
  // + 1 * 10 and gives "end". The result doesn't say which value matched. In the header many
  // variables share a group, and 70 would give $ANGDIR as the first; use header_variable there.
  for (const Field& f : layout.fields)
    for (int i = 0; i < f.count && f.group != 0; ++i)
      if (f.group + i * f.step == group) return &f;
  // Also the answer to group 0, because fields with group 0 are skipped and the others start above
  // it with steps that don't go down. Groups of nested records end here as well; look them up in
  // the layout that `sub` points to.
  return nullptr;
}

}  // namespace quillan::fields

#endif
