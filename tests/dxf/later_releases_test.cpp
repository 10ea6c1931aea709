// Files of later releases, as other programs write them: the entities the
// store has records for, LWPOLYLINE as a POLYLINE, texts in their code
// pages, long names kept apart, a stray ENDSEC, and what the writer makes
// of it all in release 12.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "dxf_testing.h"
#include "dxf_text.h"
#include "quillan/dxf_curves.h"

using namespace quillan;
using namespace quillan::testing;

namespace {

// A drawing of one release: its header names the release and code page.
std::string drawing(const std::string& acadver, const std::string& codepage, const std::string& entities,
                    const std::string& tables = "", const std::string& blocks = "") {
  std::string header = g(9, "$ACADVER") + g(1, acadver);
  // An empty code page leaves the variable out altogether instead of writing an empty one, so that
  // a test can show what the reader assumes when the file names none.
  if (!codepage.empty()) header += g(9, "$DWGCODEPAGE") + g(3, codepage);
  // The sections stand in the order HEADER, TABLES, BLOCKS, ENTITIES; tables and blocks passed as
  // "" give no section at all.
  return file_of(section("HEADER", header) + (tables.empty() ? "" : section("TABLES", tables)) +
                 (blocks.empty() ? "" : section("BLOCKS", blocks)) + section("ENTITIES", entities));
}

// Walks the top level of the store's entities, so vertices and attributes held inside another
// entity's geometry are not counted. Any count but one is recorded as a failure, yet the function
// still returns: nullptr when there was none, the last one when there were several. Callers that
// dereference the result have to check it first.
entity* only(data_area* a, int32_t type) {
  entity* found = nullptr;
  int n = 0;
  for_each_item(a->entities, [&](void* d, int32_t) {
    auto* e = static_cast<entity*>(d);
    if (e->entity_type == type) {
      found = e;
      ++n;
    }
  });
  EXPECT_EQ(n, 1) << "entities of type " << type;
  return found;
}

// The geometry pointer is untyped and the cast is not checked, so T must be the record that
// belongs to the type constant passed with it. When the entity or its geometry is missing, the
// result is a value-initialised T that lives in the function; the expectations that follow then
// compare against its fields instead of going through a null pointer. Otherwise the reference
// points into the store and lasts no longer than that does.
template <class T>
const T& geometry(data_area* a, int32_t type) {
  entity* e = only(a, type);
  static const T none{};
  return e && e->geometry ? *static_cast<const T*>(e->geometry) : none;
}

// Copies the values in list order, so that a whole list can be compared in one expectation; the
// item's type tag is checked because the list itself holds untyped pointers.
std::vector<double> numbers(const list_hdr& l) {
  std::vector<double> v;
  for_each_item(&l, [&](void* d, int32_t dt) {
    EXPECT_EQ(dt, TG_DT_RNUMBER);
    v.push_back(static_cast<rnumber*>(d)->value);
  });
  return v;
}

// The same for lists of points, each point becoming a row {x, y, z} that compares and prints
// without any help from poly_3d.
std::vector<std::vector<double>> points(const list_hdr& l) {
  std::vector<std::vector<double>> v;
  for_each_item(&l, [&](void* d, int32_t dt) {
    EXPECT_EQ(dt, TG_DT_POLY_3D);
    const auto* p = static_cast<poly_3d*>(d);
    v.push_back({p->x, p->y, p->z});
  });
  return v;
}

// Reads the items as NUL-terminated strings and does not look at their type tag, so it must be
// given a list of texts.
std::vector<std::string> texts(const list_hdr& l) {
  std::vector<std::string> v;
  for_each_item(&l, [&](void* d, int32_t) { v.emplace_back(static_cast<const char*>(d)); });
  return v;
}

// DXF spreads a point over three codes ten apart: pt(1, 0, 0, 11) gives groups 11, 21 and 31, and
// a first code of 210 gives 210, 220 and 230. std::to_string writes six decimals, so 0.01 goes out
// as 0.010000; a value that needs more than six has to be written with g() as text.
std::string pt(double x, double y, double z, int first = 10) {
  return g(first, std::to_string(x)) + g(first + 10, std::to_string(y)) + g(first + 20, std::to_string(z));
}

// What later releases put at the head of an entity: handle, owner, subclass marker, layer. Every
// entity built from it has the same handle 2F, so the tests that join several of them also need
// the reader to accept a repeated handle.
const std::string kEntity = g(5, "2F") + g(330, "1F") + g(100, "AcDbEntity") + g(8, "0");

}  // namespace

