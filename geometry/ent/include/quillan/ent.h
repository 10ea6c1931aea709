/* DIROR32: the entity store.
 *
 * A data_area is the store of one drawing: the header (drawing variables),
 * the symbol tables (tables.h), the blocks (blocks.h), the entity list and an
 * undo list.  An entity is a common header plus one geometry record of its
 * type and an optional extended-data list; the store's entity list owns its
 * entities and gives each a handle from the header's seed when it is added.
 *
 * Records are plain heap blocks made by their creators and released by their
 * purges; a record owns what its comment says and releases it with itself.
 * The DXF groups named beside the fields are those of ent_fields.h, which
 * also holds the defaults the creators apply.
 */
#ifndef QUILLAN_ENT_H
#define QUILLAN_ENT_H

#include <quillan/kern.h>
#include <quillan/tables.h>

#ifdef __cplusplus
extern "C" {
#endif

struct block_ent;

/* entity_type codes. */
enum tg_entity_type {
  TG_POINT = 1,
  TG_LINE = 2,
  TG_CIRCLE = 3,
  TG_ARC = 4,
  TG_TRACE = 5,
  TG_SOLID = 6,
  TG_TEXT = 7,
  TG_SHAPE = 8,
  TG_ATTDEF = 11,
  TG_ATTRIB = 12,
  TG_POLYLINE = 13,
  TG_VERTEX = 14,
  TG_3DLINE = 16,
  TG_3DFACE = 17,
  TG_DIMENSION = 18,
  TG_INSERT = 23,
  TG_VIEWPORT = 26,
  TG_IMAGE = 27,
  TG_LEADER = 30,
  TG_MLINE = 31,
  TG_MTEXT = 32,
  TG_RAY = 33,
  TG_XLINE = 34,
  TG_ELLIPSE = 35,
  TG_SPLINE = 36,
  TG_TOLERANCE = 41
};

/* Colours beyond the DXF index: 0 BYBLOCK, 256 BYLAYER, 9000..9008 system. */
#define TG_BYBLOCK 0
#define TG_BYLAYER 256
#define TG_SYSCOLOR_FIRST 9000
#define TG_SYSCOLOR_LAST 9008

/* POLYLINE flags and VERTEX flags. */
#define TG_PLINE_CLOSED 1
#define TG_PLINE_3D 8
#define TG_PLINE_MESH 16
#define TG_PLINE_POLYFACE 64
#define TG_PLINE_COMPACT 256
#define TG_VERTEX_3D 32
#define TG_VERTEX_MESH 64
#define TG_VERTEX_FACE 128
#define TG_VERTEX_POLYFACE 192

/* Datatype of mlvert items in a multiline's vertex list. */
#define TG_DT_MLVERT 131

/* ---- Geometry records, one per entity type -------------------------------- */
typedef struct pnt_ent {        /* 1 POINT */
  double x, y, z;               /* 10 */
  double angle;                 /* 50 */
  int32_t flags;
} pnt_ent;

typedef struct line_ent {       /* 2 LINE, 16 3DLINE */
  double x1, y1, z1;            /* 10 */
  double x2, y2, z2;            /* 11 */
} line_ent;

typedef struct circle_ent {     /* 3 CIRCLE */
  double cx, cy, cz;            /* 10 */
  double radius;                /* 40 */
} circle_ent;

typedef struct arc_ent {        /* 4 ARC */
  double cx, cy, cz;            /* 10 */
  double radius;                /* 40 */
  double start_angle;           /* 50 */
  double end_angle;             /* 51 */
} arc_ent;

typedef struct trace_ent {      /* 5 TRACE */
  pnt_3d corner[4];             /* 10..13 */
} trace_ent;

typedef struct solid_ent {      /* 6 SOLID */
  pnt_3d corner[4];             /* 10..13 */
} solid_ent;

typedef struct text_ent {       /* 7 TEXT; owns text */
  pnt_3d insert;                /* 10 */
  double height;                /* 40 */
  char* text;                   /* 1, char_array */
  double rotation;              /* 50 */
  double x_scale;               /* 41 [1] */
  double oblique;               /* 51 */
  char style[TG_NAME_LEN];      /* 7 ["STANDARD"] */
  int32_t generation;           /* 71 */
  int32_t h_justify;            /* 72 */
  int32_t v_justify;            /* 73 */
  pnt_3d align;                 /* 11 */
} text_ent;

typedef struct shape_ent {      /* 8 SHAPE */
  pnt_3d insert;                /* 10 */
  double size;                  /* 40 */
  char name[TG_NAME_LEN];       /* 2 */
  double rotation;              /* 50 */
  double x_scale;               /* 41 [1] */
  double oblique;               /* 51 */
} shape_ent;

typedef struct attdef_ent {     /* 11 ATTDEF; owns value, prompt, tag */
  pnt_3d start;                 /* 10 */
  double height;                /* 40 */
  char* value;                  /* 1 */
  char* prompt;                 /* 3 */
  char* tag;                    /* 2 */
  int32_t flags;                /* 70 */
  int32_t field_length;         /* 73 */
  double rotation;              /* 50 */
  double x_scale;               /* 41 [1] */
  double oblique;               /* 51 */
  char style[TG_NAME_LEN];      /* 7 */
  int32_t generation;           /* 71 */
  int32_t h_justify;            /* 72 */
  int32_t v_justify;            /* 74 */
  pnt_3d align;                 /* 11 */
} attdef_ent;

typedef struct attrib_ent {     /* 12 ATTRIB; owns value, tag */
  pnt_3d start;                 /* 10 */
  double height;                /* 40 */
  char* value;                  /* 1 */
  char* tag;                    /* 2 */
  int32_t flags;                /* 70 */
  int32_t field_length;         /* 73 */
  double rotation;              /* 50 */
  double x_scale;               /* 41 [1] */
  double oblique;               /* 51 */
  char style[TG_NAME_LEN];      /* 7 */
  int32_t generation;           /* 71 */
  int32_t h_justify;            /* 72 */
  int32_t v_justify;            /* 74 */
  pnt_3d align;                 /* 11 */
} attrib_ent;

typedef struct polyline_ent {   /* 13 POLYLINE; owns the vertex list and its vertices */
  int32_t vertices_follow;      /* 66 */
  pnt_3d point;                 /* 10; z is the elevation */
  int32_t flags;                /* 70 */
  double start_width;           /* 40 */
  double end_width;             /* 41 */
  int32_t m_count;              /* 71 */
  int32_t n_count;              /* 72 */
  int32_t m_density;            /* 73 */
  int32_t n_density;            /* 74 */
  int32_t curve_type;           /* 75 */
  list_hdr* vertices;           /* VERTEX entities (14), or pvertex_ent with flag 256 */
} polyline_ent;

typedef struct vertex_ent {     /* 14 VERTEX */
  pnt_3d point;                 /* 10 */
  double start_width;           /* 40 */
  double end_width;             /* 41 */
  double bulge;                 /* 42 */
  int32_t flags;                /* 70 */
  double tangent;               /* 50 */
  int32_t index[4];             /* 71..74: 1-based, negative for an invisible edge */
} vertex_ent;

/* The compact vertices of a POLYLINE with flag 256: one record holding a
 * point array (count points, room for count + 1) that it owns. */
typedef struct pvertex_ent {
  pnt_3d* points;
  int32_t count;
} pvertex_ent;

typedef struct face3d_ent {     /* 17 3DFACE */
  pnt_3d corner[4];             /* 10..13 */
  int32_t invisible;            /* 70 */
} face3d_ent;

typedef struct dim_ent {        /* 18 DIMENSION; owns text */
  char* text;                   /* 1 */
  char block[TG_NAME_LEN];      /* 2 */
  char style[TG_NAME_LEN];      /* 3 */
  pnt_3d point[7];              /* 10..16 */
  double leader_length;         /* 40 */
  double angle;                 /* 50 */
  double horizontal;            /* 51 */
  double oblique;               /* 52 */
  double text_rotation;         /* 53 */
  int32_t dim_type;             /* 70 */
} dim_ent;

typedef struct insert_ent {     /* 23 INSERT; owns the attribute list and its entities */
  int32_t attribs_follow;       /* 66 */
  char block[TG_NAME_LEN];      /* 2 */
  pnt_3d insert;                /* 10 */
  double x_scale, y_scale, z_scale; /* 41, 42, 43 [1] */
  double rotation;              /* 50 */
  int32_t columns, rows;        /* 70, 71 [1] */
  double column_spacing;        /* 44 */
  double row_spacing;           /* 45 */
  list_hdr* attribs;            /* ATTRIB entities, datatype 12; none without */
} insert_ent;

typedef struct viewport_ent {   /* 26 VIEWPORT; owns the frozen-layer names */
  pnt_3d center;                /* 10 */
  double width;                 /* 40 */
  double height;                /* 41 */
  int32_t status;               /* 68 */
  int32_t id;                   /* 69 */
  pnt_2d view_center;           /* 12 */
  pnt_2d snap_base;             /* 13 */
  pnt_2d snap_spacing;          /* 14 */
  pnt_2d grid_spacing;          /* 15 */
  pnt_3d view_direction;        /* 16 */
  pnt_3d view_target;           /* 17 */
  double lens;                  /* 42 */
  double front_clip;            /* 43 */
  double back_clip;             /* 44 */
  double view_height;           /* 45 */
  double snap_angle;            /* 50 */
  double twist;                 /* 51 */
  int32_t circle_zoom;          /* 72 */
  int32_t flags;                /* 90 */
  list_hdr* frozen_layers;      /* 331: char_array names, datatype 101 */
} viewport_ent;

/* A picture raster: 800 row blocks reached through the row table. */
#define TG_PICTURE_ROWS 800
typedef struct picture_area {
  int32_t width;
  int32_t height;
  int32_t bits_per_pixel;
  int32_t row_bytes;
  uint8_t** row_table;          /* TG_PICTURE_ROWS row blocks */
  int32_t row_count;
} picture_area;

typedef struct image_ent {      /* 27 picture; kinds 100..103 own a picture area */
  int32_t kind;
  picture_area* area;
  pnt_3d insert;                /* 10 */
  pnt_3d u_vector;              /* 11 */
  pnt_3d v_vector;              /* 12 */
  pnt_2d size;                  /* 13 */
  int32_t display;              /* 70 */
  int32_t clipping;             /* 280 */
  int32_t brightness;           /* 281 */
  int32_t contrast;             /* 282 */
  int32_t fade;                 /* 283 */
} image_ent;

typedef struct mtext_ent {      /* 32 MTEXT; owns the text pieces */
  pnt_3d insert;                /* 10 */
  double height;                /* 40 */
  double ref_width;             /* 41 */
  int32_t attach;               /* 71 */
  int32_t direction;            /* 72 */
  char style[TG_NAME_LEN];      /* 7 */
  pnt_3d x_dir;                 /* 11 */
  double rotation;              /* 50 */
  double box_width;             /* 42 */
  double box_height;            /* 43 */
  list_hdr pieces;              /* 3 ... 1: char_array items, datatype 101 */
} mtext_ent;

typedef struct leader_ent {     /* 30 LEADER; owns its vertices and multiline text */
  char style[TG_NAME_LEN];      /* 3 */
  int32_t arrow;                /* 71 */
  int32_t path_type;            /* 72 */
  int32_t creation;             /* 73 */
  int32_t hook_direction;       /* 74 */
  int32_t hook_line;            /* 75 */
  double text_height;           /* 40 */
  double text_width;            /* 41 */
  int32_t vertex_count;         /* 76 */
  int32_t color;                /* 77 */
  pnt_3d normal;                /* 210 */
  pnt_3d horizontal;            /* 211 */
  pnt_3d block_offset;          /* 212 */
  pnt_3d annotation_offset;     /* 213 */
  list_hdr vertices;            /* 10: poly_3d items, datatype 63 */
  mtext_ent* mtext;             /* made with the leader */
} leader_ent;

#define TG_MLINE_ELEMENTS 16
#define TG_MLVERT_PARAMS 4
typedef struct mlvert_element {
  int32_t param_count;          /* 74 */
  double param[TG_MLVERT_PARAMS];      /* 41 */
  int32_t fill_count;           /* 75 */
  double fill[TG_MLVERT_PARAMS];       /* 42 */
} mlvert_element;

typedef struct mlvert {         /* one vertex of a multiline */
  pnt_3d point;                 /* 11 */
  pnt_3d direction;             /* 12 */
  pnt_3d miter;                 /* 13 */
  int32_t element_count;
  mlvert_element element[TG_MLINE_ELEMENTS];
} mlvert;

typedef struct mline_ent {      /* 31 MLINE; owns its vertices */
  char style[TG_NAME_LEN];      /* 2 */
  int32_t style_handle;         /* 340 */
  double scale;                 /* 40 */
  int32_t justification;        /* 70 */
  int32_t flags;                /* 71 */
  int32_t vertex_count;         /* 72 */
  int32_t element_count;        /* 73 */
  pnt_3d start;                 /* 10 */
  pnt_3d normal;                /* 210 */
  list_hdr vertices;            /* mlvert items, datatype TG_DT_MLVERT */
} mline_ent;

typedef struct ray_ent {        /* 33 RAY */
  pnt_3d base;                  /* 10 */
  pnt_3d direction;             /* 11 */
} ray_ent;

typedef struct xline_ent {      /* 34 XLINE */
  pnt_3d base;                  /* 10 */
  pnt_3d direction;             /* 11 */
} xline_ent;

typedef struct ellipse_ent {    /* 35 ELLIPSE */
  pnt_3d center;                /* 10 */
  pnt_3d major_end;             /* 11, relative to the centre */
  double ratio;                 /* 40 */
  double start_param;           /* 41 */
  double end_param;             /* 42 */
} ellipse_ent;

typedef struct spline_ent {     /* 36 SPLINE; owns the items of its four lists */
  pnt_3d normal;                /* 210 */
  int32_t flags;                /* 70 */
  int32_t degree;               /* 71 */
  int32_t knot_count;           /* 72 */
  int32_t control_count;        /* 73 */
  int32_t fit_count;            /* 74 */
  double knot_tolerance;        /* 42 */
  double control_tolerance;     /* 43 */
  double fit_tolerance;         /* 44 */
  pnt_3d start_tangent;         /* 12 */
  pnt_3d end_tangent;           /* 13 */
  list_hdr knots;               /* 40: rnumber, 81 */
  list_hdr weights;             /* 41: rnumber, 81 */
  list_hdr control;             /* 10: poly_3d, 63 */
  list_hdr fit;                 /* 11: poly_3d, 63 */
} spline_ent;

typedef struct tolerance_ent {  /* 41 TOLERANCE */
  char style[TG_NAME_LEN];      /* 3 */
  pnt_3d insert;                /* 10 */
  char text[256];               /* 1 */
  pnt_3d normal;                /* 210 */
  pnt_3d x_dir;                 /* 11 */
} tolerance_ent;

/* ---- Entity header ----------------------------------------------------- */
typedef struct entity {
  uint32_t handle;              /* 5: given by tg_update_entity_list; 0 until then */
  int32_t entity_type;
  char layer[TG_NAME_LEN];      /* 8 ["0"] */
  char ltype[TG_NAME_LEN];      /* 6 ["BYLAYER"] */
  char reserved[32];
  rect_3d bbox;                 /* empty when created */
  double elevation;             /* 38 */
  double thickness;             /* 39 */
  int32_t color;                /* 62 [256] */
  int32_t paper_space;          /* 67 */
  double extrusion[3];          /* 210 [0, 0, 1] */
  int32_t spare;                /* [-1] */
  double ltype_scale;           /* 48 [1] */
  int32_t visibility;           /* 60 */
  void* geometry;               /* the record of entity_type; owned */
  list_hdr* extdata;            /* extended data; owned */
  void* reserved2;
} entity;

/* ---- Header: the drawing variables ---------------------------------------- */
/* Automatic-name counters, in the header's order. */
enum tg_name_counter {
  TG_COUNT_APPID, TG_COUNT_DIMSTYLE, TG_COUNT_LAYER, TG_COUNT_LTYPE, TG_COUNT_MATERIAL,
  TG_COUNT_MLSTYLE, TG_COUNT_STYLE, TG_COUNT_UCS, TG_COUNT_VIEW, TG_COUNT_VPORT,
  TG_COUNT_FILL, TG_NAME_COUNTERS
};

typedef struct header {
  char acadver[32];
  double angbase;
  int32_t angdir, attdia;
  int32_t attmode, attreq;
  int32_t aunits, auprec, axismode;
  int32_t res01;
  double axisunit[2];
  int32_t blipmode;
  int32_t cecolor;
  char celtype[32];
  double res02;
  double chamfera, chamferb;
  double res03[2];
  int32_t res04;
  char clayer[32];
  int32_t res05;
  double res06;
  char res07[32];
  int32_t coords;
  int32_t res08;
  int32_t dimaso, dimsho;
  int32_t res09;
  int32_t dragmode;
  char dwgcodepage[32];
  double elevation;
  double extmax[3];
  double extmin[3];
  int32_t fastzoom;
  int32_t res10;
  double filletrad;
  int32_t fillmode;
  int32_t gridmode;
  double gridunit[2];
  int32_t handling;
  uint32_t handseed;
  double insbase[3];
  int32_t limcheck;
  int32_t res11;
  double limmax[2];
  double limmin[2];
  double ltscale;
  int32_t lunits, luprec, maxactvp;
  char menu[128];
  int32_t mirrtext;
  int32_t orthomode, osmode, pdmode;
  int32_t res12;
  double pdsize;
  double pelevation;
  double pextmax[3];
  double pextmin[3];
  int32_t res13[2];
  int32_t plimcheck;
  int32_t res14;
  double plimmax[2];
  double plimmin[2];
  int32_t plinegen;
  int32_t res15;
  double plinewid;
  int32_t psltscale;
  char pucsname[32];
  int32_t res16;
  double pucsorg[3];
  double pucsxdir[3];
  double pucsydir[3];
  int32_t qtextmode, regenmode;
  int32_t shadedge, shadedif;
  double sketchinc;
  int32_t skpoly;
  int32_t res17;
  double snapang;
  double snapbase[2];
  int32_t snapisopair, snapmode, snapstyle;
  int32_t res18;
  double snapunit[2];
  int32_t splframe, splinesegs, splinetype;
  int32_t surftab1, surftab2, surftype, surfu, surfv;
  double tdcreate, tdindwg, tdupdate, tdusrtimer;
  double textsize;
  char textstyle[32];
  double thickness;
  int32_t tilemode;
  int32_t res19;
  double tracewid;
  char ucsname[32];
  double ucsorg[3];
  double ucsxdir[3];
  double ucsydir[3];
  int32_t unitmode;
  int32_t useri[5];
  double userr[5];
  int32_t usrtimer;
  int32_t res20;
  double viewctr[2];
  double viewdir[3];
  double viewsize;
  int32_t visretain, worldview;
  rect_3d res21;
  int32_t res22;
  int32_t name_counter[TG_NAME_COUNTERS];
  int32_t res23[6];
  dimstyle_tbl dimstyle;        /* the $DIM variables; its name is $DIMSTYLE */
  char dimtxsty[32];
  int32_t res24[11];
  int32_t undo_size;
  int32_t undo_flag;
  int32_t res25;
  double res26[8];
  int32_t res27[6];
} header;

/* ---- The store ------------------------------------------------------------ */
struct tg_store_index;

typedef struct data_area {
  header* hdr;
  list_hdr* appid;              /* table lists, datatype = table code */
  list_hdr* dimstyle;
  list_hdr* style;
  list_hdr* ltype;
  list_hdr* layer;
  list_hdr* view;
  list_hdr* ucs;
  list_hdr* vport;
  list_hdr* block_table;        /* block_tbl entries, 15 */
  list_hdr* blocks;             /* block_ent, 9 */
  list_hdr* material;
  list_hdr* mlstyle;
  list_hdr* entities;           /* datatype = entity_type */
  list_hdr* undo;               /* always empty */
  /* working records: made and released with the store, used by nobody */
  appid_tbl* w_appid;
  block_tbl* w_block_tbl;
  dimstyle_tbl* w_dimstyle;
  layer_tbl* w_layer;
  ltype_tbl* w_ltype;
  material_tbl* w_material;
  mlstyle_tbl* w_mlstyle;
  style_tbl* w_style;
  ucs_tbl* w_ucs;
  view_tbl* w_view;
  vport_tbl* w_vport;
  face3d_ent* w_3dface;
  arc_ent* w_arc;
  attdef_ent* w_attdef;
  attrib_ent* w_attrib;
  struct block_ent* w_block;
  circle_ent* w_circle;
  dim_ent* w_dim;
  ellipse_ent* w_ellipse;
  entity* w_entity;
  insert_ent* w_insert;
  leader_ent* w_leader;
  line_ent* w_line;
  mline_ent* w_mline;
  mtext_ent* w_mtext;
  pnt_ent* w_point;
  polyline_ent* w_polyline;
  ray_ent* w_ray;
  shape_ent* w_shape;
  solid_ent* w_solid;
  void* w_unused;
  text_ent* w_text;
  trace_ent* w_trace;
  tolerance_ent* w_tolerance;
  vertex_ent* w_vertex;
  xline_ent* w_xline;
  /* The store's lookup index (handle to entity, name to table entry).  It
   * follows changes made through the store's operations; handles of listed
   * entities and names of listed entries are keys and must not be rewritten
   * in place.  A list changed behind the store's back is re-indexed. */
  struct tg_store_index* index;
} data_area;

/* ---- Data area ------------------------------------------------------------ */
QUILLAN_API data_area* tg_create_data_area(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_data_area(data_area* area) QUILLAN_NOEXCEPT;
/* The list of a table code (3-8, 10-14) or 25; none for other codes. */
QUILLAN_API list_hdr* tg_get_data_list(data_area* area, int32_t code) QUILLAN_NOEXCEPT;
QUILLAN_API header* tg_create_header(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_header(header* hdr) QUILLAN_NOEXCEPT;
/* $CECOLOR; -1 without store or header. */
QUILLAN_API int32_t tg_get_sys_color(const data_area* area) QUILLAN_NOEXCEPT;
/* $CLAYER / $CELTYPE into a 32-byte buffer; the length, 0 when missing. */
QUILLAN_API int32_t tg_get_sys_layer(const data_area* area, char* buffer) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_sys_ltype(const data_area* area, char* buffer) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_sys_undosize(const data_area* area) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_sys_undoflag(const data_area* area) QUILLAN_NOEXCEPT;
/* The handle seed, which then grows by one; 0 without store or header. */
QUILLAN_API uint32_t tg_get_next_handle(data_area* area) QUILLAN_NOEXCEPT;
/* Writes prefix and counter of the code into a 32-byte buffer, then counts
 * on; an unknown code writes an empty name. */
QUILLAN_API void tg_get_next_name(data_area* area, int32_t code, char* buffer) QUILLAN_NOEXCEPT;
/* "%X" into a buffer of at least 9 bytes. */
QUILLAN_API void tg_numhex(uint32_t number, char* buffer) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_hexnum(int32_t character) QUILLAN_NOEXCEPT;
/* The first 8 characters as hexadecimal; 0 for an empty text or any
 * character that is no hexadecimal digit. */
QUILLAN_API uint32_t tg_hex2uint(const char* text) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_clear_undo_list(data_area* area) QUILLAN_NOEXCEPT;

/* ---- Entities ------------------------------------------------------------- */
QUILLAN_API entity* tg_create_entity(void) QUILLAN_NOEXCEPT;
/* Initial values again; geometry and extended data are forgotten, not released. */
QUILLAN_API void tg_init_entity(entity* ent) QUILLAN_NOEXCEPT;
/* Fills every header field; releases the entity's former extended data and
 * geometry (by its former type) unless they are the ones given.  The list
 * becomes the entity's; a header holding the entity's own items (as
 * tg_get_entity reads it out) only updates the entity's header. */
QUILLAN_API void tg_set_entity(int32_t type, uint32_t handle, const char* layer,
                               const char* ltype, double elevation, double thickness,
                               int32_t color, int32_t paper_space, double ex, double ey,
                               double ez, const double* bbox, int32_t spare,
                               double ltype_scale, int32_t visibility, list_hdr* extdata,
                               void* geometry, entity* ent) QUILLAN_NOEXCEPT;
/* Copies every header field out (missing out-cells are skipped); the
 * extended-data header's four words only when a buffer is given and the
 * entity has a list. */
QUILLAN_API void tg_get_entity(int32_t* type, uint32_t* handle, char* layer, char* ltype,
                               double* elevation, double* thickness, int32_t* color,
                               int32_t* paper_space, double* ex, double* ey, double* ez,
                               double* bbox, int32_t* spare, double* ltype_scale,
                               int32_t* visibility, list_hdr* extdata,
                               const entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_entity_type(const entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API void* tg_get_entity_data(const entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API void* tg_get_entity_geometry(const entity* ent) QUILLAN_NOEXCEPT;
/* Returns the former geometry, which is not released. */
QUILLAN_API void* tg_set_entity_geometry(entity* ent, int32_t type, void* geometry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_entity_color(const entity* ent) QUILLAN_NOEXCEPT;
/* 0..256 and 9000..9007 are stored and the former colour returned; any other
 * value is returned as given and not stored. */
QUILLAN_API int32_t tg_set_entity_color(entity* ent, int32_t color) QUILLAN_NOEXCEPT;
QUILLAN_API double tg_get_entity_thickness(const entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_entity_layer(entity* ent, const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_entity_line_style(entity* ent, const char* name) QUILLAN_NOEXCEPT;
/* Returns the former list, which is not released. */
QUILLAN_API list_hdr* tg_set_entity_extdata(entity* ent, list_hdr* list) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_entity(entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_entity_data(entity* ent) QUILLAN_NOEXCEPT;
/* Releases solids (6), control points (30, 32, 34, 63, 84, 86, 88), numbers
 * (81, 82) and texts (101), then the header; items of other datatypes are not
 * records of the store and are left alone. */
QUILLAN_API int32_t tg_purge_extended_data(list_hdr* list) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_entity_list(list_hdr* list) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_clear_entity_list(list_hdr* list) QUILLAN_NOEXCEPT;
/* Copies, here and of every record below, are whole or none: a copy that
 * runs out of memory shows the box once and leaves nothing behind.  The base
 * copy takes the header and the extended data's numbers and texts. */
QUILLAN_API entity* tg_copy_base_ent(const entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API entity* tg_copy_ent(const entity* ent) QUILLAN_NOEXCEPT;
/* how 0: a new entity gets the next handle and is appended, the count (0 when
 * it is listed already); how 2: the first entity of equal type and handle is
 * removed and released, the count; 0 without store or for other modes; -1
 * without entity list. */
QUILLAN_API int32_t tg_update_entity_list(data_area* area, int32_t how, entity* ent) QUILLAN_NOEXCEPT;
/* The first listed entity with that handle, or none; the list's current
 * item is not moved.  A stored entity's handle is not written over in place
 * (the store's index would not see it): remove the entity and add it. */
QUILLAN_API entity* tg_find_entity(data_area* area, uint32_t handle) QUILLAN_NOEXCEPT;

/* Plain release of a record that owns nothing (one implementation). */
QUILLAN_API int32_t tg_purge_base_entity(entity* ent) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_pnt_ent(pnt_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_line_ent(line_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_3dline_ent(line_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_circle_ent(circle_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_arc_ent(arc_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_trace_ent(trace_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_solid_ent(solid_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_shape_ent(shape_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_vertex_ent(vertex_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_3dface_ent(face3d_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_ray_ent(ray_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_xline_ent(xline_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_ellipse_ent(ellipse_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_tolerance_ent(tolerance_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_mlvert(mlvert* rec) QUILLAN_NOEXCEPT;

/* ---- Geometry records ----------------------------------------------------- */
/* Creators return a new record with its defaults, or none after the
 * memory-error box.  Operations on a missing record do nothing. */
QUILLAN_API pnt_ent* tg_create_pnt_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_pnt_ent(pnt_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_get_pnt_ent(double* x, double* y, double* z, double* angle,
                                int32_t* flags, const pnt_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_pnt_ent(double x, double y, double z, double angle, int32_t flags,
                                pnt_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API pnt_ent* tg_copy_pnt_ent(const pnt_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API line_ent* tg_create_line_ent(void) QUILLAN_NOEXCEPT;
/* tg_get_line_ent, tg_get_arc_ent and tg_get_3dline_ent are one operation:
 * the record's first six doubles. */
QUILLAN_API void tg_get_line_ent(double* x1, double* y1, double* z1, double* x2, double* y2,
                                 double* z2, const line_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_line_ent(double x1, double y1, double z1, double x2, double y2,
                                 double z2, line_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_get_3dline_ent(double* x1, double* y1, double* z1, double* x2,
                                   double* y2, double* z2, const line_ent* rec) QUILLAN_NOEXCEPT;
/* tg_set_arc_ent and tg_set_3dline_ent are one operation. */
QUILLAN_API void tg_set_3dline_ent(double x1, double y1, double z1, double x2, double y2,
                                   double z2, line_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API line_ent* tg_copy_line_ent(const line_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API circle_ent* tg_create_circle_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_circle_ent(circle_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_get_circle_ent(double* cx, double* cy, double* cz, double* radius,
                                   const circle_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_circle_ent(double cx, double cy, double cz, double radius,
                                   circle_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API circle_ent* tg_copy_circle_ent(const circle_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API arc_ent* tg_create_arc_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_arc_ent(arc_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_get_arc_ent(double* cx, double* cy, double* cz, double* radius,
                                double* start, double* end, const arc_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_arc_ent(double cx, double cy, double cz, double radius, double start,
                                double end, arc_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API arc_ent* tg_copy_arc_ent(const arc_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API trace_ent* tg_create_trace_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API trace_ent* tg_copy_trace_ent(const trace_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API solid_ent* tg_create_solid_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API solid_ent* tg_copy_solid_ent(const solid_ent* rec) QUILLAN_NOEXCEPT;

/* tg_init_3dface_ent, tg_init_mline_ent and tg_init_polyline_ent are one
 * operation: zero the record. */
QUILLAN_API face3d_ent* tg_create_3dface_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_3dface_ent(face3d_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API face3d_ent* tg_copy_3dface_ent(const face3d_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API text_ent* tg_create_text_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_text_ent(text_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API text_ent* tg_copy_text_ent(const text_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_text_ent(text_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API shape_ent* tg_create_shape_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API shape_ent* tg_copy_shape_ent(const shape_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API attdef_ent* tg_create_attdef_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_attdef_ent(attdef_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API attdef_ent* tg_copy_attdef_ent(const attdef_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_attdef_ent(attdef_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API attrib_ent* tg_create_attrib_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_attrib_ent(attrib_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API attrib_ent* tg_copy_attrib_ent(const attrib_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_attrib_ent(attrib_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API polyline_ent* tg_create_polyline_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_polyline_ent(polyline_ent* rec) QUILLAN_NOEXCEPT;
/* point: three doubles; the vertex list's four words go into vertex_list_out
 * when it is given and the polyline has a list (a borrowed view). */
QUILLAN_API void tg_get_polyline_ent(int32_t* vertices_follow, double* point, int32_t* flags,
                                     double* start_width, double* end_width, int32_t* m_count,
                                     int32_t* n_count, int32_t* m_density, int32_t* n_density,
                                     int32_t* curve_type, list_hdr* vertex_list_out,
                                     const polyline_ent* rec) QUILLAN_NOEXCEPT;
/* A compact-vertex polyline is copied by its form; other items are VERTEX
 * entities. */
QUILLAN_API polyline_ent* tg_copy_polyline_ent(const polyline_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_polyline_ent(polyline_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API vertex_ent* tg_create_vertex_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_vertex_ent(vertex_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_get_vertex_ent(pnt_3d* point, double* start_width, double* end_width,
                                   double* bulge, int32_t* flags, double* tangent,
                                   int32_t* index1, int32_t* index2, int32_t* index3,
                                   int32_t* index4, const vertex_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API vertex_ent* tg_copy_vertex_ent(const vertex_ent* rec) QUILLAN_NOEXCEPT;
/* Compact vertices: room for count + 1 points. */
QUILLAN_API pvertex_ent* tg_create_pvertex_ent(int32_t count) QUILLAN_NOEXCEPT;
QUILLAN_API pvertex_ent* tg_copy_pvertex_ent(const pvertex_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_pvertex_ent(pvertex_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API dim_ent* tg_create_dim_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_dim_ent(dim_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API dim_ent* tg_copy_dim_ent(const dim_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_dim_ent(dim_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API insert_ent* tg_create_insert_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_insert_ent(insert_ent* rec) QUILLAN_NOEXCEPT;
/* The record's former attributes are released unless the given list holds
 * the same items; a given list is shared: the record takes a header holding
 * the caller's four words, and the items become the record's. */
QUILLAN_API void tg_set_insert_ent(int32_t attribs_follow, int32_t columns, int32_t rows,
                                   const char* block, const pnt_3d* insert, double x_scale,
                                   double y_scale, double z_scale, double rotation,
                                   double column_spacing, double row_spacing,
                                   list_hdr* attribs, insert_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_get_insert_ent(int32_t* attribs_follow, int32_t* columns, int32_t* rows,
                                   char* block_out, pnt_3d* insert, double* x_scale,
                                   double* y_scale, double* z_scale, double* rotation,
                                   double* column_spacing, double* row_spacing,
                                   list_hdr* attribs_out, const insert_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API insert_ent* tg_copy_insert_ent(const insert_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_insert_ent(insert_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API viewport_ent* tg_create_viewport_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_viewport_ent(viewport_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API image_ent* tg_create_image_ent(int32_t kind) QUILLAN_NOEXCEPT;
/* A picture area with TG_PICTURE_ROWS zeroed rows of row_bytes each. */
QUILLAN_API picture_area* tg_create_pcx_image(int32_t row_bytes) QUILLAN_NOEXCEPT;
/* Releases the row blocks and the row table; zeroes the table pointer and the
 * row count.  The area itself stays. */
QUILLAN_API int32_t tg_purge_pcx_image(picture_area* area) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_image_ent(image_ent* rec) QUILLAN_NOEXCEPT;

QUILLAN_API mtext_ent* tg_create_mtext_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_mtext_ent(mtext_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API leader_ent* tg_create_leader_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_leader_ent(leader_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API mline_ent* tg_create_mline_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_mline_ent(mline_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_mline_ent(mline_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API mlvert* tg_create_mlvert(void) QUILLAN_NOEXCEPT;
QUILLAN_API ray_ent* tg_create_ray_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API xline_ent* tg_create_xline_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API ellipse_ent* tg_create_ellipse_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API spline_ent* tg_create_spline_ent(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_spline_ent(spline_ent* rec) QUILLAN_NOEXCEPT;
QUILLAN_API tolerance_ent* tg_create_tolerance_ent(void) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#include <quillan/blocks.h>

#endif
