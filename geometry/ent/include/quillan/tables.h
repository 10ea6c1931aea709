/* DIROR32: symbol table entries and their maintenance.
 *
 * Each table of a drawing store is a list_hdr whose items are entries of one
 * kind, the table code as datatype.  Entries join and leave a table only
 * through the tg_update_*_table family: an add hands the entry to the table
 * (which gives it a handle from the store's seed), a delete releases it.
 * Names are zero-terminated in 32-byte fields, at most 31 characters, and are
 * compared byte for byte, case-sensitive.  The DXF groups named beside the
 * fields are those of the field tables in ent_fields.h.
 */
#ifndef QUILLAN_TABLES_H
#define QUILLAN_TABLES_H

#include <quillan/kern.h>

#ifdef __cplusplus
extern "C" {
#endif

struct data_area;

/* Table codes: the datatype of each table's items, the selector of
 * tg_get_data_list and of the automatic names. */
enum tg_table_code {
  TG_VPORT = 3,
  TG_LTYPE = 4,
  TG_LAYER = 5,
  TG_STYLE = 6,
  TG_VIEW = 7,
  TG_UCS = 8,
  TG_FILL = 9, /* automatic fill names only; no list */
  TG_BLOCKS = 10,
  TG_APPID = 11,
  TG_DIMSTYLE = 12,
  TG_MLSTYLE = 13,
  TG_MATERIAL = 14,
  TG_BLOCK_TBL = 15, /* datatype of block-table entries; no list code */
  TG_ENTITIES = 25
};

#define TG_NAME_LEN 32
#define TG_NONAME "NONAME"
#define TG_LTYPE_DASHES 12
#define TG_MLSTYLE_ELEMENTS 16

/* Update modes of the tg_update_*_table family and the entity and block lists. */
enum tg_update_how { TG_ADD = 0, TG_MODIFY = 1, TG_DELETE = 2 };

typedef struct layer_tbl {
  int32_t id;                 /* 5 */
  char name[TG_NAME_LEN];     /* 2 */
  int32_t status;             /* 70: nonzero is off for the editor (128, 129) */
  int32_t color;              /* 62 */
  char ltype[TG_NAME_LEN];    /* 6 */
} layer_tbl;

typedef struct ltype_dash {
  int32_t complex;            /* 74 */
  int32_t style_handle;       /* 340 */
  int32_t shape;              /* 75 */
  double length;              /* 49: positive dash, negative gap, 0 dot */
  double rotation;            /* 50 */
  double scale;               /* 46 */
  double x_offset;            /* 44 */
  double y_offset;            /* 45 */
  char text[TG_NAME_LEN];     /* 9 */
} ltype_dash;

typedef struct ltype_tbl {
  int32_t id;                 /* 5 */
  char name[TG_NAME_LEN];     /* 2 */
  int32_t flags;              /* 70 [64] */
  char description[48];       /* 3 */
  int32_t alignment;          /* 72 [65, 'A'] */
  int32_t dash_count;         /* 73, at most 12 */
  double total_length;        /* 40: sum of |dash length| */
  ltype_dash dash[TG_LTYPE_DASHES];
} ltype_tbl;

typedef struct view_tbl {
  int32_t id;                 /* 5 */
  char name[TG_NAME_LEN];     /* 2 */
  int32_t flags;              /* 70 */
  double height;              /* 40 */
  double width;               /* 41 */
  pnt_2d center;              /* 10, 20 */
  pnt_3d direction;           /* 11, 21, 31 */
  pnt_3d target;              /* 12, 22, 32 */
  double lens;                /* 42 */
  double front_clip;          /* 43 */
  double back_clip;           /* 44 */
  double twist;               /* 50 */
  int32_t view_mode;          /* 71 */
} view_tbl;

/* The drawing library's own working values of a viewport; this store makes,
 * resets and releases them but does not read them. */
typedef struct vport_draw {
  double world_min[2];        /* [0, 0] */
  double world_max[2];        /* [12, 9] */
  double pixels_per_unit;     /* [1] */
  int32_t screen[4];          /* left, top, right, bottom [0] */
  int32_t valid;              /* [0] */
} vport_draw;

typedef struct vport_tbl {
  int32_t id;                 /* 5 */
  char name[TG_NAME_LEN];     /* 2 */
  int32_t flags;              /* 70 */
  double lower_left[2];       /* 10, 20 [0, 0] */
  double upper_right[2];      /* 11, 21 [1, 1] */
  double center[2];           /* 12, 22 [6, 4.5] */
  double snap_base[2];        /* 13, 23 */
  double snap_spacing[2];     /* 14, 24 [1, 1] */
  double grid_spacing[2];     /* 15, 25 */
  double direction[3];        /* 16, 26, 36 [0, 0, 1] */
  double target[3];           /* 17, 27, 37 */
  double height;              /* 40 [9] */
  double aspect;              /* 41 [1.333333] */
  double lens;                /* not written [1e6] */
  double front_clip;          /* 43 */
  double back_clip;           /* 44 */
  double snap_angle;          /* 50 */
  double twist;               /* 51 */
  double extra_width;         /* not written [1] */
  double extra_height;        /* not written */
  double extra_center[3];     /* not written */
  int32_t active;             /* only active entries are written, as "*ACTIVE" */
  int32_t reserved1;
  int32_t view_mode;          /* 71 */
  int32_t circle_zoom;        /* 72 [100] */
  int32_t reserved2;
  int32_t ucs_icon;           /* 74 [1] */
  int32_t snap_on;            /* 75 */
  int32_t grid_on;            /* 76 */
  int32_t reserved3[2];
  int32_t snap_style;         /* 77 */
  int32_t snap_isopair;       /* 78 */
  vport_draw draw;
  list_hdr* frozen_layers;    /* char_array names, datatype 101; none when created */
} vport_tbl;

typedef struct style_tbl {
  int32_t id;                 /* 5 */
  char name[TG_NAME_LEN];     /* 2 */
  int32_t flags;              /* 70 */
  double fixed_height;        /* 40 */
  double width;               /* 41 [1] */
  double oblique;             /* 50 */
  int32_t generation;         /* 71 */
  double last_height;         /* 42 [0.2] */
  char font[128];             /* 3 ["txt"] */
  char bigfont[128];          /* 4 */
} style_tbl;

typedef struct dimstyle_tbl {
  int32_t id;                 /* 105 */
  char name[TG_NAME_LEN];     /* 2 ["NONAME"] */
  int32_t flags;              /* 70 */
  char dimpost[TG_NAME_LEN];  /* 3 */
  char dimapost[TG_NAME_LEN]; /* 4 */
  char dimblk[TG_NAME_LEN];   /* 5 */
  char dimblk1[TG_NAME_LEN];  /* 6 */
  char dimblk2[TG_NAME_LEN];  /* 7 */
  double dimscale, dimasz, dimexo, dimdli, dimexe, dimrnd, dimdle, dimtp, dimtm; /* 40..48 */
  double dimtxt, dimcen, dimtsz, dimaltf, dimlfac, dimtvp, dimtfac, dimgap;      /* 140..147 */
  int32_t dimtol, dimlim, dimtih, dimtoh, dimse1, dimse2, dimtad, dimzin;        /* 71..78 */
  int32_t dimalt, dimaltd, dimtofl, dimsah, dimtix, dimsoxd, dimclrd, dimclre, dimclrt; /* 170..178 */
  int32_t dimunit, dimdec, dimtdec, dimaltu, dimaltz, dimalttd; /* 270..273, 285, 274 */
  int32_t unused;             /* not written */
  int32_t dimaunit, dimjust, dimsd1, dimsd2, dimtolj, dimtzin, dimalttz, dimfit, dimupt; /* 275, 280..284, 286..288 */
} dimstyle_tbl;

typedef struct appid_tbl {
  char name[TG_NAME_LEN];     /* 2 */
  int32_t id;                 /* 5 */
  int32_t flags;              /* 70 */
} appid_tbl;

typedef struct ucs_tbl {
  int32_t id;                 /* 5 */
  char name[TG_NAME_LEN];     /* 2 */
  int32_t flags;              /* 70 */
  pnt_3d origin;              /* 10, 20, 30 */
  pnt_3d x_axis;              /* 11, 21, 31 */
  pnt_3d y_axis;              /* 12, 22, 32 */
} ucs_tbl;

/* One per block of the store (blocks.h); owns nothing. */
typedef struct block_tbl {
  char name[TG_NAME_LEN];     /* 2 */
  int32_t handle;             /* 5 */
} block_tbl;

/* Only created and released by this system. */
typedef struct material_tbl {
  int32_t id;                 /* [-1] */
  double values[8];
  char name[TG_NAME_LEN];     /* ["NONAME"] */
  double more[8];
  float scale;                /* [1.0f] */
  int32_t enabled;            /* [1] */
} material_tbl;

typedef struct mlstyle_element {
  double offset;              /* 49 */
  int32_t color;              /* 62 [256] */
  char ltype[TG_NAME_LEN];    /* 6 */
} mlstyle_element;

typedef struct mlstyle_tbl {
  char name[TG_NAME_LEN];     /* 2 */
  int32_t flags;              /* 70 */
  int32_t handle;             /* 5 */
  char description[256];      /* 3 */
  double start_angle;         /* 51 [90] */
  double end_angle;           /* 52 [90] */
  int32_t element_count;      /* 71 */
  int32_t fill_color;         /* 62 [9008] */
  mlstyle_element element[TG_MLSTYLE_ELEMENTS];
} mlstyle_tbl;

/* ---- Entries ------------------------------------------------------------ */
/* Creators return a new entry, or none after the memory-error box. */
QUILLAN_API layer_tbl* tg_create_layer_tbl(const char* name) QUILLAN_NOEXCEPT;
/* A given name gets the description "Unknown"; none gives "CONTINUOUS",
 * "Solid Line". */
QUILLAN_API ltype_tbl* tg_create_ltype_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API view_tbl* tg_create_view_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API vport_tbl* tg_create_vport_tbl(const char* name) QUILLAN_NOEXCEPT;
/* "NONAME" (or none) gives "STANDARD". */
QUILLAN_API style_tbl* tg_create_style_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API dimstyle_tbl* tg_create_dimstyle_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API appid_tbl* tg_create_appid_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API ucs_tbl* tg_create_ucs_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API block_tbl* tg_create_block_tbl(const char* name) QUILLAN_NOEXCEPT;
QUILLAN_API material_tbl* tg_create_material_tbl(void) QUILLAN_NOEXCEPT;
QUILLAN_API mlstyle_tbl* tg_create_mlstyle_tbl(const char* name) QUILLAN_NOEXCEPT;

/* Every field to its default, the name to "NONAME"; none is ignored. */
QUILLAN_API void tg_init_appid_tbl(appid_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_block_tbl(block_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_dimstyle_tbl(dimstyle_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_material_tbl(material_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_init_mlstyle_tbl(mlstyle_tbl* entry) QUILLAN_NOEXCEPT;

/* An empty (or missing) line type stores "CONTINUOUS", an empty name "0". */
QUILLAN_API void tg_set_layer_tbl(const char* name, int32_t status, int32_t color,
                                  const char* ltype, layer_tbl* layer) QUILLAN_NOEXCEPT;
/* Buffers of 32 bytes; a missing layer leaves them alone. */
QUILLAN_API void tg_get_layer_tbl(char* name_out, int32_t* status, int32_t* color,
                                  char* ltype_out, const layer_tbl* layer) QUILLAN_NOEXCEPT;
/* 0 for a missing layer. */
QUILLAN_API int32_t tg_get_layer_color(const layer_tbl* layer) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_layer_status(const layer_tbl* layer) QUILLAN_NOEXCEPT;
/* Stores the colour and returns the previous one (the given one for a
 * missing layer). */
QUILLAN_API int32_t tg_set_layer_color(layer_tbl* layer, int32_t color) QUILLAN_NOEXCEPT;

QUILLAN_API void tg_set_view_tbl(const char* name, int32_t flags, double height, double width,
                                 const pnt_2d* center, const pnt_3d* direction,
                                 const pnt_3d* target, double lens, double front_clip,
                                 double back_clip, double twist, int32_t view_mode,
                                 view_tbl* view) QUILLAN_NOEXCEPT;
/* d1..d5: lens, front clip, back clip, snap angle, twist; i1..i8: active up to
 * grid on.  Sets flags 0, the centre to (height * aspect / 2, height / 2) and
 * resets the drawing library's values.  Missing points leave their fields. */
QUILLAN_API void tg_set_vport_tbl(const char* name, double llx, double lly, double urx,
                                  double ury, const pnt_2d* snap_base,
                                  const pnt_2d* snap_spacing, const pnt_2d* grid_spacing,
                                  const pnt_3d* direction, const pnt_3d* target, double height,
                                  double aspect, double d1, double d2, double d3, double d4,
                                  double d5, int32_t i1, int32_t i2, int32_t i3, int32_t i4,
                                  int32_t i5, int32_t i6, int32_t i7, int32_t i8,
                                  int32_t snap_style, int32_t snap_isopair,
                                  vport_tbl* vport) QUILLAN_NOEXCEPT;
/* The frozen-layer list with its names, then the entry. */
QUILLAN_API int32_t tg_purge_vport_tbl(vport_tbl* vport) QUILLAN_NOEXCEPT;

/* Plain release of entries that own nothing (one implementation). */
QUILLAN_API int32_t tg_purge_appid_tbl(appid_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_block_tbl(block_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_dimstyle_tbl(dimstyle_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_layer_tbl(layer_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_ltype_tbl(ltype_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_material_tbl(material_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_mlstyle_tbl(mlstyle_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_style_tbl(style_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_ucs_tbl(ucs_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_view_tbl(view_tbl* entry) QUILLAN_NOEXCEPT;

/* Offers the 24 standard line types to the LTYPE table; refused ones are
 * released.  24, or 0 for a missing store or when the first cannot be made. */
QUILLAN_API int32_t tg_create_default_line_types(struct data_area* area) QUILLAN_NOEXCEPT;

/* ---- Maintenance -------------------------------------------------------- */
/* how 0 add: the count after the add, 0 when refused (empty or present name;
 * the entry stays the caller's).  how 1 modify (LAYER, VPORT): the count, 0
 * when no entry has the name.  how 2 delete: the count after the call, also
 * when nothing matched; 0 for an empty name.  Other modes, a missing store or
 * entry: 0.  The search leaves the list's current item on the match. */
QUILLAN_API int32_t tg_update_appid_table(struct data_area* area, int32_t how,
                                          appid_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_dimstyle_table(struct data_area* area, int32_t how,
                                             dimstyle_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_style_table(struct data_area* area, int32_t how,
                                          style_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_ltype_table(struct data_area* area, int32_t how,
                                          ltype_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_layer_table(struct data_area* area, int32_t how,
                                          layer_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_view_table(struct data_area* area, int32_t how,
                                         view_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_ucs_table(struct data_area* area, int32_t how,
                                        ucs_tbl* entry) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_update_vport_table(struct data_area* area, int32_t how,
                                          vport_tbl* entry) QUILLAN_NOEXCEPT;
/* Releases a table list with all its entries: 0 (also for none), 1 when the
 * header could not be released. */
QUILLAN_API int32_t tg_purge_tables(list_hdr* list) QUILLAN_NOEXCEPT;
/* The first entry of that name in the table of the code (3-8, 11-15), or
 * none; the list's current item is not moved. */
QUILLAN_API void* tg_find_table_entry(struct data_area* area, int32_t code,
                                      const char* name) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