TEST(LaterReleases, LwpolylineBecomesAPolylineOfVertexEntities) {
  // Group 10 begins a new vertex, and the 40, 41, 42 and 91 after it belong to that vertex, while
  // the 43, 38 and 39 before the first one belong to the whole polyline. The 210 to 230 after the
  // last vertex are the polyline's again, not the vertex's.
  const std::string lw = g(0, "LWPOLYLINE") + kEntity + g(100, "AcDbPolyline") + g(90, "3") + g(70, "129") +
                         g(43, "0.5") + g(38, "2.5") + g(39, "1.25") + g(10, "0") + g(20, "0") + g(42, "1") +
                         g(10, "4") + g(20, "0") + g(40, "0.1") + g(41, "0.2") + g(91, "7") + g(10, "4") +
                         g(20, "3") + g(210, "0") + g(220, "0") + g(230, "-1");
  Store s;
  const dxf::Result r = load_text(drawing("AC1015", "ANSI_1252", lw), *s.area);
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(r.warning, "");
  entity* e = only(s.area, TG_POLYLINE);
  ASSERT_NE(e, nullptr);
  const auto& pl = *static_cast<const polyline_ent*>(e->geometry);
  // 129 is 128 + 1: the closed bit and the 128 both come through unchanged.
  EXPECT_EQ(pl.flags, TG_PLINE_CLOSED | 128);
  // The elevation, group 38, is kept as the z of the polyline's own point.
  EXPECT_EQ(pl.point.z, 2.5);
  // The one constant width of group 43 fills both the start and the end width.
  EXPECT_EQ(pl.start_width, 0.5);
  EXPECT_EQ(pl.end_width, 0.5);
  // An LWPOLYLINE has no group 66, so the reader has to set this itself for the record to be like
  // that of a true POLYLINE.
  EXPECT_EQ(pl.vertices_follow, 1);
  EXPECT_EQ(e->thickness, 1.25);
  EXPECT_EQ(e->extrusion[2], -1.0);
  std::vector<std::vector<double>> got;
  // The vertices are whole entities, each with a layer. The file gives them none of their own, so
  // the "0" checked here has to come from the polyline.
  for_each_item(pl.vertices, [&](void* d, int32_t dt) {
    EXPECT_EQ(dt, TG_DT_VERTEX);
    const auto* ve = static_cast<const entity*>(d);
    EXPECT_EQ(ve->entity_type, TG_VERTEX);
    EXPECT_STREQ(ve->layer, "0");
    const auto* v = static_cast<const vertex_ent*>(ve->geometry);
    got.push_back({v->point.x, v->point.y, v->start_width, v->end_width, v->bulge, double(v->flags)});
  });
  // Rows are x, y, start width, end width, bulge, flags. The bulge of 1 stays with the first
  // vertex and the widths 0.1 and 0.2 with the second; nothing carries over to the next. Vertices
  // without widths hold 0, not the polyline's 0.5.
  EXPECT_EQ(got, (std::vector<std::vector<double>>{{0, 0, 0, 0, 1, 0}, {4, 0, 0.1, 0.2, 0, 0}, {4, 3, 0, 0, 0, 0}}));
}

