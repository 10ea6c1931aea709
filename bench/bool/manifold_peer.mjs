// Times Manifold (the npm package manifold-3d) on the boolean benchmark's
// operand pairs: all four results of each pair, best of several runs.
// Usage: node manifold_peer.mjs OPERANDS_FILE   (run where node_modules
// holds manifold-3d).  Prints one JSON line per case.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const require = createRequire(path.join(process.cwd(), 'index.js'));
const Module = (await import(pathToFileURL(require.resolve('manifold-3d/manifold.js')).href)).default;
const wasm = await Module();
wasm.setup();
const { Manifold, Mesh } = wasm;

const words = readFileSync(process.argv[2], 'utf8').split(/\s+/).filter((w) => w.length);
let at = 0;
const next = () => words[at++];

function readSolid() {
  const nv = Number(next()), nt = Number(next());
  const exact = new Float64Array(nv * 3);
  for (let i = 0; i < nv * 3; ++i) exact[i] = Number(next());
  const tri = new Uint32Array(nt * 3);
  for (let i = 0; i < nt * 3; ++i) tri[i] = Number(next());
  return { exact, tri };
}

// Manifold takes float positions; the exact doubles are put back by a warp
// keyed by the rounded position, so both engines see the same operands.
function toManifold(s) {
  const mesh = new Mesh({ numProp: 3, vertProperties: Float32Array.from(s.exact), triVerts: s.tri });
  mesh.merge();
  const byFloat = new Map();
  for (let i = 0; i < s.exact.length; i += 3)
    byFloat.set(`${Math.fround(s.exact[i])},${Math.fround(s.exact[i + 1])},${Math.fround(s.exact[i + 2])}`, i);
  return new Manifold(mesh).warpBatch((verts, count) => {
    for (let v = 0; v < count; ++v) {
      const k = byFloat.get(`${Math.fround(verts[3 * v])},${Math.fround(verts[3 * v + 1])},${Math.fround(verts[3 * v + 2])}`);
      if (k !== undefined) {
        verts[3 * v] = s.exact[k];
        verts[3 * v + 1] = s.exact[k + 1];
        verts[3 * v + 2] = s.exact[k + 2];
      }
    }
  });
}

while (at < words.length) {
  if (next() !== 'case') throw new Error('bad operand file');
  const name = next();
  const pairs = Number(next());
  const operands = [];
  for (let p = 0; p < pairs; ++p) operands.push([toManifold(readSolid()), toManifold(readSolid())]);
  let best = Infinity, volumes = [0, 0, 0, 0];
  for (let run = 0, spent = 0; run < 20 && (run < 3 || spent < 1000); ++run) {
    const t0 = performance.now();
    for (const [a, b] of operands) {
      const results = [Manifold.union(a, b), Manifold.intersection(a, b), a.subtract(b), b.subtract(a)];
      volumes = results.map((r) => r.volume());
      for (const r of results) r.delete();
    }
    const ms = performance.now() - t0;
    best = Math.min(best, ms);
    spent += ms;
  }
  console.log(JSON.stringify({ name, ms: best, volumes }));
}
