"""Reads a DXF file with ezdxf, audits it and prints, one fact a line:
  audit <errors> <fixes>
  polyface <layer> <vertices> <faces> <volume> <open edges>
for every polyface mesh in model space. The volume comes from the faces by
the divergence theorem (positive when they are wound outwards); an open edge
is one that is not run exactly once in each direction."""
import sys
from collections import Counter

import ezdxf


def polyface_facts(e):
    vertices = [v for v in e.vertices if v.is_poly_face_mesh_vertex]
    points = [tuple(v.dxf.location) for v in vertices]
    volume = 0.0
    edges = Counter()
    faces = 0
    for v in e.vertices:
        if not v.is_face_record:
            continue
        numbers = [v.dxf.get(name, 0) for name in ("vtx0", "vtx1", "vtx2", "vtx3")]
        corners = [abs(i) - 1 for i in numbers if i != 0]
        faces += 1
        a = points[corners[0]]
        for k in range(1, len(corners) - 1):
            b, c = points[corners[k]], points[corners[k + 1]]
            volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0
        for k in range(len(corners)):
            edges[(corners[k], corners[(k + 1) % len(corners)])] += 1
    open_edges = sum(1 for (p, q), n in edges.items() if n != 1 or edges.get((q, p), 0) != 1)
    return [e.dxf.layer, str(len(points)), str(faces), repr(volume), str(open_edges)]


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("audit", len(auditor.errors), len(auditor.fixes))
    for e in doc.modelspace():
        if e.dxftype() == "POLYLINE" and e.is_poly_face_mesh:
            print("polyface", *polyface_facts(e))


if __name__ == "__main__":
    main(sys.argv[1])