TEST(LaterReleases, EachKindFillsItsRecordAndItsLists) {
  // Knots (40), weights (41), control points (10) and fit points (11) are told apart by their code
  // alone. Group 72 claims 9 knots where six follow, so a reader that trusted the count would go
  // wrong here.
  const std::string spline = g(0, "SPLINE") + kEntity + g(100, "AcDbSpline") + pt(0, 0, 1, 210) + g(70, "8") +
                             g(71, "2") + g(72, "9") + g(73, "3") + g(74, "2") + g(42, "1e-10") + g(43, "1e-11") +
                             g(44, "1e-12") + pt(1, 0, 0, 12) + pt(0, 1, 0, 13) + g(40, "0") + g(40, "0") +
                             g(40, "0") + g(40, "1") + g(40, "1") + g(40, "1") + g(41, "1") + g(41, "0.7") +
                             g(41, "1") + pt(1, 0, 0) + pt(1, 1, 0) + pt(0, 1, 0) + pt(1, 0, 0, 11) + pt(0, 1, 0, 11);
  const std::string leader = g(0, "LEADER") + kEntity + g(100, "AcDbLeader") + g(3, "Standard") + g(71, "1") +
                             g(72, "0") + g(73, "3") + g(76, "2") + pt(0, 0, 0) + pt(2, 1, 0) + g(77, "5") +
                             pt(0, 0, 1, 210) + pt(1, 0, 0, 211) + g(340, "3A");
  // Groups 72 and 73 give two vertices of two elements. After its points 11, 12 and 13 a vertex
  // has, for each element in turn, a 74 with the number of 41s that follow and a 75 with the
  // number of 42s. The same codes thus repeat, and only the order and these counts say which
  // element a value belongs to.
  const std::string mline = g(0, "MLINE") + kEntity + g(100, "AcDbMline") + g(2, "Standard") + g(340, "22") +
                            g(40, "1.5") + g(70, "1") + g(71, "3") + g(72, "2") + g(73, "2") + pt(0, 0, 0) +
                            pt(0, 0, 1, 210) + pt(0, 0, 0, 11) + pt(1, 0, 0, 12) + pt(0, 1, 0, 13) + g(74, "2") +
                            g(41, "0") + g(41, "0") + g(75, "0") + g(74, "2") + g(41, "-1") + g(41, "0") +
                            g(75, "1") + g(42, "0.5") + pt(5, 0, 0, 11) + pt(0, 1, 0, 12) + pt(-1, 1, 0, 13) +
                            g(74, "1") + g(41, "0") + g(75, "0") + g(74, "1") + g(41, "-1.5") + g(75, "0");
  const std::string ellipse = g(0, "ELLIPSE") + kEntity + g(100, "AcDbEllipse") + pt(1, 2, 3) + pt(4, 0, 0, 11) +
                              g(40, "0.25") + g(41, "0.5") + g(42, "3.5");
  const std::string ray = g(0, "RAY") + kEntity + pt(1, 1, 0) + pt(0, 1, 0, 11);
  const std::string xline = g(0, "XLINE") + kEntity + pt(2, 2, 0) + pt(1, 0, 0, 11);
  const std::string tolerance = g(0, "TOLERANCE") + kEntity + g(3, "Standard") + pt(1, 1, 0) +
                                g(1, "{\\Fgdt;j}%%v0.1") + pt(1, 0, 0, 11);
  const std::string image = g(0, "IMAGE") + kEntity + g(100, "AcDbRasterImage") + g(90, "0") + pt(1, 2, 0) +
                            pt(0.01, 0, 0, 11) + pt(0, 0.01, 0, 12) + g(13, "640") + g(23, "480") + g(340, "3C") +
                            g(70, "7") + g(280, "0") + g(281, "60") + g(282, "40") + g(283, "10");
  // The handle 2B matters: the viewport below names its frozen layer by it, not by name.
  const std::string layers =
      table("LAYER", g(0, "LAYER") + g(5, "10") + g(2, "0") + g(70, "0") + g(62, "7") + g(0, "LAYER") + g(5, "2B") +
                         g(2, "HIDDEN PARTS") + g(70, "0") + g(62, "3"));
  // Two frozen layers are named by handle, in groups 331: 2B is HIDDEN PARTS, and 99 is no layer
  // of the table.
  const std::string viewport = g(0, "VIEWPORT") + kEntity + g(67, "1") + g(100, "AcDbViewport") + pt(5, 4, 0) +
                               g(40, "10") + g(41, "8") + g(68, "2") + g(69, "2") + g(12, "3") + g(22, "3") +
                               pt(0, 0, 1, 16) + g(45, "6") + g(331, "2B") + g(331, "99") + g(90, "32864");
  // An attribute whose embedded MTEXT repeats its groups: the attribute's own are kept.
  const std::string attribs = g(0, "INSERT") + kEntity + g(66, "1") + g(2, "B") + pt(0, 0, 0) + g(0, "ATTRIB") +
                              kEntity + g(100, "AcDbText") + pt(1, 1, 0) + g(40, "2") + g(1, "value") +
                              g(100, "AcDbAttribute") + g(2, "TAG") + g(70, "0") + g(101, "Embedded Object") +
                              pt(9, 9, 9) + g(40, "7") + g(1, "other") + g(0, "SEQEND") + kEntity;
  // A text beyond 250 bytes comes as groups 3 with the last piece in group 1. The direction (11)
  // and the rotation (50) are both given, and both are expected in the record as read.
  const std::string mtext = g(0, "MTEXT") + kEntity + g(100, "AcDbMText") + pt(1, 2, 0) + g(40, "0.5") +
                            g(41, "10") + g(71, "5") + g(72, "1") + g(7, "Standard") + g(3, std::string(250, 'a')) +
                            g(3, std::string(250, 'b')) + g(1, "end\\Pline") + pt(1, 1, 0, 11) + g(50, "0.785");
  Store s;
  // All the kinds stand in one file, so an entity that ended too early or took in groups of its
  // neighbour would show in the records checked below. Block B is there for the INSERT to name.
  const dxf::Result r =
      load_text(drawing("AC1018", "ANSI_1252",
                        spline + leader + mline + ellipse + ray + xline + tolerance + image + viewport + attribs + mtext,
                        layers, block("B", line())),
                *s.area);
  ASSERT_TRUE(r) << r.message << " at line " << r.line;
  // Neither the wrong knot count, nor the handle 99, nor the embedded object is worth a warning.
  EXPECT_EQ(r.warning, "");

  const auto& sp = geometry<spline_ent>(s.area, TG_SPLINE);
  EXPECT_EQ(sp.flags, 8);
  EXPECT_EQ(sp.degree, 2);
  EXPECT_EQ(sp.normal.z, 1);
  EXPECT_EQ(sp.knot_tolerance, 1e-10);
  EXPECT_EQ(sp.fit_tolerance, 1e-12);
  EXPECT_EQ(sp.start_tangent.x, 1);
  EXPECT_EQ(sp.end_tangent.y, 1);
  EXPECT_EQ(numbers(sp.knots), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(numbers(sp.weights), (std::vector<double>{1, 0.7, 1}));
  EXPECT_EQ(points(sp.control), (std::vector<std::vector<double>>{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  EXPECT_EQ(points(sp.fit), (std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}}));
  // The counts are those of the lists, not what the file claimed (9 knots).
  EXPECT_EQ(sp.knot_count, 6);
  EXPECT_EQ(sp.control_count, 3);
  EXPECT_EQ(sp.fit_count, 2);

  const auto& ld = geometry<leader_ent>(s.area, TG_LEADER);
  EXPECT_STREQ(ld.style, "Standard");
  EXPECT_EQ(ld.arrow, 1);
  EXPECT_EQ(ld.creation, 3);
  EXPECT_EQ(ld.color, 5);
  EXPECT_EQ(ld.horizontal.x, 1);
  EXPECT_EQ(points(ld.vertices), (std::vector<std::vector<double>>{{0, 0, 0}, {2, 1, 0}}));
  EXPECT_EQ(ld.vertex_count, 2);
  ASSERT_NE(ld.mtext, nullptr);

  const auto& ml = geometry<mline_ent>(s.area, TG_MLINE);
  EXPECT_STREQ(ml.style, "Standard");
  EXPECT_EQ(ml.scale, 1.5);
  EXPECT_EQ(ml.flags, 3);
  EXPECT_EQ(ml.element_count, 2);
  EXPECT_EQ(ml.vertex_count, 2);
  std::vector<std::vector<double>> mv;
  for_each_item(&ml.vertices, [&](void* d, int32_t dt) {
    EXPECT_EQ(dt, TG_DT_MLVERT);
    const auto* v = static_cast<const mlvert*>(d);
    mv.push_back({v->point.x, v->direction.y, v->miter.x, double(v->element_count), double(v->element[1].param_count),
                  v->element[1].param[0], double(v->element[1].fill_count), v->element[1].fill[0]});
  });
  // Rows are the point's x, the direction's y, the miter's x, the number of elements, then the
  // second element's parameter count, first parameter, fill count and first fill. For the first
  // vertex that element was 74 = 2 with -1 and 0, then 75 = 1 with 0.5; for the second it was 74 =
  // 1 with -1.5 and no fill, so the 0.5 must not linger.
  EXPECT_EQ(mv, (std::vector<std::vector<double>>{{0, 0, 0, 2, 2, -1, 1, 0.5}, {5, 1, -1, 2, 1, -1.5, 0, 0}}));

  const auto& el = geometry<ellipse_ent>(s.area, TG_ELLIPSE);
  EXPECT_EQ(el.center.z, 3);
  EXPECT_EQ(el.major_end.x, 4);
  EXPECT_EQ(el.ratio, 0.25);
  EXPECT_EQ(el.start_param, 0.5);
  EXPECT_EQ(el.end_param, 3.5);
  EXPECT_EQ(geometry<ray_ent>(s.area, TG_RAY).direction.y, 1);
  EXPECT_EQ(geometry<xline_ent>(s.area, TG_XLINE).base.x, 2);
  const auto& tol = geometry<tolerance_ent>(s.area, TG_TOLERANCE);
  EXPECT_STREQ(tol.text, "{\\Fgdt;j}%%v0.1");
  EXPECT_STREQ(tol.style, "Standard");
  const auto& im = geometry<image_ent>(s.area, TG_IMAGE);
  EXPECT_EQ(im.kind, 0);
  EXPECT_EQ(im.size.x, 640);
  EXPECT_EQ(im.size.y, 480);
  EXPECT_EQ(im.display, 7);
  EXPECT_EQ(im.brightness, 60);
  EXPECT_EQ(im.fade, 10);

  entity* vpe = only(s.area, TG_VIEWPORT);
  ASSERT_NE(vpe, nullptr);
  // From group 67, which stands among the common groups of the entity and not among the viewport's
  // own.
  EXPECT_EQ(vpe->paper_space, 1);
  const auto& vp = *static_cast<const viewport_ent*>(vpe->geometry);
  EXPECT_EQ(vp.width, 10);
  EXPECT_EQ(vp.view_height, 6);
  EXPECT_EQ(vp.view_center.x, 3);
  EXPECT_EQ(vp.flags, 32864);
  // A frozen layer by its handle: the layer's name; a handle of no layer is none.
  ASSERT_NE(vp.frozen_layers, nullptr);
  EXPECT_EQ(texts(*vp.frozen_layers), (std::vector<std::string>{"HIDDEN PARTS"}));

  const auto& ins = geometry<insert_ent>(s.area, TG_INSERT);
  // Must hold before the next line, which follows the first item without a check. The ATTRIB hangs
  // on its INSERT as a whole entity and does not stand in the drawing's own list.
  ASSERT_EQ(ll_get_list_count(ins.attribs), 1);
  const auto* at = static_cast<const attrib_ent*>(static_cast<entity*>(ins.attribs->first->data)->geometry);
  EXPECT_STREQ(at->value, "value");
  EXPECT_EQ(at->height, 2);
  EXPECT_EQ(at->start.x, 1);

  const auto& mt = geometry<mtext_ent>(s.area, TG_MTEXT);
  EXPECT_EQ(mt.attach, 5);
  EXPECT_EQ(mt.ref_width, 10);
  EXPECT_EQ(mt.x_dir.x, 1);
  EXPECT_EQ(mt.rotation, 0.785);
  EXPECT_STREQ(mt.style, "Standard");
  // Pieces of 250 bytes as DXF has them, the last the rest.
  EXPECT_EQ(texts(mt.pieces), (std::vector<std::string>{std::string(250, 'a'), std::string(250, 'b'), "end\\Pline"}));
}

// Texts in each encoding a file may use, into the store's Latin-1.
TEST(LaterReleases, TextsAreReadByTheFilesCodePageIntoLatin1) {
  // Some literals are broken in two after a byte, as in "\xDF" "e": a hexadecimal escape takes in
  // every hex digit that follows, so the "e" or the "10" would otherwise become part of it. A
  // character that Latin-1 lacks becomes a single "?" however many bytes it had, as the three of
  // the euro sign in UTF-8 show.
  struct Case {
    const char* what;
    std::string acadver, codepage, raw;
    std::string latin1;
  } cases[] = {
      {"release 2007: UTF-8", "AC1021", "ANSI_1252", "Gr\xC3\xB6\xC3\x9F" "e \xC3\x98" "10 \xC2\xB1" "0,1",
       "Gr\xF6\xDF" "e \xD8" "10 \xB1" "0,1"},
      {"release 2018: UTF-8 whatever the code page says", "AC1032", "ANSI_1250", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
      {"UTF-8 beyond Latin-1", "AC1024", "", "\xE2\x82\xAC 5 \xE4\xB8\xAD", "? 5 ?"},
      {"UTF-8 broken off", "AC1021", "", "a\xC3", "a?"},
      {"release 2000: ANSI_1252", "AC1015", "ANSI_1252", "Gr\xF6\xDF" "e \x80", "Gr\xF6\xDF" "e ?"},
      {"a code page of its own: DOS850", "AC1015", "DOS850", "\x81\x94", "\xFC\xF6"},
      {"Cyrillic: ANSI_1251", "AC1015", "ANSI_1251", "\xC0 1", "? 1"},
      {"Central Europe: ANSI_1250", "AC1015", "ANSI_1250", "\xE9\xE8", "\xE9?"},
      {"escapes", "AC1015", "ANSI_1252", "\\U+00D8 10 \\U+00b1 \\U+4E2D \\M+1A1B2", "\xD8 10 \xB1 ? ?"},
      {"an escaped backslash is no escape", "AC1021", "", "\\\\U+00D8", "\\\\U+00D8"},
      {"release 12 without a code page", "AC1009", "", "\xE4", "\xE4"},
  };
  // The same raw bytes go in as a TEXT, as an MTEXT and as a layer's name, since all three must
  // come out alike: a layer is found by the converted name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A store for each case, as geometry() expects one entity of a type.
    Store s;
    const std::string text = g(0, "TEXT") + g(8, "0") + pt(0, 0, 0) + g(40, "1") + g(1, c.raw);
    const std::string mtext = g(0, "MTEXT") + g(8, "0") + pt(0, 0, 0) + g(40, "1") + g(1, c.raw);
    const std::string layer = table("LAYER", g(0, "LAYER") + g(2, c.raw) + g(70, "0") + g(62, "1"));
    const dxf::Result r = load_text(drawing(c.acadver, c.codepage, text + mtext, layer), *s.area);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(std::string(geometry<text_ent>(s.area, TG_TEXT).text), c.latin1);
    EXPECT_EQ(texts(geometry<mtext_ent>(s.area, TG_MTEXT).pieces), std::vector<std::string>{c.latin1});
    EXPECT_NE(tg_find_table_entry(s.area, TG_LAYER, c.latin1.c_str()), nullptr);
  }
  // An unknown code page does not stop the reading; the file is taken as ANSI_1252 and the warning
  // names the page.
  Store s;
  const dxf::Result r = load_text(drawing("AC1015", "ANSI_99", g(0, "TEXT") + g(1, "x")), *s.area);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.warning, "The code page ANSI_99 is not known; its texts were read as ANSI_1252.");
}

// Two names that agree in their first 31 characters stay two names, and every
// reference follows its own; the forms avoid every name already taken.
TEST(LaterReleases, LongNamesStayDistinctWhereverTheyAreNamed) {
  // 41 and 42 characters, the first 36 the same, so that cutting them at 31 would make one name of
  // two.
  const std::string a = std::string(36, 'A') + "-LEFT", b = std::string(36, 'A') + "-RIGHT";
  // 29 + 2 is exactly 31 characters, so this name fits and has to stay as it is.
  const std::string taken = std::string(29, 'A') + "~1";  // the form the first would take
  const std::string lt = "A LINE TYPE WHOSE NAME IS FAR TOO LONG";
  // The taken name comes after the two long ones in the LAYER table. A reader that gave out forms
  // as the names arrive would hand "~1" to the first and then meet it again as a real name, so the
  // short names have to be known before any form is chosen.
  const std::string tables =
      table("LTYPE", g(0, "LTYPE") + g(2, lt) + g(70, "0") + g(72, "65") + g(73, "0") + g(40, "0")) +
      table("LAYER", g(0, "LAYER") + g(2, a) + g(70, "0") + g(62, "1") + g(6, lt) + g(0, "LAYER") + g(2, b) +
                         g(70, "0") + g(62, "2") + g(0, "LAYER") + g(2, taken) + g(70, "0") + g(62, "3"));
  // The inserts come before the blocks they name, as in no well-made file.
  const std::string blocks = block(a, line(a)) + block(b, line(b) + line(b));
  // The inserts are on layer "0"; the last line names both a long layer and the long line type, to
  // show that references in an entity follow too.
  const std::string entities = insert(a) + insert(b) + line(taken) + g(0, "LINE") + g(8, a) + g(6, lt);
  Store s;
  const dxf::Result r = load_text(drawing("AC1015", "", entities, tables, blocks), *s.area);
  ASSERT_TRUE(r) << r.message;
  // Each kind of name has forms of its own: the layers' first form is taken.
  const std::string block_a = std::string(29, 'A') + "~1", block_b = std::string(29, 'A') + "~2";
  const std::string layer_a = std::string(29, 'A') + "~2", layer_b = std::string(29, 'A') + "~3";
  // The first 29 characters end at "FAR", and with "~1" the form is again 31 long.
  const std::string ltype = lt.substr(0, 29) + "~1";
  ASSERT_NE(tg_find_block(s.area, block_a.c_str()), nullptr);
  ASSERT_NE(tg_find_block(s.area, block_b.c_str()), nullptr);
  // Block a was given one line and block b two, so the counts tell which contents went under which
  // name.
  EXPECT_EQ(ll_get_list_count(tg_find_block(s.area, block_a.c_str())->entities), 1);
  EXPECT_EQ(ll_get_list_count(tg_find_block(s.area, block_b.c_str())->entities), 2);
  // Entities inside a block refer to layers as well, and take the layer's form, "~3", not the
  // block's "~2".
  std::string member_layer(static_cast<entity*>(tg_find_block(s.area, block_b.c_str())->entities->first->data)->layer);
  EXPECT_EQ(member_layer, layer_b);
  std::vector<std::string> inserted, layers;
  for_each_item(s.area->entities, [&](void* d, int32_t) {
    auto* e = static_cast<entity*>(d);
    layers.emplace_back(e->layer);
    if (e->entity_type == TG_INSERT) inserted.emplace_back(static_cast<insert_ent*>(e->geometry)->block);
  });
  EXPECT_EQ(inserted, (std::vector<std::string>{block_a, block_b}));
  EXPECT_EQ(layers, (std::vector<std::string>{"0", "0", taken, layer_a}));
  const auto* la = static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, layer_a.c_str()));
  ASSERT_NE(la, nullptr);
  // The colors 1, 2 and 3 tell the three layers apart, as their names no longer do.
  EXPECT_EQ(la->color, 1);
  EXPECT_EQ(std::string(la->ltype), ltype);
  EXPECT_EQ(tg_get_layer_color(static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, layer_b.c_str()))), 2);
  EXPECT_EQ(tg_get_layer_color(static_cast<layer_tbl*>(tg_find_table_entry(s.area, TG_LAYER, taken.c_str()))), 3);
  EXPECT_NE(tg_find_table_entry(s.area, TG_LTYPE, ltype.c_str()), nullptr);
  EXPECT_EQ(std::string(static_cast<entity*>(s.area->entities->last->data)->ltype), ltype);
  // Five: two layers, two blocks and one line type. The name of exactly 31 characters is not among
  // them.
  EXPECT_NE(r.warning.find("5 names longer than 31 characters took shorter forms"), std::string::npos) << r.warning;
  EXPECT_NE(r.warning.find("\"" + b + "\" is \"" + layer_b + "\""), std::string::npos) << r.warning;

  // Written out, the two blocks are two BLOCKs of their own, and each insert names its own.
  std::vector<std::string> written;
  // Group 2 holds the names of table entries and blocks and the block an INSERT names, while an
  // entity's layer is in group 8 and is passed by. The line type begins with "A LINE" and so does
  // not match.
  for (const auto& [code, value] : pairs_of(dxf_text(*s.area)))
    if (code == 2 && value.find("AAAA") == 0) written.push_back(value);
  // In file order: the three layers, the two BLOCKs, the two INSERTs.
  EXPECT_EQ(written, (std::vector<std::string>{layer_a, layer_b, taken, block_a, block_b, block_a, block_b}));
}

