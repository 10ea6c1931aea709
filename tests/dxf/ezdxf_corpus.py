"""Drawings of later releases made by ezdxf, and what ezdxf reads in them,
for the tests (and the corpus report) to compare our reader against.

  ezdxf_corpus.py make FOLDER [RELEASE ...]   one drawing of every entity kind
                                              ezdxf writes, per release
  ezdxf_corpus.py varied FOLDER COUNT SEED    COUNT drawings of random content
  ezdxf_corpus.py facts FILE ...              what ezdxf reads in each file
  ezdxf_corpus.py audit FILE ...              ezdxf's audit of each file

Facts, one line each, fields separated by tabs:
  FILE <path>
  E <container> <kind> <layer> <value> ...    per entity, in file order;
                                              container M (model space), P
                                              (the active paper space) or
                                              B:<block>; texts as s:<hex of
                                              their Latin-1, "?" for the rest>
  BLOCK <name> <entities>
Audits: KNOWN <code> <message> for what the audit finds in a release-12
drawing of ezdxf's own; then per file AUDIT <path> <errors> <fixes>, a
PROBLEM <code> <message> for each, and TEXT <hex> per TEXT entity.
"""
import os
import random
import re
import sys

import ezdxf
from ezdxf.math import Vec3

LATIN1_SAMPLE = "Größe Ø10 ±0,1"
BEYOND = "5 € 中"  # characters beyond Latin-1 read as "?"


def text(s):
    """A text as the store holds it: \\U+XXXX escapes decoded, Latin-1, "?"
    for what Latin-1 lacks."""
    s = re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), s)
    return "s:" + s.encode("latin-1", errors="replace").hex()


def num(v):
    return repr(float(v))


def xyz(p):
    p = Vec3(p)
    return [num(p.x), num(p.y), num(p.z)]


def facts_of(e):
    t = e.dxftype()
    d = e.dxf
    if t == "LINE":
        return xyz(d.start) + xyz(d.end)
    if t == "POINT":
        return xyz(d.location)
    if t in ("CIRCLE", "ARC"):
        out = xyz(d.center) + [num(d.radius)]
        if t == "ARC":
            out += [num(d.start_angle), num(d.end_angle)]
        return out
    if t in ("SOLID", "TRACE", "3DFACE"):
        out = []
        for name in ("vtx0", "vtx1", "vtx2", "vtx3"):
            out += xyz(d.get(name, d.get("vtx2")))
        return out
    if t == "TEXT":
        return xyz(d.insert) + [num(d.height), num(d.rotation), text(d.text)]
    if t == "ATTDEF":
        return xyz(d.insert) + [num(d.height), text(d.tag), text(d.text)]
    if t == "SHAPE":
        return xyz(d.insert) + [num(d.size), text(d.name)]
    if t == "INSERT":
        return xyz(d.insert) + [num(d.xscale), num(d.yscale), num(d.zscale), num(d.rotation),
                                str(len(e.attribs)), text(d.name)]
    if t == "POLYLINE":
        return [str(d.flags), str(len(e.vertices))]
    if t == "LWPOLYLINE":
        out = ["1" if e.closed else "0", num(d.elevation), num(d.const_width), str(len(e))]
        for x, y, s, w, b in e.get_points("xyseb"):
            out += [num(x), num(y), num(s), num(w), num(b)]
        return out
    if t == "ELLIPSE":
        return xyz(d.center) + xyz(d.major_axis) + [num(d.ratio), num(d.start_param), num(d.end_param)]
    if t == "SPLINE":
        out = [str(d.degree), str(d.flags)]
        out += [str(len(e.knots))] + [num(k) for k in e.knots]
        out += [str(len(e.weights))] + [num(w) for w in e.weights]
        out += [str(len(e.control_points))] + [v for p in e.control_points for v in xyz(p)]
        out += [str(len(e.fit_points))] + [v for p in e.fit_points for v in xyz(p)]
        return out
    if t == "MTEXT":
        return xyz(d.insert) + [num(d.char_height), num(d.get("width", 0)), str(d.attachment_point), text(e.text)]
    if t == "LEADER":
        return [str(len(e.vertices))] + [v for p in e.vertices for v in xyz(p)]
    if t == "MLINE":
        return [num(d.scale_factor), str(len(e.vertices))] + [v for m in e.vertices for v in xyz(m.location)]
    if t in ("RAY", "XLINE"):
        return xyz(d.start) + xyz(d.unit_vector)
    if t == "TOLERANCE":
        return xyz(d.insert) + [text(d.content)]
    if t == "VIEWPORT":
        return xyz(d.center) + [num(d.width), num(d.height), str(d.status), str(d.id)]
    if t == "IMAGE":
        size = Vec3(d.image_size)
        return xyz(d.insert) + xyz(d.u_pixel) + xyz(d.v_pixel) + [num(size.x), num(size.y)]
    if t == "DIMENSION":
        return xyz(d.defpoint) + [str(d.dimtype), text(d.geometry)]
    return []


