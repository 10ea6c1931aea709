/* RORER32: the kit's DXF reader and writer; the writer writes release 12
 * ("AC1009"), the reader reads every release into the store.
 *
 * The reader merges a DXF file into an entity store that already holds a new
 * drawing's defaults: HEADER variables, the tables LTYPE, LAYER, STYLE, VIEW,
 * UCS, VPORT, DIMSTYLE and APPID, the blocks and the entities POINT, LINE,
 * CIRCLE, ARC, TRACE, SOLID, TEXT, SHAPE, ATTDEF, 3DFACE, DIMENSION,
 * POLYLINE (with VERTEX and SEQEND), INSERT (with ATTRIB), and of later
 * releases ELLIPSE, SPLINE, MTEXT, LEADER, MLINE, RAY, XLINE, TOLERANCE,
 * VIEWPORT and IMAGE; an LWPOLYLINE becomes a POLYLINE of VERTEX entities
 * (widths, bulges, elevation, thickness and extrusion kept).  Entities of
 * other kinds (HATCH, solids of modellers, proxies) are left out and counted
 * (Result::skipped, tg_dxf_get_warning); other sections are passed over.
 * Every record is made as the store's own creators make it (the plain ones
 * copied from the first their creator made) and goes in through the
 * store's update operations:
 *   - a table entry whose name the table holds already is released; for a
 *     layer, the stored layer takes the file's colour;
 *   - every entity and block takes a fresh handle from the store's seed, and
 *     the file's $HANDSEED only ever raises the seed;
 *   - a layer that entities, blocks or $CLAYER name but the file does not
 *     define is added (colour 7, on);
 *   - extended data of the application "QUILLAN" rebuilds the control-point
 *     lists of curves and surfaces, and gives a LAYER entry's exact colour
 *     to the caller (Result::layer_rgb).
 * Texts are read in the file's code page ($DWGCODEPAGE; UTF-8 from release
 * 2007 on; \U+XXXX escapes in any) into the store's Latin-1, with "?" for
 * what Latin-1 lacks.  A name longer than 31 characters takes a form of its
 * own (its start, "~" and a number) that no other name of its kind has, the
 * same wherever it is named.  A stray ENDSEC after the header's variables or
 * between sections is passed over, with a word in the warning.
 * Input that users of the store would index with is checked: face numbers
 * against the polyline's vertices, mesh sizes against its vertex count,
 * block nesting for cycles and depth; counts are 16-bit, lines at most
 * 64 KB.  A load either succeeds whole or leaves the store exactly as it was
 * (entries, entities, blocks, header, seed and name counters): on any error,
 * bad input or no memory, nothing of the file stays in the store.
 *
 * The writer writes a store as release 12: HEADER, TABLES, BLOCKS, ENTITIES,
 * EOF.  Texts go out as ANSI_1252 ($DWGCODEPAGE), Latin-1's C1 controls as
 * "?".  Reals always carry a ".", in the "C" locale, with as many digits as
 * give the same double back; colours 9000..9008 become 252, 14, 94, 54, 174,
 * 214, 134, 253 and 0; only viewports flagged active are written, as
 * "*ACTIVE"; there is no BLOCK_RECORD table, and no block of a layout
 * ("*Model_Space", "*Paper_Space...").  Entities of later releases take
 * their closest release-12 form: an ELLIPSE, SPLINE, LEADER or MLINE 3-D
 * polylines through its points, an MTEXT one TEXT a line; RAY, XLINE,
 * TOLERANCE, VIEWPORT and IMAGE are left out; both are counted in the
 * result's warning.  Control points (extended-data
 * datatypes 30, 32, 34, 63, 84, 86, 88) are written as extended data of
 * "QUILLAN": a 1070 with the datatype, then per point a 1010/1020/1030 and a
 * 1071 with its sequence number.  A POLYLINE whose DXF flags must differ
 * from the store's (a curve of 3-D vertices is written as a 3-D polyline)
 * carries a 1000 "FLAGS" and a 1071 with the store's flags.  A LAYER entry
 * whose exact colour the caller gives (WriteOptions::layer_colour) carries
 * it as a 1001 "QUILLAN" and one 1071 of 0xRRGGBB.  A kit solid
 * (datatype 6) is not written.  Handles are the store's where unique and not
 * 0, fresh ones past them for the rest; $HANDSEED lies past them all.  The
 * file is written beside its path and renamed into place, so a failed write
 * never destroys an existing file.
 */
#ifndef QUILLAN_DXF_H
#define QUILLAN_DXF_H

#include <quillan/drawctx.h>
#include <quillan/ent.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the reader and the writer. */
enum tg_dxf_status {
  TG_DXF_OK = 0,
  TG_DXF_BAD_ARGUMENT = 1,  /* no such file handle, no store, no path */
  TG_DXF_READ_ERROR = 2,    /* the file cannot be read */
  TG_DXF_TRUNCATED = 3,     /* the file ends before its EOF marker */
  TG_DXF_SYNTAX = 4,        /* a group code or value that is not DXF */
  TG_DXF_LIMIT = 5,         /* a line, count or nesting beyond what is accepted */
  TG_DXF_BAD_INDEX = 6,     /* a face index or mesh size outside its vertices */
  TG_DXF_BLOCK_CYCLE = 7,   /* a block that inserts itself */
  TG_DXF_NO_MEMORY = 8,
  TG_DXF_UNSUPPORTED = 9,   /* binary DXF; a release the writer does not write */
  TG_DXF_WRITE_ERROR = 10,  /* the file cannot be written */
  TG_DXF_INTERNAL = 11      /* a fault of the reader or writer itself; the text says which */
};