// A header with one ENDSEC too many after $HANDSEED, as some writers make
// them, and one between sections: read, and said.
TEST(LaterReleases, AStrayEndsecIsPassedOverAndSaid) {
  const std::string header = g(0, "SECTION") + g(2, "HEADER") + g(9, "$ACADVER") + g(1, "AC1015") +
                             g(9, "$HANDSEED") + g(5, "20000") + g(0, "ENDSEC") + g(9, "$CLAYER") + g(8, "WALLS") +
                             g(0, "ENDSEC");
  Store s;
  const dxf::Result r = load_text(header + g(0, "ENDSEC") + section("ENTITIES", line("WALLS")) + g(0, "EOF"), *s.area);
  ASSERT_TRUE(r) << r.message << " at line " << r.line;
  EXPECT_STREQ(s.area->hdr->clayer, "WALLS");
  EXPECT_EQ(ll_get_list_count(s.area->entities), 1);
  EXPECT_EQ(r.warning,
            "A stray ENDSEC inside the HEADER (line 13) was passed over. A stray ENDSEC between sections (line 21) was "
            "passed over.");
  // What is truly broken is still refused.
  Store t;
  // Here the header is closed and an entity follows outside any section, which no skipped ENDSEC
  // can explain.
  EXPECT_EQ(load_text(header + g(0, "LINE") + g(0, "EOF"), *t.area).status, TG_DXF_SYNTAX);
  // The variable after the ENDSEC makes that one a stray, so the header is still open when the
  // file ends.
  EXPECT_EQ(load_text(g(0, "SECTION") + g(2, "HEADER") + g(0, "ENDSEC") + g(9, "$CLAYER"), *t.area).status,
            TG_DXF_TRUNCATED);
}