def facts(path):
    doc = ezdxf.readfile(path)
    print("FILE", path, sep="\t")
    active = doc.layouts.active_layout()

    def show(container, entities):
        for e in entities:
            print("E", container, e.dxftype(), text(e.dxf.layer), *facts_of(e), sep="\t")
            # The columns of an MTEXT that follow it in the file as MTEXTs of their own.
            if e.dxftype() == "MTEXT" and e.has_columns:
                for c in e.columns.linked_columns:
                    print("E", container, "MTEXT", text(c.dxf.layer), *facts_of(c), sep="\t")

    show("M", doc.modelspace())
    show("P", active)
    for b in doc.blocks:
        name = b.name.upper()
        if name in ("*MODEL_SPACE", "*PAPER_SPACE"):
            continue
        entities = list(b)
        print("BLOCK", text(b.name), len(entities), sep="\t")
        show("B:" + text(b.name)[2:], entities)


def audit_own_r12(folder):
    """What the audit finds in a release-12 drawing ezdxf writes itself (a
    polyline in a block, an insert with an attribute): no fault of the file."""
    doc = ezdxf.new("R12")
    block = doc.blocks.new("_X")
    block.add_polyline2d([(0, 0), (1, 0), (1, 1)])
    block.add_attdef("TAG", (0, 0))
    doc.modelspace().add_blockref("_X", (0, 0)).add_attrib("TAG", "value", (0, 0))
    path = os.path.join(folder, "ezdxf-own-r12.dxf")
    doc.saveas(path)
    a = ezdxf.readfile(path).audit()
    for entry in list(a.errors) + list(a.fixes):
        print("KNOWN", entry.code, entry.message, sep="\t")


def audit(path):
    doc = ezdxf.readfile(path)
    a = doc.audit()
    print("AUDIT", path, len(a.errors), len(a.fixes), sep="\t")
    for entry in list(a.errors) + list(a.fixes):
        print("PROBLEM", entry.code, entry.message, sep="\t")
    for layout in [doc.modelspace()] + [doc.layouts.get(n) for n in doc.layouts.names() if n != "Model"]:
        for e in layout:
            if e.dxftype() == "TEXT":
                print("TEXT", text(e.dxf.text), sep="\t")


# ---- Drawings ----------------------------------------------------------------------------

LONG_A = "A" * 36 + "-LEFT"
LONG_B = "A" * 36 + "-RIGHT"


def try_add(what, make):
    """Adds what ezdxf can make in this release; the rest is passed over."""
    try:
        make()
    except Exception as exc:  # a kind ezdxf does not write in this release
        print("# no", what, type(exc).__name__, exc, file=sys.stderr)