/* Opens a DXF file for reading (mode 0); a file handle, 0 when it cannot be
 * opened or the mode is not 0. */
QUILLAN_API int32_t tg_dxf_open(const char* path, int32_t mode) QUILLAN_NOEXCEPT;
/* Closes the file: 0, or 1 for a handle that is not open. */
QUILLAN_API int32_t tg_dxf_close(int32_t file) QUILLAN_NOEXCEPT;
/* Reads the whole file (from its start) into the store; a tg_dxf_status.
 * On any failure the store is as it was before the call. */
QUILLAN_API int32_t tg_dxfi_load_dxf_file(int32_t file, data_area* area) QUILLAN_NOEXCEPT;
/* The last load's message into buffer (size bytes, cut to fit, always
 * terminated); returns the line of the file it refers to, 0 for none or for
 * a handle that is not open. */
QUILLAN_API int32_t tg_dxf_get_error(int32_t file, char* buffer, int32_t size) QUILLAN_NOEXCEPT;
/* After a load that succeeded: what it did not keep as the file has it
 * (entities of kinds the store cannot hold, counted by kind; long names
 * shortened; misplaced groups passed over) into buffer, "" for nothing;
 * returns the number of entities left out.  The program shows the text to
 * the user once, as a notice, not as an error. */
QUILLAN_API int32_t tg_dxf_get_warning(int32_t file, char* buffer, int32_t size) QUILLAN_NOEXCEPT;
/* A short English text for a tg_dxf_status. */
QUILLAN_API const char* tg_dxf_status_text(int32_t status) QUILLAN_NOEXCEPT;

/* Writes a store to path as DXF release 12 while |release| < 13 (other
 * releases give TG_DXF_UNSUPPORTED).  The LAYER table holds the entries named
 * by the layer_count entries of layers (none, with a count of 0 or less, for
 * every layer of the store); a tg_dxf_status. */
QUILLAN_API int32_t tg_dxfo_write_data_area(const data_area* area, const layer_tbl* const* layers,
                                            int32_t layer_count, int32_t release,
                                            const char* path) QUILLAN_NOEXCEPT;

/* Writes the drawing context's store to path as release 12 (while
 * |dxf_release| < 13) with the LAYER entries the context has assigned to its
 * slots; 0, or 1 on any failure (the old file at path is then untouched). */
QUILLAN_API int32_t tg_output_dxf_file(scrn_glb* ctx, const char* path) QUILLAN_NOEXCEPT;
/* Why the last failed write of either of the two above on this thread
 * failed, in the user's words ("cannot write PATH: the disk is full"); ""
 * after one that succeeded. */
QUILLAN_API const char* tg_dxf_write_error(void) QUILLAN_NOEXCEPT;
/* After the last write of either of the two above on this thread, if it
 * succeeded: what release 12 could not carry as the store holds it (kinds
 * written in another form or left out, counted), for the user; "" for
 * nothing, and after a write that failed. */
QUILLAN_API const char* tg_dxf_write_warning(void) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace quillan::dxf {

struct Result {
  int32_t status = TG_DXF_OK;
  uint64_t line = 0;        // the line of the file an input error was found at
  std::string message;
  // A load or write that succeeded but did not keep everything as it was
  // (kinds left out, long names shortened, a stray group passed over, a
  // form release 12 lacks): what, for the user; empty otherwise.
  std::string warning;
  // The entities left out, by their DXF name.
  std::map<std::string, uint64_t> skipped;
  // The exact colours (packed R + 256 G + 65536 B) of the LAYER entries that
  // carry one in extended data of "QUILLAN", by the layer's name as stored.
  std::map<std::string, int32_t> layer_rgb;
  explicit operator bool() const { return status == TG_DXF_OK; }
};

class ByteSource;  // dxf_groups.h

// Reads a DXF stream from its current position into the store; on failure
// the store is as it was.
QUILLAN_API Result load(std::FILE* in, data_area& area) noexcept;
QUILLAN_API Result load(ByteSource& in, data_area& area) noexcept;
QUILLAN_API Result load_file(const char* path, data_area& area) noexcept;

// The colour a LAYER entry is written with: a colour number as the store
// holds them (the entry's on or off still gives the sign) and, when rgb is 0
// or more, the exact colour (packed R + 256 G + 65536 B) as extended data.
struct LayerColour {
  int32_t number = 7;
  int32_t rgb = -1;
};

struct WriteOptions {
  int32_t release = 12;
  // Which LAYER entries to write; every entry when empty.
  std::function<bool(const layer_tbl&)> write_layer;
  // The colour of each LAYER entry written; its own number and no extended
  // data when empty.
  std::function<LayerColour(const layer_tbl&)> layer_colour;
  // Which entities of the drawing and which blocks to write; all when empty.
  std::function<bool(const entity&)> write_entity;
  std::function<bool(const block_ent&)> write_block;
};

QUILLAN_API Result write(const data_area& area, const WriteOptions& options,
                         std::FILE* out) noexcept;
// Written beside the path, then renamed into place.
QUILLAN_API Result write_file(const data_area& area, const WriteOptions& options,
                              const char* path) noexcept;

}  // namespace quillan::dxf
#endif

#endif