// What release 12 makes of each later kind: its closest form, or nothing,
// and the writer says which.
TEST(LaterReleases, TheWriterWritesTheClosestReleaseTwelveFormAndSaysSo) {
  // Counts the group 0 values from the name ENTITIES on, leaving out the marks that end a section
  // or the file. The flag is not reset at ENDSEC, so the counts hold as long as ENTITIES is the
  // last section written.
  auto kinds_written = [](const std::string& text) {
    std::map<std::string, int> kinds;
    bool in = false;
    for (const auto& [code, value] : pairs_of(text)) {
      if (code == 2 && value == "ENTITIES") in = true;
      if (in && code == 0 && value != "ENDSEC" && value != "EOF") ++kinds[value];
    }
    return kinds;
  };
  // Two vertices, at x = 0 and x = 5, and two elements at 0 and -1 along the miter (0, 1, 0). Each
  // element becomes a polyline through both vertices: 2 POLYLINE, 4 VERTEX, 2 SEQEND.
  const std::string mline = g(0, "MLINE") + g(8, "0") + g(72, "2") + g(73, "2") + pt(0, 0, 0, 11) +
                            pt(0, 1, 0, 13) + g(74, "1") + g(41, "0") + g(74, "1") + g(41, "-1") + pt(5, 0, 0, 11) +
                            pt(0, 1, 0, 13) + g(74, "1") + g(41, "0") + g(74, "1") + g(41, "-1");
  // An empty map in written means that the entity is left out and that the warning has to say so.
  // The MTEXT must stay the fifth case, as the end of the test takes it by its index.
  struct Case {
    const char* what;
    std::string entity;
    std::map<std::string, int> written;
    std::string says;
  } cases[] = {
      {"an ellipse", g(0, "ELLIPSE") + g(8, "0") + pt(0, 0, 0) + pt(2, 0, 0, 11) + g(40, "0.5") + g(41, "0") + g(42, "6.283185307179586"),
       {{"POLYLINE", 1}, {"VERTEX", 64}, {"SEQEND", 1}}, "1 ELLIPSE (written as POLYLINE)"},
      {"a spline", g(0, "SPLINE") + g(8, "0") + g(71, "1") + g(40, "0") + g(40, "0") + g(40, "1") + g(40, "1") +
                       pt(0, 0, 0) + pt(1, 1, 0),
       {{"POLYLINE", 1}, {"VERTEX", 3}, {"SEQEND", 1}}, "1 SPLINE (written as POLYLINE)"},
      {"a leader", g(0, "LEADER") + g(8, "0") + pt(0, 0, 0) + pt(1, 1, 0) + pt(2, 1, 0),
       {{"POLYLINE", 1}, {"VERTEX", 3}, {"SEQEND", 1}}, "1 LEADER (written as POLYLINE)"},
      {"a multiline of two elements", mline, {{"POLYLINE", 2}, {"VERTEX", 4}, {"SEQEND", 2}},
       "1 MLINE (written as POLYLINE)"},
      {"an MTEXT of two lines", g(0, "MTEXT") + g(8, "0") + pt(0, 0, 0) + g(40, "1") + g(1, "{\\fArial;one}\\Ptwo"),
       {{"TEXT", 2}}, "1 MTEXT (written as TEXT)"},
      {"a ray", g(0, "RAY") + g(8, "0") + pt(0, 0, 0) + pt(1, 0, 0, 11), {},
       "1 entity was left out, having no form in release 12: 1 RAY."},
      {"an image", g(0, "IMAGE") + g(8, "0") + pt(0, 0, 0), {},
       "1 entity was left out, having no form in release 12: 1 IMAGE."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store s;
    ASSERT_TRUE(load_text(drawing("AC1015", "", c.entity), *s.area));
    dxf::Result w;
    const std::string text = dxf_text(*s.area, w);
    ASSERT_TRUE(w) << w.message;
    EXPECT_EQ(kinds_written(text), c.written);
    EXPECT_NE(w.warning.find(c.says), std::string::npos) << w.warning;
    // What the writer makes must be readable again, also when it has no entities left.
    Store back;
    EXPECT_TRUE(load_text(text, *back.area));
  }
  // The MTEXT's lines, one TEXT each, the second a line below the first.
  Store s;
  ASSERT_TRUE(load_text(drawing("AC1015", "", cases[4].entity), *s.area));
  Store back;
  ASSERT_TRUE(load_text(dxf_text(*s.area), *back.area));
  std::vector<std::string> lines;
  std::vector<double> ys;
  // The cast to text_ent relies on the case above, which found two TEXTs and nothing else in the
  // output.
  for_each_item(back.area->entities, [&](void* d, int32_t) {
    const auto* t = static_cast<text_ent*>(static_cast<entity*>(d)->geometry);
    lines.emplace_back(t->text);
    ys.push_back(t->insert.y);
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(ys.size(), 2u);
  // The text height is 1 and the lines are 5/3 of it apart, the first above the second.
  EXPECT_DOUBLE_EQ(ys[0] - ys[1], 5.0 / 3.0);
}

// The blocks of layouts (model space, paper spaces) have no place in
// release 12; the other blocks are written as they are.
TEST(LaterReleases, LayoutBlocksAreNotWritten) {
  // Only one of the three layout blocks has entities, so that the warning can show the difference.
  const std::string blocks = block("*Model_Space", "") + block("*Paper_Space", "") +
                             block("*Paper_Space0", line() + line()) + block("DOOR", line());
  Store s;
  ASSERT_TRUE(load_text(drawing("AC1015", "", insert("DOOR"), "", blocks), *s.area));
  EXPECT_EQ(ll_get_list_count(s.area->blocks), 4);  // the store keeps them all
  dxf::Result w;
  const std::string text = dxf_text(*s.area, w);
  ASSERT_TRUE(w);
  std::vector<std::string> written;
  const auto all = pairs_of(text);
  // Looks for a name only between a BLOCK and the next group 0, since group 2 also names sections,
  // table entries and the blocks of INSERTs.
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i] == std::pair<int, std::string>{0, "BLOCK"})
      for (size_t k = i + 1; k < all.size() && all[k].first != 0; ++k)
        if (all[k].first == 2) written.push_back(all[k].second);
  EXPECT_EQ(written, std::vector<std::string>{"DOOR"});
  // The whole warning is compared: the two empty layouts are dropped without a word, and the one
  // whose two lines are lost is named.
  EXPECT_EQ(w.warning, "The layout *Paper_Space0 (2 entities) was left out: release 12 has one model and one paper space.");
}