def every_kind(release):
    doc = ezdxf.new(release, setup=True)
    msp = doc.modelspace()
    utf8 = release >= "R2007"
    label = LATIN1_SAMPLE if utf8 else LATIN1_SAMPLE + " " + BEYOND
    doc.layers.add(LONG_A, color=1)
    doc.layers.add(LONG_B, color=2)
    doc.layers.add("Größe", color=3)
    # Blocks nested three deep, two of names alike in their first 31 characters.
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 0), (1, 0))
    inner.add_circle((0, 0), 0.25)
    middle = doc.blocks.new("MIDDLE")
    middle.add_blockref("INNER", (1, 1))
    middle.add_arc((0, 0), 1, 0, 90)
    for name, layer in ((LONG_A, LONG_A), (LONG_B, LONG_B)):
        b = doc.blocks.new(name)
        b.add_blockref("MIDDLE", (0, 0))
        b.add_line((0, 0), (2, 2), dxfattribs={"layer": layer})
    tagged = doc.blocks.new("TAGGED")
    tagged.add_attdef("NAME", (0, 0), dxfattribs={"height": 0.5})
    tagged.add_line((0, 0), (1, 1))

    msp.add_point((1, 2, 3))
    msp.add_line((0, 0, 0), (10, 5, 1), dxfattribs={"layer": LONG_A})
    msp.add_line((0, 0, 0), (5, 10, 1), dxfattribs={"layer": LONG_B})
    msp.add_circle((5, 5), 2.5)
    msp.add_arc((5, 5), 3, 30, 300)
    msp.add_solid([(0, 0), (1, 0), (0, 1), (1, 1)])
    msp.add_trace([(2, 0), (3, 0), (2, 1), (3, 1)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)])
    msp.add_text(label, dxfattribs={"height": 0.5, "insert": (1, 1), "layer": "Größe"})
    msp.add_mtext(label + "\\P{\\fArial;second} line", dxfattribs={"char_height": 0.4, "insert": (2, 8)})
    msp.add_mtext("x" * 600, dxfattribs={"char_height": 0.2, "insert": (2, 9)})
    msp.add_blockref(LONG_A, (20, 0))
    msp.add_blockref(LONG_B, (30, 0))
    msp.add_blockref("INNER", (40, 0), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 0})  # a flat block
    ref = msp.add_blockref("TAGGED", (50, 0), dxfattribs={"rotation": 30})
    ref.add_attrib("NAME", "bracket", (50, 0))
    msp.add_polyline2d([(0, 0), (3, 0), (3, 3)], close=True)
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])
    mesh = msp.add_polymesh(size=(3, 3))
    for m in range(3):
        for n in range(3):
            mesh.set_mesh_vertex((m, n), (m, n, (m * n) / 4))
    face = msp.add_polyface()
    face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    face.append_face([(0, 0, 0), (1, 0, 0), (0.5, 0.5, 1)])
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0.1, 0.2, 0), (4, 3, 0, 0, -1)], format="xyseb", close=True,
                       dxfattribs={"elevation": 1.5, "thickness": 0.5})
    msp.add_lwpolyline([(10, 10), (12, 10)], dxfattribs={"const_width": 0.3})
    msp.add_ellipse((0, 0, 0), major_axis=(4, 1, 0), ratio=0.5)
    msp.add_ellipse((9, 9, 0), major_axis=(0, 2, 0), ratio=0.25, start_param=0.5, end_param=2.5)
    msp.add_spline([(0, 0), (1, 2), (3, 2), (4, 0)])  # through fit points
    msp.add_open_spline([(0, 0, 0), (1, 2, 0), (3, 2, 0), (4, 0, 0)], degree=3)
    msp.add_rational_spline([(0, 0), (1, 1), (2, 0)], weights=[1, 0.5, 1], degree=2)
    msp.add_spline([(0, 0, 0), (2, 0, 1), (2, 2, 0), (0, 2, 1)]).closed = True
    msp.add_ray((0, 0, 0), (1, 1, 0))
    msp.add_xline((5, 5, 0), (0, 1, 0))
    try_add("MLINE", lambda: msp.add_mline([(0, 0), (5, 0), (5, 5)]))
    try_add("LEADER", lambda: msp.add_leader([(0, 0), (2, 2), (4, 2)]))
    try_add("TOLERANCE", lambda: msp.new_entity("TOLERANCE", {"insert": (1, 1, 0), "content": "{\\Fgdt;j}%%v0.1",
                                                              "dimstyle": "Standard"}))
    try_add("SHAPE", lambda: msp.add_shape("X", (1, 1), 2))
    try_add("DIMENSION", lambda: msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(5, 0)).render())
    try_add("DIMENSION radius", lambda: msp.add_radius_dim(center=(5, 5), radius=2.5, angle=45).render())
    try_add("DIMENSION aligned", lambda: msp.add_aligned_dim(p1=(0, 0), p2=(3, 4), distance=1).render())
    try_add("DIMENSION angular", lambda: msp.add_angular_dim_3p(base=(5, 5), center=(0, 0), p1=(3, 0), p2=(0, 3)).render())
    try_add("DIMENSION ordinate", lambda: msp.add_ordinate_x_dim(feature_location=(2, 2), offset=(0, 2)).render())
    try_add("ARC_DIMENSION", lambda: msp.add_arc_dim_3p(base=(5, 5), center=(0, 0), p1=(3, 0), p2=(0, 3)).render())
    try_add("MTEXT columns", lambda: msp.add_mtext_static_columns(["one", "two"], width=5, gutter_width=1,
                                                                   height=10))
    try_add("IMAGE", lambda: msp.add_image(doc.add_image_def("photo.png", size_in_pixel=(640, 480)),
                                           insert=(0, 0), size_in_units=(6.4, 4.8)))
    # What the store has no record of, to be left out and counted.
    try_add("HATCH", lambda: msp.add_hatch(color=2).paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True))
    try_add("3DSOLID", lambda: msp.add_3dsolid())
    try_add("REGION", lambda: msp.add_region())
    try_add("WIPEOUT", lambda: msp.add_wipeout([(0, 0), (1, 0), (1, 1)]))
    try_add("MESH", lambda: msp.add_mesh())
    try_add("MULTILEADER", lambda: msp.add_multileader_mtext("Standard").build(insert=ezdxf.math.Vec2(5, 5)))
    try_add("HELIX", lambda: msp.add_helix(1, 1, 2))
    try_add("MPOLYGON", lambda: msp.add_mpolygon().paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True))
    try_add("BODY", lambda: msp.add_body())
    try_add("SURFACE", lambda: msp.add_surface())
    try_add("EXTRUDEDSURFACE", lambda: msp.add_extruded_surface())
    try_add("PDFUNDERLAY", lambda: msp.add_underlay(doc.add_underlay_def("plan.pdf", "pdf"), insert=(0, 0)))
    # A second paper layout of its own, with a viewport and a line.
    try_add("layout", lambda: second_layout(doc))
    psp = doc.layouts.active_layout()
    psp.add_line((0, 0), (100, 100))
    try_add("VIEWPORT", lambda: psp.add_viewport(center=(100, 100), size=(80, 60), view_center_point=(5, 5),
                                                 view_height=20))
    return doc


