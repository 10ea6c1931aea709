/* DADORU32: the linked list and the kernel's geometry records.
 *
 * Every collection of the geometry libraries is a list_hdr of list_items;
 * each item carries one data word (a record pointer, or an int32 value in
 * index lists) and a datatype code.  A list owns its items, never the records
 * they point to.  Records are plain heap blocks made by tg_create_* and
 * released by the matching purge; setters and getters copy fields in and out
 * and do nothing when the record is missing.
 */
#ifndef QUILLAN_KERN_H
#define QUILLAN_KERN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QUILLAN_API __attribute__((visibility("default")))
#else
#define QUILLAN_API
#endif

#ifdef __cplusplus
#define QUILLAN_NOEXCEPT noexcept
extern "C" {
#else
#define QUILLAN_NOEXCEPT
#endif

/* ---- List datatype codes ------------------------------------------------ */
enum tg_datatype {
  TG_DT_SOLID = 6,           /* solid record (extended data of a polyface) */
  TG_DT_BLOCK = 9,
  TG_DT_VERTEX = 14,         /* VERTEX entity in vertex lists */
  TG_DT_BLOCK_TBL = 15,      /* block-table entry */
  TG_DT_BEZIER_SURF = 30,    /* control points of surface patches (poly_3d) */
  TG_DT_BSPLINE_SURF = 32,
  TG_DT_CATROM_SURF = 34,
  TG_DT_PNT_2D = 50,
  TG_DT_PNT_3D = 51,
  TG_DT_POLY_2D = 62,
  TG_DT_POLY_3D = 63,
  TG_DT_TRIAG_2D = 64,
  TG_DT_POLYFACE_3D = 78,
  TG_DT_RNUMBER = 81,
  TG_DT_INUMBER = 82,
  TG_DT_BSPLINE_CURVE = 84,  /* control points of curves (poly_3d) */
  TG_DT_BEZIER_CURVE = 86,
  TG_DT_CATROM_CURVE = 88,
  TG_DT_CHAR_ARRAY = 101
};

/* ---- Linked list -------------------------------------------------------- */
typedef struct list_item {
  void* data;                 /* record pointer, or an int32 in index lists */
  int32_t datatype;
  struct list_item* previous; /* toward the first item; none for the first */
  struct list_item* next;     /* toward the last item; none for the last */
} list_item;

typedef struct list_hdr {
  list_item* first;
  list_item* last;
  list_item* current;
  int32_t count;
} list_hdr;

/* Placement (where) of ll_add_list_item and moves of ll_set_list_currpntr. */
enum ll_where { LL_FIRST = 0, LL_LAST = 1, LL_NEXT = 2, LL_PREVIOUS = 3, LL_CURRENT = 4 };

QUILLAN_API list_hdr* ll_create_list(void) QUILLAN_NOEXCEPT;
QUILLAN_API list_hdr* ll_init_list_hdr(list_hdr* list) QUILLAN_NOEXCEPT;
/* 0 new first, 2 after current, 3 before current, any other value appends.
 * The new item becomes current.  1, or 0 when the list is missing or the
 * item cannot be allocated. */
QUILLAN_API int32_t ll_add_list_item(list_hdr* list, int32_t where, void* data,
                                     int32_t datatype) QUILLAN_NOEXCEPT;
/* 0 first (0), 1 last (1), 2 next (2, or 0 when it wrapped to the first),
 * 3 previous (3, or 1 when it wrapped to the last); other values do not move
 * and are returned; a missing or empty list gives 1. */
QUILLAN_API int32_t ll_set_list_currpntr(list_hdr* list, int32_t where) QUILLAN_NOEXCEPT;
QUILLAN_API void* ll_get_list_data(const list_hdr* list) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t ll_get_datatype(const list_hdr* list) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t ll_get_list_count(const list_hdr* list) QUILLAN_NOEXCEPT;
/* Removes the first (0), last (1), next (2), previous (3) or current (other)
 * item, then places the current pointer by newcur (0 first, 1 last, 2 the
 * follower of the old current or the first, 3 its predecessor or the last,
 * other: unchanged, none when the current item itself went).  Returns the
 * removed item's data word, 0 when nothing was removed.  An index item
 * holding 0 also returns 0: release loops must be driven by the count. */
QUILLAN_API void* ll_delete_list_item(list_hdr* list, int32_t which,
                                      int32_t newcur) QUILLAN_NOEXCEPT;
/* Rotates the current item to the front; flag 1 then reverses the list and
 * makes the new first item current.  0 done, 1 for a missing or empty list
 * or one without a current item (nothing changes). */
QUILLAN_API int32_t ll_rearrange_list(list_hdr* list, int32_t flag) QUILLAN_NOEXCEPT;
/* Frees an empty header: 0; 8 when items remain or the header is missing. */
QUILLAN_API int32_t ll_purge_list(list_hdr* list) QUILLAN_NOEXCEPT;

/* ---- Geometry records --------------------------------------------------- */
typedef struct pnt_2d { double x, y; } pnt_2d;
typedef struct pnt_3d { double x, y, z; } pnt_3d;
typedef struct poly_2d { int32_t seq; double x, y; } poly_2d;
typedef struct poly_3d { int32_t seq; double x, y, z; } poly_3d;
typedef struct triag_2d { double x1, y1, x2, y2, x3, y3; } triag_2d;
typedef struct rnumber { double value; } rnumber;
typedef struct inumber { int32_t value; } inumber;
typedef struct line_3d { double x1, y1, z1, x2, y2, z2; } line_3d;  /* start, end */
typedef struct rect_3d { double xmin, ymin, zmin, xmax, ymax, zmax; } rect_3d;
typedef struct rect_2d { double xmin, ymin, xmax, ymax; } rect_2d;
typedef struct vector_3d {
  double direction;  /* radians, atan2(y, x) */
  double length;
  double x, y, z;
} vector_3d;

/* The empty bounding box runs from +TG_EMPTY_BOX to -TG_EMPTY_BOX. */
#define TG_EMPTY_BOX 1.7e200
/* Degrees to radians, as every geometry library converts. */
#define TG_DEG2RAD 0.01745329252

/* Face record of a polyface mesh. */
typedef struct polyface_3d {
  int32_t nverts;           /* 3 or 4 */
  int32_t face_num;
  vector_3d normal;
  int32_t index[4];         /* corners as vertex sequence numbers, from 0 */
  int32_t edge[4];          /* 1: the edge starting at that corner is invisible */
  int32_t reserved[10];
  list_hdr* more_index;     /* inumber records of further corners; none here */
  int32_t reserved2;
  int32_t tail[72];
} polyface_3d;

/* The curve library's record. */
typedef struct curve {
  int32_t info[6];
  double matrix[16];        /* row by row; the identity at creation */
  list_hdr* aux1;           /* records released item by item */
  list_hdr* aux2;
  list_hdr* ctrl_pnts;      /* poly_2d/poly_3d: points conversion falls back on */
  list_hdr* eval_pnts;      /* poly_2d/poly_3d: evaluated points */
  list_hdr* ctrl_extra;     /* records of the same kind as ctrl_pnts */
  void* spare;
} curve;

QUILLAN_API pnt_2d* tg_create_pnt_2d(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_pnt_2d(double x, double y, pnt_2d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API pnt_3d* tg_create_pnt_3d(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_pnt_3d(double x, double y, double z, pnt_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_pnt_3d(double* x, double* y, double* z,
                                  const pnt_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API poly_2d* tg_create_poly_2d(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_poly_2d(double x, double y, int32_t seq, poly_2d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API poly_3d* tg_create_poly_3d(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_poly_3d(double x, double y, double z, int32_t seq,
                                   poly_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_poly_3d(double* x, double* y, double* z, int32_t* seq,
                                   const poly_3d* rec) QUILLAN_NOEXCEPT;

QUILLAN_API polyface_3d* tg_create_polyface_3d(void) QUILLAN_NOEXCEPT;
/* Zero-fills the record (releasing a further-index list it held), then stores
 * face number, vertex count, normal and nverts entries of index and edge.
 * 0; 1 for a missing record, nverts outside 0..4, or missing arrays. */
QUILLAN_API int32_t tg_set_polyface_3d(int32_t face_num, int32_t nverts, const int32_t* index,
                                       const int32_t* edge, const vector_3d* normal,
                                       polyface_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_polyface_3d(polyface_3d* rec) QUILLAN_NOEXCEPT;

QUILLAN_API line_3d* tg_create_line_3d(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_line_3d(double x1, double y1, double z1, double x2, double y2,
                                   double z2, line_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_line_3d(double* x1, double* y1, double* z1, double* x2,
                                   double* y2, double* z2, const line_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_rect_2d(double xmin, double ymin, double xmax, double ymax,
                                   rect_2d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_rect_3d(double xmin, double ymin, double zmin, double xmax,
                                   double ymax, double zmax, rect_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_rect_3d(double* xmin, double* ymin, double* zmin, double* xmax,
                                   double* ymax, double* zmax, const rect_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API triag_2d* tg_create_triag_2d(void) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_set_vector_3d(double x, double y, double z, double direction,
                                     double length, vector_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_get_vector_3d(double* x, double* y, double* z, double* direction,
                                     double* length, const vector_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API inumber* tg_create_inumber(void) QUILLAN_NOEXCEPT;
QUILLAN_API rnumber* tg_create_rnumber(void) QUILLAN_NOEXCEPT;
/* n + 1 bytes holding the empty text; none for a negative n. */
QUILLAN_API char* tg_create_char_array(int32_t n) QUILLAN_NOEXCEPT;
/* Room for n + 1 points; none for a negative n. */
QUILLAN_API pnt_3d* tg_create_pnt_3d_array(int32_t n) QUILLAN_NOEXCEPT;
QUILLAN_API curve* tg_create_curve(void) QUILLAN_NOEXCEPT;
/* 0 when released; 9 (nothing released) when a point list holds records of a
 * kind that is not a point or number. */
QUILLAN_API int32_t tg_purge_curve(curve* rec) QUILLAN_NOEXCEPT;

/* Plain release of records that own nothing; a missing record is ignored. */
QUILLAN_API int32_t tg_purge_poly_2d(poly_2d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_poly_3d(poly_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_inumber(inumber* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_rnumber(rnumber* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_pnt_3d_array(pnt_3d* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_char_array(char* rec) QUILLAN_NOEXCEPT;
QUILLAN_API int32_t tg_purge_triag_2d(triag_2d* rec) QUILLAN_NOEXCEPT;

/* ---- Polygons: lists of one point or number kind (50, 51, 62, 63, 81, 82) */
/* Appends a copy of every record of src to dst (same datatype, same sequence
 * numbers); items without a record are skipped.  The number copied; 0 for a
 * missing list, an empty source or a kind that is no point or number; -1 when
 * a copy cannot be allocated (the copies made so far stay). */
QUILLAN_API int32_t tg_copy_polygon(list_hdr* src, list_hdr* dst) QUILLAN_NOEXCEPT;
/* Releases every record and the header: 0; 9 for a missing list or a kind
 * that is no point or number (nothing released). */
QUILLAN_API int32_t tg_purge_polygon(list_hdr* list) QUILLAN_NOEXCEPT;
/* Releases every record and leaves the header empty: 0; 1 for a kind that is
 * no point or number (nothing released). */
QUILLAN_API int32_t tg_clear_polygon(list_hdr* list) QUILLAN_NOEXCEPT;
/* Appends n (at least 3) poly_3d points of a regular polygon around centre,
 * numbered from *seq + 1; *seq becomes the last number.  Returns the number of
 * points made (n, fewer when memory ran out); a radius of at most 1e-7 appends
 * the centre alone and returns 0. */
QUILLAN_API int32_t tg_regpolyxyzpnts(const pnt_3d* centre, double radius, int32_t n,
                                      int32_t* seq, double start_deg,
                                      list_hdr* list) QUILLAN_NOEXCEPT;

/* ---- Tolerances and small helpers --------------------------------------- */
QUILLAN_API double tg_rmax(double a, double b) QUILLAN_NOEXCEPT;
QUILLAN_API double tg_rmin(double a, double b) QUILLAN_NOEXCEPT;
QUILLAN_API double tg_inverse(double x) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_settozero(double* value) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_zeropnt_3d(double* xyz) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_set_zeropnt_2d(double* xy) QUILLAN_NOEXCEPT;
QUILLAN_API double tg_sumsqrdparms(double a, double b) QUILLAN_NOEXCEPT;
/* Fixed-field copy: zeroes all w bytes, then copies at most w - 1 characters. */
QUILLAN_API void tg_strcpy(char* dst, int32_t w, const char* src) QUILLAN_NOEXCEPT;
QUILLAN_API void tg_strfill(char* buffer, int32_t n, int32_t fill) QUILLAN_NOEXCEPT;

/* ---- The memory-error box ----------------------------------------------- */
#define TG_MEMERR_CAPTION "DI-DUV Message"
/* Shows "Memory Error: <name>" through the installed handler and returns when
 * the handler does (the program's handler is a modal OK box). */
QUILLAN_API void tg_memerr(const char* name) QUILLAN_NOEXCEPT;
typedef void (*tg_memerr_handler)(const char* text, const char* caption);
/* Installs a handler and returns the previous one; none restores the default,
 * which writes the message to stderr. */
QUILLAN_API tg_memerr_handler tg_set_memerr_handler(tg_memerr_handler handler) QUILLAN_NOEXCEPT;

/* ---- The internal-error box --------------------------------------------- */
/* Shows "Internal Error: <where>: <what>" under the memory box's caption
 * through the installed handler: a fault of the libraries themselves (an
 * exception other than running out of memory), which the failing call then
 * returns as its failure.  The handler has the memory box's form, so one box
 * can serve both. */
QUILLAN_API void tg_internal_error(const char* where, const char* what) QUILLAN_NOEXCEPT;
typedef tg_memerr_handler tg_internal_error_handler;
/* Installs a handler and returns the previous one; none restores the default,
 * which writes the message to stderr. */
QUILLAN_API tg_internal_error_handler tg_set_internal_error_handler(tg_internal_error_handler handler) QUILLAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
