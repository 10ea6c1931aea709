"""Reads a DXF file with ezdxf, audits it and prints what it found, one
fact a line, for the test that wrote the file to compare:
  audit <errors> <fixes>          then one "problem ..." line per error or fix
  count <space> <type> <n>        entities per type in model space and blocks
  entity <i> <type> <facts...>    per model-space entity, in file order
  block <name> <types...>         per block, its entities' types
Floats are printed with repr(), which reads back as the same double."""
import sys
from collections import Counter

import ezdxf


def facts(e):
    t = e.dxftype()
    out = [t, e.dxf.layer]
    if t == "LINE":
        out += [repr(v) for v in (*e.dxf.start, *e.dxf.end)]
    elif t in ("CIRCLE", "ARC"):
        out += [repr(v) for v in (*e.dxf.center, e.dxf.radius)]
        if t == "ARC":
            out += [repr(e.dxf.start_angle), repr(e.dxf.end_angle)]
    elif t == "POLYLINE":
        vertices = list(e.vertices)
        out += [e.get_mode(), str(e.dxf.flags), str(len(vertices))]
        if e.get_mode() == "AcDbPolyFaceMesh":
            faces = list(e.faces())
            out += [str(len(faces))]
            out += [repr(v) for v in vertices[0].dxf.location]
        elif e.get_mode() == "AcDbPolygonMesh":
            out += [str(e.dxf.m_count), str(e.dxf.n_count)]
            out += [repr(v) for v in vertices[-1].dxf.location]
        else:
            out += [repr(v) for v in vertices[-1].dxf.location]
        if e.has_xdata("QUILLAN"):
            points = [t for t in e.get_xdata("QUILLAN") if t.code == 1010]
            out += ["xdata", str(len(points))]
    elif t == "INSERT":
        attribs = list(e.attribs)
        out += [e.dxf.name, str(len(attribs))]
        out += [a.dxf.tag + "=" + a.dxf.text for a in attribs]
    return out


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("audit", len(auditor.errors), len(auditor.fixes))
    for entry in list(auditor.errors) + list(auditor.fixes):
        print("problem", entry.code, entry.message)
    msp = doc.modelspace()
    for t, n in sorted(Counter(e.dxftype() for e in msp).items()):
        print("count model", t, n)
    for i, e in enumerate(msp):
        print("entity", i, *facts(e))
    for b in doc.blocks:
        if b.name.lower() in ("*model_space", "*paper_space"):
            continue
        print("block", b.name, *[e.dxftype() for e in b])


if __name__ == "__main__":
    main(sys.argv[1])