def second_layout(doc):
    sheet = doc.layouts.new("Sheet 2")
    sheet.add_line((0, 0), (50, 50))
    sheet.add_circle((10, 10), 5)


def varied(rng, index):
    """A drawing of a random release with random entities, blocks and names."""
    release = rng.choice(["R2000", "R2004", "R2007", "R2010", "R2013", "R2018"])
    doc = ezdxf.new(release)
    msp = doc.modelspace()
    names = ["B%d" % i for i in range(rng.randint(0, 4))]
    if rng.random() < 0.3:
        names.append("BLOCK WITH A NAME OF MORE THAN THIRTY-ONE %d" % rng.randint(0, 9))
    for i, name in enumerate(names):
        b = doc.blocks.new(name)
        b.add_line((0, 0), (rng.random(), rng.random()))
        if i > 0:
            b.add_blockref(names[i - 1], (1, 0))
    layers = ["0"] + ["L%d %s" % (i, rng.choice(["", "Größe", "x" * 40])) for i in range(rng.randint(0, 3))]
    for name in layers[1:]:
        if name not in doc.layers:
            doc.layers.add(name)

    def pt():
        return (rng.uniform(-100, 100), rng.uniform(-100, 100), rng.choice([0, rng.uniform(-5, 5)]))

    makers = [
        lambda a: msp.add_line(pt(), pt(), dxfattribs=a),
        lambda a: msp.add_circle(pt(), rng.uniform(0.1, 9), dxfattribs=a),
        lambda a: msp.add_arc(pt(), rng.uniform(0.1, 9), rng.uniform(0, 360), rng.uniform(0, 360), dxfattribs=a),
        lambda a: msp.add_lwpolyline([pt()[:2] for _ in range(rng.randint(2, 8))], close=rng.random() < 0.5,
                                     dxfattribs=a),
        lambda a: msp.add_ellipse(pt(), major_axis=(rng.uniform(1, 5), rng.uniform(-1, 1), 0),
                                  ratio=rng.uniform(0.1, 1), dxfattribs=a),
        lambda a: msp.add_spline([pt() for _ in range(rng.randint(3, 7))], dxfattribs=a),
        lambda a: msp.add_open_spline([pt() for _ in range(rng.randint(4, 7))], dxfattribs=a),
        lambda a: msp.add_text(rng.choice(["plain", LATIN1_SAMPLE, BEYOND]), dxfattribs=dict(a, height=1)),
        lambda a: msp.add_mtext(rng.choice(["plain", LATIN1_SAMPLE + "\\Pline", BEYOND]), dxfattribs=a),
        lambda a: msp.add_3dface([pt(), pt(), pt(), pt()], dxfattribs=a),
        lambda a: msp.add_point(pt(), dxfattribs=a),
        lambda a: msp.add_polyline3d([pt() for _ in range(3)], dxfattribs=a),
        lambda a: msp.add_ray(pt(), (1, 0, 0), dxfattribs=a),
        lambda a: msp.add_xline(pt(), (0, 1, 0), dxfattribs=a),
        lambda a: msp.add_leader([pt(), pt()], dxfattribs=a),
        lambda a: msp.add_mline([pt()[:2], pt()[:2], pt()[:2]], dxfattribs=a),
        lambda a: msp.add_hatch(dxfattribs=a).paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True),
        lambda a: msp.add_3dsolid(dxfattribs=a),
    ]
    if names:
        makers.append(lambda a: msp.add_blockref(rng.choice(names), pt(), dxfattribs=dict(
            a, xscale=rng.choice([1, 2]), zscale=rng.choice([1, 0]))))
    for _ in range(rng.randint(1, 40)):
        try:
            rng.choice(makers)({"layer": rng.choice(layers)})
        except Exception:
            pass
    if rng.random() < 0.3:
        doc.layouts.new("Sheet %d" % index).add_line((0, 0), (1, 1))
    return release, doc


def main(argv):
    command = argv[1]
    if command == "make":
        folder = argv[2]
        for release in argv[3:] or ["R2000", "R2004", "R2007", "R2010"]:
            every_kind(release).saveas(os.path.join(folder, "every-kind-%s.dxf" % release))
    elif command == "varied":
        folder, count, seed = argv[2], int(argv[3]), int(argv[4])
        rng = random.Random(seed)
        for i in range(count):
            release, doc = varied(rng, i)
            doc.saveas(os.path.join(folder, "varied-%03d-%s.dxf" % (i, release)))
    elif command == "facts":
        for path in argv[2:]:
            facts(path)
    elif command == "audit":
        audit_own_r12(os.path.dirname(os.path.abspath(argv[2])))
        for path in argv[2:]:
            audit(path)


if __name__ == "__main__":
    main(sys.argv)
